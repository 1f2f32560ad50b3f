#pragma once

#include <cstdint>

namespace Velmo::Audio::DSP
{
class IFilter;
class IConstFilterProductInfo;
} // namespace Velmo::Audio::DSP

namespace Velmo::AppEngine
{
class CSkinModelFactory;
}

namespace Velmo::Audio::Plugin
{

class IPluginGUI;
class IPackageInfo;
class IAudioEngineControl;

// The options a host adapter chooses for one plug-in instance. The internals keep a copy and
// hand another, unchanged, to the GUI through the GUI record. Plain copyable record.
struct CAudioPluginConfigurationBlock
{
    // False: the host's state-writing entry writes nothing and reports success.
    bool hostStateEnabled = true;
    // Most undo steps of the history.
    int32_t undoHistorySize = 128;
    bool hostOption1 = true;
    // 0 or 1 for the GUI; 2 is resolved at construction from the factory "Default" preset.
    int32_t defaultPresetMode = 2;
    bool hasCpuMeter = false;
    bool hostOption2 = true;
    bool hostOption3 = false;
    bool hostOption4 = true;
    bool hostOption5 = false;
    bool hostOption6 = false;
    // The periodic flush of input custom properties goes through the main-thread invoker.
    bool objectsWorkOnMainThread = false;
    // Preset changes requested by MIDI go through the main-thread invoker.
    bool midiPresetRequestsOnMainThread = false;
    // The user may choose the audio I/O configuration.
    bool hasAudioIOConfig = false;
    // Identifier given to property values that hold the plug-in itself; not owned.
    const char* selfPluginId = nullptr;
};

// What a host adapter hands to the internals' constructor: the DSP core and optional GUI
// (both taken over), descriptors (copied), and the option block.
struct CAudioPluginConfiguration : CAudioPluginConfigurationBlock
{
    // Called with the model factory and the model file path before a model file is parsed
    // (the same type as AppEngine::ModelTagsCallback).
    using ModelCallback = void (*)(AppEngine::CSkinModelFactory* factory, const char* path);

    DSP::IFilter* dspCore = nullptr;
    IPluginGUI* pluginGUI = nullptr;
    // Not owned; only handed to the GUI record.
    IAudioEngineControl* audioEngineControl = nullptr;
    // Refreshes per second; the built-in default of the global settings.
    double defaultOutputRefreshRate = 50.0;
    const DSP::IConstFilterProductInfo* productInfo = nullptr;
    const IPackageInfo* packageInfo = nullptr;
    ModelCallback modelCallback = nullptr;
};

} // namespace Velmo::Audio::Plugin
