#pragma once

// The engine's error log for the units the engine itself builds on (such as the script file
// roots), which cannot include ASEngine.h; ASEngine.cpp defines it.

#include <string>

namespace AngelScript
{
class asIScriptEngine;
}

namespace Velmo::AngelScriptEngine
{

// Logs an error for a binding of `engine`'s scripts, as CASEngine::LogFromScript does: into
// the owner's log on its thread, else (script threads, no engine) on the error stream.
void LogScriptError(AngelScript::asIScriptEngine* engine, const std::string& text);
// The same as a warning: for a refusal that the script sees in a function's result and may
// handle (a write past the skin's quota), which does not fail the skin.
void LogScriptWarning(AngelScript::asIScriptEngine* engine, const std::string& text);

} // namespace Velmo::AngelScriptEngine
