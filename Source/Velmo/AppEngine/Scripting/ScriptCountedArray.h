#pragma once

namespace AngelScript
{
class asIScriptEngine;
}

namespace Velmo::AngelScriptEngine
{

// Registers the script type "array<T>" (the default array type) over the AngelScript add-on's
// CScriptArray, with every operation that adds many elements in one call (the factories,
// resize, insertAt of an array, assignment) checking first that the references it would
// add keep the library's counts under CASEngine::MaxObjectsOfAClass: the library ends the
// process past a million, and the checks between calls cannot see inside one call. Past it
// the call adds nothing and stops the run as those checks do. False when a registration
// failed.
bool RegisterCountedScriptArray(AngelScript::asIScriptEngine* engine);

} // namespace Velmo::AngelScriptEngine
