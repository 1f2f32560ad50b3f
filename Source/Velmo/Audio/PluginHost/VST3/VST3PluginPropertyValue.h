#pragma once

// A hosted VST 3 plug-in as the value of a custom property (a slot): the module path and the
// class id of the audio-module class inside it, the running adapter shared with the value's
// copies, and the plug-in state while no adapter holds it, so that a slot whose module is
// missing is saved back unchanged.
//
// Stored paths are relative to the first VST 3 folder that holds them, use '/' and carry no
// extension; a stored path is loaded only from inside the VST 3 folders or a folder the user
// chose in this run. Loading, saving and restoring run on the thread that drives the model.

#include <memory>
#include <string>

#include "Platform/VST3/VST3Interface.h"
#include "Velmo/Audio/PluginHost/AudioPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/PluginEditorScaling.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginSearch.h"
#include "Velmo/Audio/PluginHost/VST3/VST3StateData.h"

namespace Velmo::Audio::VST3Host
{

class CVST3PluginAdapter;

class CVST3PluginPropertyValue : public PluginHost::CAudioPluginPropertyValue,
                                 public virtual PluginHost::IPluginEditorScaling
{
public:
    static constexpr char ClassId[] = "{F3E2022D-A285-4F68-9D9A-9BD01C3C1479}";

    CVST3PluginPropertyValue();
    // Shares the adapter; copies the kept state.
    CVST3PluginPropertyValue(const CVST3PluginPropertyValue& other);
    ~CVST3PluginPropertyValue() override;

    // The installed plug-in's name, else the stored one, else the module's file title.
    Core::CCharString GetPluginName() const override;

    IDynamicPropertyValue* Clone() const override { return new CVST3PluginPropertyValue(*this); }
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    const char* GetTypeId() const override { return ClassId; }
    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;

    void Connect(const Runtime::INamedObjectsFactory* metadata) override { TakeAudioInitConfig(metadata); }
    void Disconnect() override { DropAudioInitConfig(); }

    void SetAutoScale(bool value) override;
    bool GetAutoScale() const override { return autoScale; }

    // Always writes; false when the plug-in did not give its state (what was written is then
    // incomplete).
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // Loads the module and installs the class's plug-in; false when none is installed
    // afterwards (the value then keeps path, class id and state: the missing state).
    bool LoadPlugin(const std::string& path, const Steinberg::FUID& classId);
    // Installs `adapter` (owned from now on) or, with null, keeps the current plug-in's
    // state and drops it.
    void SetPlugin(std::unique_ptr<CVST3PluginAdapter> adapter, const std::string& path,
                   const Steinberg::FUID& classId);
    // Keeps the state, loads the module again and hands the new plug-in the state.
    bool ReloadPlugin();
    // Installs the plug-in of the module at `path` when it holds the value's class.
    bool LocatePlugin(const std::string& path);

    const std::string& GetModulePath() const { return modulePath; }
    const Steinberg::FUID& GetClassId() const { return classId; }
    const CVST3StateData* GetKeptState() const { return keptState.get(); }
    CVST3PluginAdapter* GetAdapter() const;
    // The VST 3 folders of the platform layer.
    static VSTHost::SearchRoots GetSearchRoots();
    // "plugin" followed by the class id's 32 digits.
    static std::string StateKey(const Steinberg::FUID& classId);

protected:
    void OnOversamplingChanged(double ratio, int quality) override { ReloadPlugin(); }

private:
    bool LoadPlugin(const std::string& path, const Steinberg::FUID& id, bool allowed);
    std::string FindMovedModule(const std::string& path, const Steinberg::FUID& id,
                                const VSTHost::SearchRoots& roots) const;

    std::string modulePath;
    std::string pluginName;
    Steinberg::FUID classId;
    std::unique_ptr<CVST3StateData> keptState;
    bool autoScale = false;
};

} // namespace Velmo::Audio::VST3Host
