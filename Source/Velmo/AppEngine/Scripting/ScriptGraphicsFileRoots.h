#pragma once

// The folders that script functions reading or writing files (images, cursors) may reach:
// a process-wide list (by default the product's data folder and the user's data and
// documents folders) and, per script engine, extra folders such as the skin's own. Paths
// are judged after links and dots are resolved. A path outside every root is refused with
// a script exception (ScriptFileAccessDeniedText), never opened.

#include <string>
#include <vector>

namespace AngelScript
{
class asIScriptEngine;
}

namespace Velmo::AngelScriptEngine
{

inline constexpr char ScriptFileAccessDeniedText[] = "File access outside the allowed folders";

// Replaces the process-wide roots; an empty list leaves only the engines' own roots. Thread-safe.
void SetScriptFileRoots(const std::vector<std::string>& roots);
// Back to the default roots.
void ResetScriptFileRoots();
std::vector<std::string> GetScriptFileRoots();
// Adds a root for one engine (the skin's folder); kept with the engine.
void AddScriptFileRoot(AngelScript::asIScriptEngine* engine, const char* folder);

// Whether `path` may be read (an existing file) or written (an existing folder with a new
// or regular file in it) by scripts of `engine` (null: the process-wide roots only).
bool IsScriptFileReadable(AngelScript::asIScriptEngine* engine, const std::string& path);
bool IsScriptFileWritable(AngelScript::asIScriptEngine* engine, const std::string& path);

// For registered functions: checks the path against the roots of the running script's
// engine; on refusal sets ScriptFileAccessDeniedText as the script exception and is false.
bool CheckScriptFileAccess(const std::string& path, bool forWriting);

} // namespace Velmo::AngelScriptEngine
