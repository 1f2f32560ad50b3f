#pragma once

#include "Velmo/AppEngine/Scripting/ScriptReferenceCounts.h"

namespace AngelScript
{
class asIScriptEngine;
} // namespace AngelScript

namespace Velmo::AngelScriptEngine
{

// Registers the script types "dictionary" and "dictionaryValue" over the AngelScript add-on's
// CScriptDictionary and CScriptDictValue, with the script interface of the add-on's own
// registration, and every operation that copies values in one call (assignment, set, the
// initialisation list, getKeys, the assignments of a dictionaryValue) checking first that the
// references it would add keep the library's counts at most `limit` (see
// RegisterCountedScriptArray). Past it the call adds nothing, raises "Out of memory" and tells
// `refused` (may be null). Needs "string" and "array<T>" registered. False when a
// registration failed.
bool RegisterCountedScriptDictionary(AngelScript::asIScriptEngine* engine, int limit, ReferenceRefusalHandler refused);

} // namespace Velmo::AngelScriptEngine
