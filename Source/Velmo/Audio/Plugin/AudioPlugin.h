#pragma once

#include "Velmo/Audio/DSP/ConstFilterProductInfo.h"
#include "Velmo/Audio/Plugin/AudioProcessor.h"
#include "Velmo/Audio/Plugin/PluginEditor.h"
#include "Velmo/Audio/Plugin/Preset.h"
#include "Velmo/Audio/Plugin/PresetsManager.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/Serialization/Serializable.h"

namespace Velmo::DataModel
{
class IFileLoader;
class IFileSaver;
} // namespace Velmo::DataModel

namespace Velmo::Audio::Plugin
{

// A plug-in as its hosts drive it: product descriptor, audio processor, optional editor,
// presets, and its whole state through ISerializable (the plug-in state format). Destroyed
// through its serialisation bases.
class IAudioPlugin : public virtual Serialization::ISerializable
{
public:
    static constexpr char InterfaceId[] = "{E900AD5C-B0A3-480f-A963-328411029EE6}";
    static constexpr char InterfaceName[] = "Audio::Plugin::IAudioPlugin";

    virtual const DSP::IConstFilterProductInfo& GetProductInfo() const = 0;
    virtual IAudioProcessor* GetAudioProcessor() = 0;
    // Null when the plug-in has no editor.
    virtual IPluginEditor* GetEditor() = 0;
    // Null when the plug-in offers no factory presets.
    virtual Containers::IVector<IPreset>* GetFactoryPresets() = 0;
    // Readers and writers of the plug-in's own preset file format; null for plug-ins of this
    // framework, whose presets go through the presets manager.
    virtual DataModel::IFileLoader* GetPresetFileLoader() = 0;
    virtual DataModel::IFileSaver* GetPresetFileSaver() = 0;
    virtual IPresetsManager* GetPresetsManager() = 0;
};

} // namespace Velmo::Audio::Plugin
