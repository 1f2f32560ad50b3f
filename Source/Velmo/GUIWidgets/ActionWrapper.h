#pragma once

// Exposes one operation of an ordinary object (a layout cell's update bracket, a capture) as
// an action model object, optionally with the object's own enable state. A disabled action
// does not run. An owner that goes before the wrapper calls Disconnect first: the wrapper
// leaves the owner's enable event and runs nothing afterwards. UI thread only.

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/ActionInfo.h"

namespace Velmo::DataModel::Objects
{

template <class T>
class TActionWrapper : public virtual IAction
{
public:
    using Action = void (T::*)();
    using EnableGetter = bool (T::*)() const;
    using EnableEventGetter = Core::IEventProvider& (T::*)();
    using EnableSetter = void (T::*)(bool);

    TActionWrapper(T* owner, Action action, EnableGetter enableGetter = nullptr,
                   EnableEventGetter enableEventGetter = nullptr, EnableSetter enableSetter = nullptr)
        : owner(owner), action(action), enableGetter(enableGetter), enableEventGetter(enableEventGetter),
          enableSetter(enableSetter)
    {
        if (owner && enableEventGetter)
            (owner->*enableEventGetter)().AddListener(relay);
    }
    ~TActionWrapper() override { Disconnect(); }
    TActionWrapper(const TActionWrapper&) = delete;
    TActionWrapper& operator=(const TActionWrapper&) = delete;

    // IConstEnable, IEnable
    bool IsEnabled() const override
    {
        if (owner && enableGetter)
            enabled = (owner->*enableGetter)();
        return enabled;
    }
    Core::IEventProvider& GetEnableChangedEvent() override { return enabledChangedEvent; }
    void Enable(bool value) override
    {
        if (value == enabled)
            return;
        enabled = value;
        if (owner && enableSetter)
            (owner->*enableSetter)(value);
        // With both a setter and the owner's event, the owner's event tells the listeners.
        if (!owner || !enableSetter || !enableEventGetter)
            enabledChangedEvent.Notify();
    }

    // ICommand: runs the operation unless disabled or disconnected.
    void Execute() override
    {
        if (!owner || !action || !IsEnabled())
            return;
        if (++running == 1)
            runningChangedEvent.Notify();
        (owner->*action)();
        if (--running == 0)
            runningChangedEvent.Notify();
    }

    // IConstAction
    bool IsRunning() const override { return running != 0; }
    Core::IEventProvider& GetRunningChangedEvent() override { return runningChangedEvent; }
    const IConstActionInfo& GetInfo() const override { return info; }

    // IDisconnect
    void Disconnect() override
    {
        if (owner && enableEventGetter)
            (owner->*enableEventGetter)().RemoveListener(relay);
        owner = nullptr;
    }

private:
    void RelayEnabledChanged() { enabledChangedEvent.Notify(); }

    CActionInfo info;
    T* owner;
    Action action;
    EnableGetter enableGetter;
    EnableEventGetter enableEventGetter;
    EnableSetter enableSetter;
    Core::CEventProvider enabledChangedEvent;
    Core::CEventProvider runningChangedEvent;
    Core::TCommand<TActionWrapper<T>> relay{this, &TActionWrapper<T>::RelayEnabledChanged};
    mutable bool enabled = true;
    int running = 0;
};

} // namespace Velmo::DataModel::Objects
