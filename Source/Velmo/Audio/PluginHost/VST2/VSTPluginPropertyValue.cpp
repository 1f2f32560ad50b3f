/*
 * Manages the VST 2 side of a plug-in slot: the unique ID that goes with the module path, and a
 * counted reference to the folders preference. Loading, reloading and locating end in SetPlugin,
 * which drops the old plug-in and installs the new adapter, or parks the state when there is none.
 * LoadPlugin first settles whether kept state and name still fit the ID. A stored slot's ID waits
 * in pendingID, so uniqueID goes on describing the current plug-in until the load.
 */
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"

#include <cstring>

#include "Platform/VST2/ModuleLoader.h"
#include "Velmo/Audio/PluginHost/AudioPluginWrapper.h"
#include "Velmo/Audio/PluginHost/VST2/VSTAudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTStoredSlot.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"
#include "Velmo/Runtime/ObjectFactory.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"
#include "Velmo/System/Files.h"
#include "Velmo/Core/Paths.h"

// Stored VST 2 values are recreated from their class id, as either interface.
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::VSTHost::CVSTPluginPropertyValue,
                                               Velmo::Audio::PluginHost::IAudioPluginPropertyValue>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::VSTHost::CVSTPluginPropertyValue,
                                               Velmo::DataModel::Objects::IDynamicPropertyValue>;

