#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/DataModel/Objects/ActionInfo.h"

namespace Velmo::DataModel::Objects
{

// Read side of an action: its descriptor and whether it is running.
class IConstAction
{
public:
    static constexpr char InterfaceId[] = "{4C631B07-8FDD-4987-9124-736B79C0F3E0}";
    static constexpr char InterfaceName[] = "IConstAction";

    // True while an Execute() of the action is in progress.
    virtual bool IsRunning() const = 0;
    // Notified when the action starts running and when it stops (nested runs
    // count as one); listeners read IsRunning() to tell which.
    virtual Core::IEventProvider& GetRunningChangedEvent() = 0;
    virtual const IConstActionInfo& GetInfo() const = 0;
    virtual ~IConstAction() = default;
};

class IAction : public virtual IConstAction,
                public virtual Core::ICommand,
                public virtual Core::IEnable,
                public virtual Core::IDisconnect
{
};

// Implemented by every action object that the GUI and scripts treat alike.
class IConstActionWrapper : public virtual IAction
{
};

// A command with a descriptor, an enable state and a running state. Executing
// a disabled or disconnected action does nothing. Not thread-safe: one thread
// at a time, and listeners run on the executing thread. Not copyable.
class CAction : public virtual IConstActionWrapper
{
public:
    // Ownership 1: the action destroys the command. `command` may be null.
    explicit CAction(Core::ICommand* command = nullptr, int ownership = 0);
    CAction(const CAction&) = delete;
    CAction& operator=(const CAction&) = delete;
    ~CAction() override;

    void Execute() override;

    bool IsRunning() const override { return m_runningCount != 0; }
    Core::IEventProvider& GetRunningChangedEvent() override { return m_runningChangedEvent; }
    const IConstActionInfo& GetInfo() const override { return m_info; }
    // The descriptor, for the owner to name the action.
    CActionInfo& GetInfo() { return m_info; }

    bool IsEnabled() const override { return m_enabled; }
    Core::IEventProvider& GetEnableChangedEvent() override { return m_enableChangedEvent; }
    void Enable(bool enabled) override;

    // Releases the command (destroyed when owned); later Execute() calls do
    // nothing.
    void Disconnect() override;
    // Replaces the command; no event.
    void SetCommand(Core::ICommand* command, int ownership);

private:
    CActionInfo m_info;
    int m_runningCount = 0;
    Core::CEventProvider m_runningChangedEvent;
    Core::TOwnership<Core::ICommand> m_command;
    Core::CEventProvider m_enableChangedEvent;
    bool m_enabled = true;
};

} // namespace Velmo::DataModel::Objects
