#pragma once

namespace AngelScript
{
class asIScriptEngine;
}

namespace Velmo::AngelScriptEngine
{

// Registers the script types "file" and "filesystem" over the AngelScript add-ons' classes,
// confined: every path is checked against the engine's file roots (CScriptFileRoots) before
// the add-on sees it, writes go only where the engine may write and are charged against the
// quota of the skin's data folder. False when a registration failed.
bool RegisterConfinedFileAddOns(AngelScript::asIScriptEngine* engine);

} // namespace Velmo::AngelScriptEngine
