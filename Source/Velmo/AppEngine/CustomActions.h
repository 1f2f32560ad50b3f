#pragma once

#include "Velmo/Core/Command.h"

namespace Velmo::Core
{
class IMessageLog;
class IEventProvider;
} // namespace Velmo::Core

namespace Velmo::Containers
{
class IConstNamedAttributes;
}

namespace Velmo::Runtime
{
class IDynamicObject;
}

namespace Velmo::System
{
class IThreadInvoker;
class ITimerProvider;
} // namespace Velmo::System

namespace Velmo::AppEngine
{

class ICustomActionFactory;

// A model extension that host applications see: action types by name and variables for
// the documents it reads.
class ICustomAppModel
{
public:
    // Enters `factory` under `typeName` (owned when `owned`); false on an empty or taken
    // name, in which case an owned factory is destroyed at once.
    virtual bool RegisterActionFactory(const char* typeName, ICustomActionFactory* factory, bool owned) = 0;
    virtual void SetVariable(const char* name, const char* value) = 0;
    virtual ~ICustomAppModel() = default;
};

// What an action sees of its model while it connects: objects by id, the model's thread
// and its timers.
class IAppModelConnect
{
public:
    // The object under `id`, or null.
    virtual Runtime::IDynamicObject* GetObject(const char* id) = 0;
    virtual System::IThreadInvoker* GetThreadInvoker() = 0;
    virtual System::ITimerProvider* GetTimerProvider() = 0;
    // The skin's file (or folder, for a skin without a file), whose data folder and quota the
    // files the skin writes are charged to (SkinDataFolders.h); null when there is no skin.
    virtual const char* GetSkinPath() { return nullptr; }
    virtual ~IAppModelConnect() = default;
};

// An action made from the attributes of an ACTION element. Its log (not owned) is set only
// around Connect.
class ICustomAction : public virtual Core::ICommand
{
public:
    // Returns the previous log.
    virtual Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) = 0;
    // Resolves the ids the action was configured with; true when it can run.
    virtual bool Connect(IAppModelConnect& model) = 0;
    // Lets go of what Connect resolved.
    virtual void Disconnect() = 0;
    // Null when a run ends within Execute; otherwise fired when a run started by Execute ends.
    virtual Core::IEventProvider* GetCompletionEvent() = 0;
};

// Keeps the message log (not owned); no completion event.
class CBaseCustomAction : public virtual ICustomAction
{
public:
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) override
    {
        Core::IMessageLog* previous = messageLog;
        messageLog = log;
        return previous;
    }
    Core::IEventProvider* GetCompletionEvent() override { return nullptr; }
    Core::IMessageLog* GetMessageLog() const { return messageLog; }

private:
    Core::IMessageLog* messageLog = nullptr;
};

// Makes actions of one type.
class ICustomActionFactory
{
public:
    // A new factory of the same class, without message log.
    virtual ICustomActionFactory* Clone() const = 0;
    // Returns the previous log.
    virtual Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) = 0;
    // A new action owned by the caller, or null after logging why.
    virtual ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) = 0;
    virtual ~ICustomActionFactory() = default;
};

// Keeps the message log (not owned).
class CBaseCustomActionFactory : public ICustomActionFactory
{
public:
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) override
    {
        Core::IMessageLog* previous = messageLog;
        messageLog = log;
        return previous;
    }
    Core::IMessageLog* GetMessageLog() const { return messageLog; }

private:
    Core::IMessageLog* messageLog = nullptr;
};

} // namespace Velmo::AppEngine
