#pragma once

// One open VST 2 effect presented to the framework as an IAudioPlugin: product descriptor,
// audio processor, parameters, programs, preset files and the plug-in state. Made by
// LoadVSTPlugin only; it owns the effect (closed on destruction) and the module reference.
// While it lives, resvd1 of the effect points to it (as IVSTHostedEffect) so that the host
// callback finds it.
//
// Threads: built, saved, restored and destroyed on the thread that drives the model; the
// audio thread reaches the effect only through the processor. Not copyable.

#include <memory>
#include <string>
#include <vector>

#include "Platform/VST2/VST2Interface.h"
#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/PluginHost/VST2/VSTHostedEffect.h"

namespace Velmo::Audio::VSTHost
{

using Platform::VST2::AEffect;
class CVSTAudioProcessor;
class CVSTEditorAdapter;
class CVSTPresetFile;

// One program of an effect.
class CVSTPreset : public virtual Plugin::IPreset
{
public:
    CVSTPreset(AEffect* effect, int index) : effect(effect), index(index) {}
    // effGetProgramNameIndexed, read afresh on every call.
    const char* GetName() const override;
    // effSetProgram; false for an index beyond the effect's programs.
    bool Load() override;

private:
    AEffect* effect;
    int index;
    mutable std::string name;
};

// The hosted-effect interface comes first, so that it lies at the adapter's own address.
class CVSTPluginAdapter : public IVSTHostedEffect, public virtual Plugin::IAudioPlugin
{
public:
    // Version written into plug-in states.
    static constexpr int StateVersion = 2;

    // Opens the effect; takes the module reference (released on destruction).
    CVSTPluginAdapter(AEffect* effect, void* module, const std::string& fileTitle);
    CVSTPluginAdapter(const CVSTPluginAdapter&) = delete;
    CVSTPluginAdapter& operator=(const CVSTPluginAdapter&) = delete;
    ~CVSTPluginAdapter() override;

    const DSP::IConstFilterProductInfo& GetProductInfo() const override { return *productInfo; }
    Plugin::IAudioProcessor* GetAudioProcessor() override;
    // The editor adapter of an effect with an editor, else null.
    Plugin::IPluginEditor* GetEditor() override;
    Containers::IVector<Plugin::IPreset>* GetFactoryPresets() override { return &programs; }
    DataModel::IFileLoader* GetPresetFileLoader() override;
    DataModel::IFileSaver* GetPresetFileSaver() override;
    Plugin::IPresetsManager* GetPresetsManager() override { return nullptr; }

    // The plug-in state: version, bypass, unique ID, then the chunk or the parameters, then
    // the program.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // False (nothing but the bypass applied) when the state names another unique ID.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    bool IsOpen() const override { return open; }
    AEffect* GetEffect() const { return effect; }
    CVSTAudioProcessor& GetVSTProcessor() override { return *processor; }

    CVSTEditorAdapter* GetVSTEditor() const { return editor.get(); }
    // Host callback requests of the editor: the plug-in resizes its window, or tells that it
    // will do so (passed on to the editor adapter).
    void OnSizeWindow(int width, int height) override;
    void OnSizeWindowSupported() override;
    bool PollsSizeOnIdle() const { return pollSizeOnIdle; }
    int GetRequestedWidth() const { return requestedWidth; }
    int GetRequestedHeight() const { return requestedHeight; }

    // The descriptor category of an effect: VST category mapped, synths as instruments.
    static int MapCategory(int vstCategory, int flags);

private:
    class CPrograms : public virtual Containers::IVector<Plugin::IPreset>
    {
    public:
        int GetCount() const override { return int(items.size()); }
        const Plugin::IPreset* GetAt(int index) const override { return items[size_t(index)].get(); }
        Plugin::IPreset* GetAt(int index) override { return items[size_t(index)].get(); }
        std::vector<std::unique_ptr<CVSTPreset>> items;
    };

    bool open = false;
    std::unique_ptr<DSP::CFilterProductInfo> productInfo;
    void* module;
    AEffect* effect;
    std::unique_ptr<CVSTAudioProcessor> processor;
    int stateVersion = StateVersion;
    CPrograms programs;
    std::unique_ptr<CVSTPresetFile> presetFile;
    std::unique_ptr<CVSTEditorAdapter> editor;
    bool pollSizeOnIdle = true;
    int requestedWidth = 0;
    int requestedHeight = 0;
};

// Loads the module at `path`, creates the effect (a shell creates the sub-plug-in `uniqueID`)
// and opens it; null when the module, its entry point or the effect is missing.
std::unique_ptr<CVSTPluginAdapter> LoadVSTPlugin(const char* path, int uniqueID);
// Whether the module at `path` creates an effect whose unique ID is `uniqueID`; everything
// is released again before returning.
bool CheckVSTPluginID(const char* path, int uniqueID);
// The file name of `path` without folder and extension.
std::string FileTitle(const std::string& path);

} // namespace Velmo::Audio::VSTHost
