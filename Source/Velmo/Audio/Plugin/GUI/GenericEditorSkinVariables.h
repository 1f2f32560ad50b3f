#pragma once

// The variables a generic editor's skin chooses its controls by, beside the ones every
// plug-in skin sees.

namespace Velmo::Containers
{
class INamedAttributes;
}

namespace Velmo::Audio::Plugin
{

class IPluginGUIConnections;

// For each input param i: "PLUGIN_INPUT_PARAM_<i>_SWITCH", "_LIST" and "_KNOB", exactly one
// of them "1" (the others "0"), so that a skin repeats the matching control once. Two-state
// params are switches, integer params of fewer than 64 values lists, the rest knobs.
void DefineGenericEditorSkinVariables(const IPluginGUIConnections& connections,
                                      Containers::INamedAttributes& variables);

} // namespace Velmo::Audio::Plugin
