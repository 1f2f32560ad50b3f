#pragma once

// A hosted VST 2 plug-in as the value of a custom property (a slot): the module path and
// the unique ID (which selects the sub-plug-in of a shell), the running adapter shared with
// the value's copies, and the plug-in state while no adapter holds it, so that a slot whose
// module is missing is saved back unchanged.
//
// Stored paths are relative to the first search root that holds them, use '/' and carry no
// extension; a stored path is loaded only from inside the search roots or a folder the user
// chose in this run. Loading, saving and restoring run on the thread that drives the model.

#include <memory>
#include <string>

#include "Velmo/Audio/PluginHost/VST2/ModulePluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginSearch.h"
#include "Velmo/Audio/PluginHost/VST2/VSTStateData.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::Audio::VSTHost
{

class CVSTPluginAdapter;

class CVSTPluginPropertyValue : public PluginHost::CModulePluginPropertyValue
{
public:
    static constexpr char ClassId[] = "{37B3E375-2258-4189-8507-350088B68F4C}";

    CVSTPluginPropertyValue();
    // Shares the adapter and the preference; copies the parked state.
    CVSTPluginPropertyValue(const CVSTPluginPropertyValue& other);
    ~CVSTPluginPropertyValue() override;

    IDynamicPropertyValue* Clone() const override { return new CVSTPluginPropertyValue(*this); }
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    const char* GetTypeId() const override { return ClassId; }
    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;

    // Takes the plug-in folders preference ("vst_plugins_paths", "vst_plugins_path", with
    // or without "_x64") besides the base's audio set-up object.
    void ConnectPreferences(const Runtime::INamedObjectsFactory* preferences) override;
    void DisconnectPreferences(const Runtime::INamedObjectsFactory* preferences) override;
    void Connect(const Runtime::INamedObjectsFactory* metadata) override { TakeAudioInitConfig(metadata); }
    void Disconnect() override { DropAudioInitConfig(); }

    // Loads the module and installs its plug-in; false when none is installed afterwards
    // (the value then keeps path, ID and state: the missing state).
    bool LoadPlugin(const std::string& path, int uniqueID);
    // Installs `adapter` (owned from now on) or, with null, parks the current plug-in's state
    // and drops it.
    void SetPlugin(std::unique_ptr<CVSTPluginAdapter> adapter, const std::string& path, int uniqueID);
    // Parks the state, loads the module again and hands the new plug-in the state.
    bool ReloadPlugin() override;
    // Installs the plug-in of the module at `path` when its unique ID is the value's.
    bool LocatePlugin(const std::string& path);

    int GetUniqueID() const { return uniqueID; }
    bool HasParkedState() const { return keptState != nullptr; }
    // The roots from the preference, else the platform's default folders.
    SearchRoots GetSearchRoots() const;
    // The stream key of the state of plug-in `uniqueID`: "plugin" and the ID as unsigned.
    static std::string StateKey(int uniqueID);
    // The form a module path is stored in: relative to the roots, no extension, '/'.
    static std::string StoredPath(const std::string& path, const SearchRoots& roots);

protected:
    std::unique_ptr<PluginHost::CPluginStateData> NewStateData() const override
    {
        return std::make_unique<CVSTStateData>();
    }
    SearchRoots GetRoots() const override { return GetSearchRoots(); }
    std::string StateKeyOfCurrent() const override { return StateKey(uniqueID); }
    void WriteKey(Serialization::IWriteDataStream& stream) const override;
    bool ReadKey(const Serialization::IReadDataStream& stream, bool* valid) override;
    bool PendingKeyDiffers() const override { return pendingID != uniqueID; }
    bool KeyRequired() const override { return false; }
    std::string FindMovedModule(const std::string& path, const SearchRoots& roots) const override;
    void LoadPending(const std::string& path, bool allowed) override { LoadPlugin(path, pendingID, allowed); }

private:
    using PathsItem = Core::IRefCountItem<DataModel::IConstCaptureString&>;

    CVSTPluginAdapter* GetAdapter() const;
    // Loads unless `allowed` is false, which parks as a failed load would.
    bool LoadPlugin(const std::string& path, int id, bool allowed);

    int uniqueID = 0;
    // The ID a stored slot names, while it is read.
    int pendingID = 0;
    PathsItem* searchPaths = nullptr;
};

} // namespace Velmo::Audio::VSTHost
