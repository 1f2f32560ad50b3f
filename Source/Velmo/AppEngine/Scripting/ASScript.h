#pragma once

// One compiled script function ready to run on the engine that compiled it.

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::AngelScriptEngine
{

class IASScript
{
public:
    // Runs the function with `log` as the engine's log for the run; true when it ran to the
    // end.
    virtual bool Execute(Core::IMessageLog* log) = 0;
    // The same, delivering the return value into `result` when its type id is `typeId`.
    virtual bool ExecuteWithResult(void* result, int typeId, Core::IMessageLog* log) = 0;
    virtual ~IASScript() = default;
};

} // namespace Velmo::AngelScriptEngine
