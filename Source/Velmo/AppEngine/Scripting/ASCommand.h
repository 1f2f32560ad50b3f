#pragma once

// A framework command that runs a compiled script.

#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Ownership.h"

namespace Velmo::AngelScriptEngine
{

class CASCommand : public Core::ICommand
{
public:
    CASCommand() = default;
    CASCommand(const CASCommand&) = delete;
    CASCommand& operator=(const CASCommand&) = delete;
    ~CASCommand() override = default;

    // Runs the script (its result is dropped); without one, nothing.
    void Execute() override;

    // Ownership 1: the command destroys the script. A previous owned script that is not the
    // new one is destroyed first; null detaches.
    void SetScript(IASScript* newScript, int ownership) { script.Set(newScript, ownership); }
    IASScript* GetScript() const { return script.object; }
    void SetMessageLog(Core::IMessageLog* log) { messageLog = log; }

private:
    Core::TOwnership<IASScript> script;
    Core::IMessageLog* messageLog = nullptr;
};

} // namespace Velmo::AngelScriptEngine