namespace Velmo::Audio::VSTHost
{

using Serialization::IReadDataStream;
using Serialization::IWriteDataStream;

namespace
{

constexpr char VSTType[] = "vst";

using PathsHolder =
    Core::MTRefCountItem<DataModel::IConstCaptureString&, Core::OwnedPtr<DataModel::IConstCaptureString>>;

} // namespace

CVSTPluginPropertyValue::CVSTPluginPropertyValue()
    : CModulePluginPropertyValue("VST", VSTType, Platform::VST2::VST2ModuleExtension)
{
}

CVSTPluginPropertyValue::CVSTPluginPropertyValue(const CVSTPluginPropertyValue& other)
    : CModulePluginPropertyValue(other), uniqueID(other.uniqueID), pendingID(other.pendingID),
      searchPaths(other.searchPaths)
{
    // The copied pointer needs a reference of its own, because each value releases the one it
    // holds, on disconnecting or in the destructor.
    if (searchPaths)
        searchPaths->AddRef();
}

CVSTPluginPropertyValue::~CVSTPluginPropertyValue()
{
    if (searchPaths)
        searchPaths->Release();
}

CVSTPluginAdapter* CVSTPluginPropertyValue::GetAdapter() const
{
    // Null when nothing is installed or when the installed plug-in is not a VST 2 adapter.
    return dynamic_cast<CVSTPluginAdapter*>(GetInstalledPlugin());
}

bool CVSTPluginPropertyValue::IsEqual(const IDynamicPropertyValue& other) const
{
    if (!CAudioPluginPropertyValue::IsEqual(other))
        return false;
    // The interface query serves as the type test: a value that does not know ClassId gives null
    // and compares unequal.
    const auto* same = static_cast<const CVSTPluginPropertyValue*>(other.GetInterface(ClassId));
    return same && same->uniqueID == uniqueID && SameModuleAs(*same);
}

const void* CVSTPluginPropertyValue::GetInterface(const char* interfaceId) const
{
    // The pointer leaves as void*, so a caller must cast it back to exactly
    // CVSTPluginPropertyValue, as IsEqual does.
    if (Runtime::Detail::SameId(interfaceId, ClassId))
        return this;
    return CModulePluginPropertyValue::GetInterface(interfaceId);
}

void* CVSTPluginPropertyValue::GetInterface(const char* interfaceId)
{
    // The cast to const selects the other overload; without it this function would call itself
    // without end.
    return const_cast<void*>(static_cast<const CVSTPluginPropertyValue*>(this)->GetInterface(interfaceId));
}

void CVSTPluginPropertyValue::ConnectPreferences(const Runtime::INamedObjectsFactory* preferences)
{
    CAudioPluginPropertyValue::ConnectPreferences(preferences);
    // A preference already held is kept. To take another one, DisconnectPreferences has to run
    // first.
    if (searchPaths || !preferences)
        return;
    // The first name that yields an object wins, so the plural names go before the singular ones
    // and the plain form before its "_x64" form.
    for (const char* name : {"vst_plugins_paths", "vst_plugins_paths_x64", "vst_plugins_path", "vst_plugins_path_x64"})
    {
        auto* text = static_cast<DataModel::IConstCaptureString*>(
            preferences->CreateObject(name, DataModel::InterfaceIds::ConstCaptureString, nullptr));
        if (text)
        {
            // The holder adds the reference count through which later copies of this value share
            // the one text.
            searchPaths = new PathsHolder(text);
            return;
        }
    }
}

void CVSTPluginPropertyValue::DisconnectPreferences(const Runtime::INamedObjectsFactory* preferences)
{
    CAudioPluginPropertyValue::DisconnectPreferences(preferences);
    if (searchPaths)
        searchPaths->Release();
    // Cleared so that the destructor does not release again and a later ConnectPreferences can
    // take a new preference.
    searchPaths = nullptr;
}

SearchRoots CVSTPluginPropertyValue::GetSearchRoots() const
{
    // A connected preference decides alone, even if it lists no folder; the platform's defaults
    // apply only without one.
    if (searchPaths)
    {
        const char* text = searchPaths->GetValue().GetValue();
        return MakeSearchRoots(text ? text : "");
    }
    return DefaultSearchRoots();
}

// The cast keeps IDs with the top bit set free of a minus sign: -1 gives "plugin4294967295".
std::string CVSTPluginPropertyValue::StateKey(int id) { return "plugin" + std::to_string(std::uint32_t(id)); }

std::string CVSTPluginPropertyValue::StoredPath(const std::string& path, const SearchRoots& roots)
{
    return StoredModulePath(path, roots);
}

void CVSTPluginPropertyValue::SetPlugin(std::unique_ptr<CVSTPluginAdapter> adapter, const std::string& path, int id)
{
    // Has to come first: the test needs the old uniqueID, and the state must be taken before
    // DropPlugin lets the adapter go. A running plug-in's state is parked only under its own ID.
    if (!adapter)
        KeepState(id == uniqueID ? GetAdapter() : nullptr);
    uniqueID = id;
    DropPlugin(path);
    if (!adapter)
        return;
    // The ID the loaded plug-in reports replaces the requested one, so the slot names what really
    // runs.
    uniqueID = adapter->GetEffect()->uniqueID;
    InstallPlugin(adapter.release(), path);
}

bool CVSTPluginPropertyValue::LoadPlugin(const std::string& path, int id) { return LoadPlugin(path, id, true); }

bool CVSTPluginPropertyValue::LoadPlugin(const std::string& path, int id, bool allowed)
{
    std::unique_ptr<CVSTPluginAdapter> adapter = allowed ? LoadVSTPlugin(path.c_str(), id) : nullptr;
    if (adapter)
    {
        // Kept state belongs to the old ID, so another plug-in must not receive it. A failed load
        // skips this and leaves the kept state alone.
        id = adapter->GetEffect()->uniqueID;
        if (id != uniqueID)
            DropKeptState();
    }
    // Compared before SetPlugin overwrites uniqueID. Unlike the state, the name also goes when the
    // load failed under a new ID.
    if (id != uniqueID)
        ForgetPluginName();
    SetPlugin(std::move(adapter), path, id);
    return GetPlugin() != nullptr;
}

bool CVSTPluginPropertyValue::ReloadPlugin()
{
    // Copies, because the calls below take the path by reference while they change this value.
    const std::string path = modulePath;
    const int id = uniqueID;
    // The ID is unchanged, so the running plug-in's state is parked, and LoadPlugin then finds the
    // same ID and does not discard it.
    SetPlugin(nullptr, path, id);
    return LoadPlugin(path, id);
}

bool CVSTPluginPropertyValue::LocatePlugin(const std::string& path)
{
    std::unique_ptr<CVSTPluginAdapter> adapter = LoadVSTPlugin(path.c_str(), uniqueID);
    // Refused before anything is touched: the slot keeps its plug-in, path and state, and the
    // folder is not allowed.
    if (!adapter || adapter->GetEffect()->uniqueID != uniqueID)
        return false;
    AllowFolderOf(path);
    SetPlugin(std::move(adapter), path, uniqueID);
    return true;
}

void CVSTPluginPropertyValue::WriteKey(IWriteDataStream& stream) const { stream.WriteInt("pluginID", uniqueID); }

bool CVSTPluginPropertyValue::ReadKey(const IReadDataStream& stream, bool*)
{
    // Preset for a stream without the key: a partial one then means the current plug-in, a full
    // one ID 0.
    pendingID = stream.IsPartial() ? uniqueID : 0;
    return stream.ReadInt("pluginID", &pendingID);
}

std::string CVSTPluginPropertyValue::FindMovedModule(const std::string& path, const SearchRoots& roots) const
{
    // With false, restoring a slot searches the cache and the file names only and loads no
    // candidate to compare its ID.
    return VSTHost::FindMovedModule(path, pendingID, roots, false);
}

} // namespace Velmo::Audio::VSTHost
