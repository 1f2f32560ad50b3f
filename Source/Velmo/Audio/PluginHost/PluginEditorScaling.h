#pragma once

// The slot's "Auto Scale Plugin Window" setting of hosted plug-in values that load modules
// with editors of their own (VST 2, VST 3).

namespace Velmo::Audio::PluginHost
{

class IPluginEditorScaling
{
public:
    static constexpr char InterfaceId[] = "{14377BD3-DEBC-4D60-BB7D-88B3D99E4930}";
    static constexpr char InterfaceName[] = "Audio::PluginHost::IPluginEditorScaling";

    // Reloads the plug-in when the flag changes.
    virtual void SetAutoScale(bool value) = 0;
    virtual bool GetAutoScale() const = 0;
    virtual ~IPluginEditorScaling() = default;
};

} // namespace Velmo::Audio::PluginHost
