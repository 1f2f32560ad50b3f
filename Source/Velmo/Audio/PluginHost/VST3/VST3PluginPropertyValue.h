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
#include "Velmo/Audio/PluginHost/VST2/ModulePluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginSearch.h"
#include "Velmo/Audio/PluginHost/VST3/VST3StateData.h"

namespace Velmo::Audio::VST3Host
{

class CVST3PluginAdapter;

class CVST3PluginPropertyValue : public PluginHost::CModulePluginPropertyValue
{
public:
    static constexpr char ClassId[] = "{F3E2022D-A285-4F68-9D9A-9BD01C3C1479}";

    CVST3PluginPropertyValue();
    // Shares the adapter; copies the kept state.
    CVST3PluginPropertyValue(const CVST3PluginPropertyValue& other);
    ~CVST3PluginPropertyValue() override;

    IDynamicPropertyValue* Clone() const override { return new CVST3PluginPropertyValue(*this); }
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    const char* GetTypeId() const override { return ClassId; }
    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;

    void Connect(const Runtime::INamedObjectsFactory* metadata) override { TakeAudioInitConfig(metadata); }
    void Disconnect() override { DropAudioInitConfig(); }

    // Loads the module and installs the class's plug-in; false when none is installed
    // afterwards (the value then keeps path, class id and state: the missing state).
    bool LoadPlugin(const std::string& path, const Steinberg::FUID& classId);
    // Installs `adapter` (owned from now on) or, with null, keeps the current plug-in's
    // state and drops it.
    void SetPlugin(std::unique_ptr<CVST3PluginAdapter> adapter, const std::string& path,
                   const Steinberg::FUID& classId);
    // Keeps the state, loads the module again and hands the new plug-in the state.
    bool ReloadPlugin() override;
    // Installs the plug-in of the module at `path` when it holds the value's class.
    bool LocatePlugin(const std::string& path);

    const Steinberg::FUID& GetClassId() const { return classId; }
    const CVST3StateData* GetKeptState() const { return static_cast<const CVST3StateData*>(keptState.get()); }
    CVST3PluginAdapter* GetAdapter() const;
    // The VST 3 folders of the platform layer.
    static VSTHost::SearchRoots GetSearchRoots();
    // "plugin" followed by the class id's 32 digits.
    static std::string StateKey(const Steinberg::FUID& classId);

protected:
    std::unique_ptr<PluginHost::CPluginStateData> NewStateData() const override
    {
        return std::make_unique<CVST3StateData>();
    }
    VSTHost::SearchRoots GetRoots() const override { return GetSearchRoots(); }
    std::string StateKeyOfCurrent() const override { return StateKey(classId); }
    void WriteKey(Serialization::IWriteDataStream& stream) const override;
    bool ReadKey(const Serialization::IReadDataStream& stream, bool* valid) override;
    bool PendingKeyDiffers() const override { return pendingId != classId; }
    bool KeyRequired() const override { return true; }
    std::string FindMovedModule(const std::string& path, const VSTHost::SearchRoots& roots) const override;
    void LoadPending(const std::string& path, bool allowed) override { LoadPlugin(path, pendingId, allowed); }

private:
    bool LoadPlugin(const std::string& path, const Steinberg::FUID& id, bool allowed);

    Steinberg::FUID classId;
    // The class a stored slot names, while it is read.
    Steinberg::FUID pendingId;
};

} // namespace Velmo::Audio::VST3Host
