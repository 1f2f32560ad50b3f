#pragma once

// One hosted VST 3 plug-in presented to the framework as an IAudioPlugin: its component and
// edit controller (connected through their connection points), the host application object
// given to them, the audio processor, the component handler and the plug-in state. Made by
// LoadVST3Plugin only; it owns its load of the module (freed on destruction, after the
// plug-in is terminated).
//
// Threads: built, saved, restored and destroyed on the thread that drives the model, which
// is also the update thread of its processor. Not copyable.

#include <memory>
#include <string>

#include "Platform/VST3/RefCounted.h"
#include "Platform/VST3/VST3Module.h"
#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"

namespace Velmo::Audio::VST3Host
{

class CVST3AudioProcessor;
class CVST3ComponentHandler;
class CVST3EditorAdapter;
class CVST3HostApplication;
class CVST3PresetFile;
class CVST3PresetList;

class CVST3PluginAdapter : public virtual Plugin::IAudioPlugin
{
public:
    static constexpr int StateVersion = 1;

    // Takes the module load, the host application and its own references to the plug-in's
    // interfaces; connects, hands the component state to the controller and builds the rest.
    CVST3PluginAdapter(Platform::VST3::ModuleHandle module, Steinberg::Vst::IComponent* component,
                       Steinberg::Vst::IAudioProcessor* processor, Steinberg::Vst::IEditController* controller,
                       Platform::VST3::TPtr<CVST3HostApplication> host, const Steinberg::FUID& classId,
                       std::unique_ptr<DSP::CFilterProductInfo> productInfo, bool controllerIsComponent);
    CVST3PluginAdapter(const CVST3PluginAdapter&) = delete;
    CVST3PluginAdapter& operator=(const CVST3PluginAdapter&) = delete;
    ~CVST3PluginAdapter() override;

    const DSP::IConstFilterProductInfo& GetProductInfo() const override { return *productInfo; }
    Plugin::IAudioProcessor* GetAudioProcessor() override;
    // The editor adapter when the plug-in has a view that embeds in X11 windows, else null.
    Plugin::IPluginEditor* GetEditor() override;
    CVST3EditorAdapter* GetVST3Editor() const { return editor.Get(); }
    // The programs of the root unit (possibly none) and the ".vstpreset" files.
    Containers::IVector<Plugin::IPreset>* GetFactoryPresets() override;
    DataModel::IFileLoader* GetPresetFileLoader() override;
    DataModel::IFileSaver* GetPresetFileSaver() override;
    CVST3PresetFile* GetPresetFile() const { return presetFile.get(); }
    Plugin::IPresetsManager* GetPresetsManager() override { return nullptr; }

    // "version", "bypassed", "chunk" (component state) and "controllerChunk"; false when the
    // component's state could not be obtained or a write failed.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Applies bypass and the two chunks. A component that refuses its new state gets its
    // previous one back, so that the state in effect is never a half-read one.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    CVST3AudioProcessor& GetVST3Processor() { return *audioProcessor; }
    Steinberg::Vst::IComponent* GetComponent() const { return component.Get(); }
    Steinberg::Vst::IEditController* GetController() const { return controller.Get(); }
    const Steinberg::FUID& GetClassId() const { return classId; }
    Platform::VST3::ModuleHandle GetModule() const { return module; }
    // Whether the component and the controller were connected through their points.
    bool IsConnected() const { return connected; }

    // The category of a class from its sub-categories text.
    static int MapSubCategories(const char* subCategories);

private:
    Platform::VST3::ModuleHandle module;
    Platform::VST3::TPtr<Steinberg::Vst::IComponent> component;
    Platform::VST3::TPtr<Steinberg::Vst::IEditController> controller;
    Platform::VST3::TPtr<CVST3HostApplication> host;
    Steinberg::FUID classId;
    std::unique_ptr<DSP::CFilterProductInfo> productInfo;
    std::unique_ptr<CVST3AudioProcessor> audioProcessor;
    CVST3ComponentHandler* handler = nullptr;
    Platform::VST3::TPtr<CVST3EditorAdapter> editor;
    std::unique_ptr<CVST3PresetList> presets;
    std::unique_ptr<CVST3PresetFile> presetFile;
    bool controllerIsComponent;
    bool connected = false;
};

// Loads the module, creates the class's component and controller and initializes them; null
// on any failure (the module load is released again). Logs the reason.
std::unique_ptr<CVST3PluginAdapter> LoadVST3Plugin(const char* modulePath, const Steinberg::FUID& classId);
// Whether the module's factory lists a class with that id; everything is released again.
bool CheckVST3PluginClass(const char* modulePath, const Steinberg::FUID& classId);

} // namespace Velmo::Audio::VST3Host
