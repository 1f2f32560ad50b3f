#pragma once

#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Audio/Plugin/PluginEditor.h"
#include "Velmo/Audio/Plugin/PluginGUI.h"

namespace Velmo::Audio::Plugin
{

// Shows a skin GUI for a plug-in of this framework that does not own that GUI (a hosted
// plug-in shown inside a skin) and offers it as an IPluginEditor.
//
// SkinGUI is the plug-in skin GUI: default-constructible, an IPluginGUI, with
// SetPollSources(bool) (the poll flag it hands to the objects it exposes to its skin),
// SetGenericEditorVariables(bool) (the per-param variables of a generic editor's skin) and
// SetSkinFile(const char*). The GUI is bound to the plug-in through a temporary GUI record
// that carries only the product info, the process info and the processor's parameters.
//
// Thread rules: the GUI thread only. The plug-in is not owned and must stay alive while it
// is bound. Not copyable.
template <class SkinGUI>
class TPluginSkinEditor
{
public:
    // The host's editor widget passes its zoom divided by 100, or 1.0. If a step after the
    // members are built throws, the members are destroyed again (editor first).
    TPluginSkinEditor(IAudioPlugin* plugin, double scaleFactor) : editor(&GetGUI())
    {
        // Not driven by this GUI's own host: the plug-in's values are polled.
        skinGUI.SetPollSources(true);
        skinGUI.SetGenericEditorVariables(true);
        GetGUI().SetScaleFactor(scaleFactor);
        SetPlugin(plugin);
    }
    TPluginSkinEditor(const TPluginSkinEditor&) = delete;
    TPluginSkinEditor& operator=(const TPluginSkinEditor&) = delete;

    ~TPluginSkinEditor()
    {
        try
        {
            GetGUI().Connect(nullptr);
        }
        catch (...)
        {
            // A destructor lets nothing escape; the GUI goes anyway.
        }
    }

    // Binds the GUI to `newPlugin`, or disconnects it with null; the same plug-in again
    // changes nothing.
    void SetPlugin(IAudioPlugin* newPlugin)
    {
        if (newPlugin == plugin)
            return;
        plugin = newPlugin;
        if (plugin == nullptr)
        {
            GetGUI().Connect(nullptr);
            return;
        }
        CGUIConnections record;
        record.productInfo = &plugin->GetProductInfo();
        if (IAudioProcessor* processor = plugin->GetAudioProcessor())
        {
            record.processInfo = &processor->GetProcessInfo();
            record.inputParams = &processor->GetParams();
        }
        GetGUI().Connect(&record);
    }

    IAudioPlugin* GetPlugin() const { return plugin; }
    IPluginEditor& GetEditor() { return editor; }
    // The GUI normalises the path and reloads the skin when it changed.
    void SetSkinFile(const char* path) { skinGUI.SetSkinFile(path); }

private:
    IPluginGUI& GetGUI() { return skinGUI; }

    // In this order: the editor refers to the skin GUI and goes first.
    SkinGUI skinGUI;
    CPluginEditor editor;
    IAudioPlugin* plugin = nullptr;
};

// The plug-in skin GUI of the GUI subsystem.
class CAudioPluginSkinGUI;
using CPluginSkinEditor = TPluginSkinEditor<CAudioPluginSkinGUI>;

} // namespace Velmo::Audio::Plugin
