#pragma once

// The text variables that describe a plug-in to its skins and model files.

namespace Velmo::Containers
{
class INamedAttributes;
}

namespace Velmo::Audio::Plugin
{

class IPluginGUIConnections;

// Sets the "PLUGIN_..." variables (name, version, maker, data folders, audio and object
// counts, format, capability flags) in `variables` from what `connections` offers at the
// call; variables whose source is missing are left as they were. Numbers are decimal,
// flags "1" or "0".
void DefinePluginSkinVariables(const IPluginGUIConnections& connections, Containers::INamedAttributes& variables);

} // namespace Velmo::Audio::Plugin
