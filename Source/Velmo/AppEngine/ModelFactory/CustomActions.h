#pragma once

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::Containers
{
class IConstNamedAttributes;
}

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

// An action made from the attributes of an ACTION element.
class ICustomAction
{
public:
    virtual void Execute() = 0;
    virtual void SetMessageLog(Core::IMessageLog* log) = 0;
    virtual ~ICustomAction() = default;
};

// Makes actions of one type.
class ICustomActionFactory
{
public:
    // A new factory of the same class, without message log.
    virtual ICustomActionFactory* Clone() const = 0;
    virtual void SetMessageLog(Core::IMessageLog* log) = 0;
    // A new action owned by the caller, or null.
    virtual ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) = 0;
    virtual ~ICustomActionFactory() = default;
};

// Keeps the message log (not owned).
class CBaseCustomActionFactory : public ICustomActionFactory
{
public:
    void SetMessageLog(Core::IMessageLog* log) override { messageLog = log; }
    Core::IMessageLog* GetMessageLog() const { return messageLog; }

private:
    Core::IMessageLog* messageLog = nullptr;
};

} // namespace Velmo::AppEngine
