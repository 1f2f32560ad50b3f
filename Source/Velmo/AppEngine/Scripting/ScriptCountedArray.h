#pragma once

#include "Velmo/AppEngine/Scripting/ScriptReferenceCounts.h"

namespace AngelScript
{
class asIScriptContext;
class asIScriptEngine;
} // namespace AngelScript

namespace Velmo::AngelScriptEngine
{

// Registers the script type "array<T>" (the default array type) over the AngelScript add-on's
// CScriptArray, with every operation that adds many elements in one call (the factories,
// resize, insertAt of an array, assignment) checking first that the references it would
// add keep the library's counts at most `limit`: the library ends the process past a
// million, and checks between calls cannot see inside one call. Past it the call adds
// nothing, raises "Out of memory" and tells `refused` (may be null). False when a
// registration failed.
bool RegisterCountedScriptArray(AngelScript::asIScriptEngine* engine, int limit, ReferenceRefusalHandler refused);

} // namespace Velmo::AngelScriptEngine
