#pragma once

// The entry points of the script graphics and input functions into the script file roots
// (CScriptFileRoots, one set per engine, and the product's folders every engine allows).

#include <string>
#include <vector>

#include "Velmo/AppEngine/Scripting/ScriptFileRoots.h"

namespace AngelScript
{
class asIScriptEngine;
}

namespace Velmo::AngelScriptEngine
{

// Adds a root for one engine (CScriptFileRoots::AddRoot).
void AddScriptFileRoot(AngelScript::asIScriptEngine* engine, const char* folder);


// For registered functions: checks the path against the roots of the running script's
// engine; on refusal sets ScriptFileAccessDeniedText as the script exception and is false.
// With `resolved`: the path to open (absolute, links resolved), "" on refusal.
bool CheckScriptFileAccess(const std::string& path, bool forWriting);
bool CheckScriptFileAccess(const std::string& path, bool forWriting, std::string& resolved);

} // namespace Velmo::AngelScriptEngine
