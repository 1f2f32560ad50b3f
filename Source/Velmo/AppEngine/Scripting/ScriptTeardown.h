#pragma once

namespace AngelScript
{
class asIScriptEngine;
} // namespace AngelScript

namespace Velmo::AngelScriptEngine
{

// Makes every object the library's collector holds let go of the references it holds (its
// release-references behaviour, as the collector's own cycle breaking calls it), in one pass
// over them. Afterwards each is held only by the collector and by what lies outside it (the
// module's globals, the application), so the collection at the engine's release destroys them
// all in one pass, in time that grows with their number: the library's search for cycles takes
// time that grows with the square of a long chain's length. Only for an engine that is let go
// of, by the one thread that still uses it, once nothing may run the skin's script code any
// more (what the releases destroy must not run script destructors).
void ReleaseCollectedReferences(AngelScript::asIScriptEngine* engine);

// Lets go of the owner's reference to `engine` at its close, every object letting go of the
// others and the modules' globals released first when no script thread holds the engine any
// more (those that do keep it alive, and the library collects at their end). True when the
// engine went.
bool ReleaseEngine(AngelScript::asIScriptEngine* engine);

// Keeps `engine` (its owner's reference), which a script thread that did not end kept from its
// close, with what its scripts left, until no script thread runs on it any more (reachable for
// a leak checker meanwhile).
void LeaveToScriptThreads(AngelScript::asIScriptEngine* engine);
// Lets go of the engines left so whose script threads all ended, as a close does (every object
// first lets go of the others); any thread, outside the engines' runs.
void ReleaseEnginesLeftToScriptThreads();

} // namespace Velmo::AngelScriptEngine
