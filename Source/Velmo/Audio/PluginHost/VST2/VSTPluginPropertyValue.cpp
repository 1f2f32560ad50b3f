#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"

#include <cstring>

#include "Platform/VST2/ModuleLoader.h"
#include "Velmo/Audio/PluginHost/AudioPluginWrapper.h"
#include "Velmo/Audio/PluginHost/VST2/VSTAudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"
#include "Velmo/System/Files.h"
#include "Velmo/System/Paths.h"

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
constexpr std::size_t MaxStoredPathLength = 4096;

bool SameId(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

using PathsHolder =
    Core::MTRefCountItem<DataModel::IConstCaptureString&, Core::OwnedPtr<DataModel::IConstCaptureString>>;

// Reads the state object of a stream into a plug-in or a parked state.
class CStateReader : public Serialization::IDeSerialize
{
public:
    explicit CStateReader(Serialization::IDeSerialize& target) : target(target) {}
    bool DeSerialize(const IReadDataStream& stream) override { return target.DeSerialize(stream); }

private:
    Serialization::IDeSerialize& target;
};

} // namespace

std::unique_ptr<char[]> ReadStoredText(const IReadDataStream& stream, const char* name)
{
    char* text = nullptr;
    if (!stream.ReadString(name, &text))
        return nullptr;
    return std::unique_ptr<char[]>(text);
}

bool ReadStoredPluginState(const IReadDataStream& stream, Serialization::IDeSerialize* target,
                           const std::string& stateKey, bool* hasSavedState)
{
    bool savedState = stream.IsPartial();
    *hasSavedState = stream.ReadBool("savedState", &savedState);
    if (!savedState || !target)
        return true;
    CStateReader reader(*target);
    return stream.ReadObject(stateKey.c_str(), reader) || stream.ReadObject("plugin", reader);
}

void ReadStoredPluginName(const IReadDataStream& stream, std::string& pluginName)
{
    if (const std::unique_ptr<char[]> name = ReadStoredText(stream, "pluginName"))
        pluginName = name.get();
    else if (!stream.IsPartial())
        pluginName.clear();
}

CVSTPluginPropertyValue::CVSTPluginPropertyValue() = default;

CVSTPluginPropertyValue::CVSTPluginPropertyValue(const CVSTPluginPropertyValue& other)
    : CAudioPluginPropertyValue(other), modulePath(other.modulePath), uniqueID(other.uniqueID),
      pluginName(other.pluginName), searchPaths(other.searchPaths),
      parkedState(other.parkedState ? std::make_unique<CVSTStateData>(*other.parkedState) : nullptr),
      autoScale(other.autoScale)
{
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
    // With oversampling the adapter sits inside the hosted plug-in wrapper.
    Plugin::IAudioPlugin* instance = GetPluginObject();
    if (auto* wrapper = dynamic_cast<PluginHost::CAudioPluginWrapper*>(instance))
        instance = wrapper->GetInnerPlugin();
    return dynamic_cast<CVSTPluginAdapter*>(instance);
}

Core::CCharString CVSTPluginPropertyValue::GetPluginName() const
{
    if (Plugin::IAudioPlugin* plugin = GetPluginObject())
        return Core::CCharString(plugin->GetProductInfo().GetName());
    if (!pluginName.empty())
        return Core::CCharString(pluginName.c_str());
    return Core::CCharString(FileTitle(modulePath).c_str());
}

bool CVSTPluginPropertyValue::IsEqual(const IDynamicPropertyValue& other) const
{
    if (!CAudioPluginPropertyValue::IsEqual(other))
        return false;
    const auto* same = static_cast<const CVSTPluginPropertyValue*>(other.GetInterface(ClassId));
    return same && same->modulePath == modulePath && same->uniqueID == uniqueID && same->autoScale == autoScale;
}

const void* CVSTPluginPropertyValue::GetInterface(const char* interfaceId) const
{
    if (SameId(interfaceId, ClassId))
        return this;
    if (SameId(interfaceId, PluginHost::IPluginEditorScaling::InterfaceId))
        return static_cast<const PluginHost::IPluginEditorScaling*>(this);
    return CAudioPluginPropertyValue::GetInterface(interfaceId);
}

void* CVSTPluginPropertyValue::GetInterface(const char* interfaceId)
{
    return const_cast<void*>(static_cast<const CVSTPluginPropertyValue*>(this)->GetInterface(interfaceId));
}

void CVSTPluginPropertyValue::ConnectPreferences(const Runtime::INamedObjectsFactory* preferences)
{
    CAudioPluginPropertyValue::ConnectPreferences(preferences);
    if (searchPaths || !preferences)
        return;
    for (const char* name : {"vst_plugins_paths", "vst_plugins_paths_x64", "vst_plugins_path", "vst_plugins_path_x64"})
    {
        auto* text = static_cast<DataModel::IConstCaptureString*>(
            preferences->CreateObject(name, DataModel::InterfaceIds::ConstCaptureString, nullptr));
        if (text)
        {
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
    searchPaths = nullptr;
}

SearchRoots CVSTPluginPropertyValue::GetSearchRoots() const
{
    if (searchPaths)
    {
        const char* text = searchPaths->GetValue().GetValue();
        return MakeSearchRoots(text ? text : "");
    }
    return DefaultSearchRoots();
}

void CVSTPluginPropertyValue::SetAutoScale(bool value)
{
    if (value == autoScale)
        return;
    autoScale = value;
    ReloadPlugin();
}

std::string CVSTPluginPropertyValue::StateKey(int id) { return "plugin" + std::to_string(std::uint32_t(id)); }

std::string CVSTPluginPropertyValue::StoredPath(const std::string& path, const SearchRoots& roots)
{
    std::string stored = MakeRelativeToRoots(path, roots);
    const size_t slash = stored.find_last_of('/');
    const size_t dot = stored.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        stored.erase(dot);
    return stored;
}

void CVSTPluginPropertyValue::SetPlugin(std::unique_ptr<CVSTPluginAdapter> adapter, const std::string& path, int id)
{
    if (!adapter)
    {
        if (!parkedState)
            parkedState = std::make_unique<CVSTStateData>();
        CVSTPluginAdapter* current = GetAdapter();
        if (current && id == uniqueID)
        {
            // Written aside first: a failed write keeps the previous parked state.
            auto written = std::make_unique<CVSTStateData>();
            if (current->Serialize(written->GetData()))
                parkedState = std::move(written);
            else
                CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                             "VST plug-in %s did not write its state; the previous one is kept",
                                             modulePath.c_str());
        }
    }
    modulePath = path;
    uniqueID = id;
    CAudioPluginPropertyValue::SetPlugin(nullptr);
    if (!adapter)
        return;
    uniqueID = adapter->GetEffect()->uniqueID;
    pluginName = adapter->GetProductInfo().GetName();
    CVSTPluginAdapter* installed = adapter.get();
    CAudioPluginPropertyValue::SetPlugin(adapter.release());
    if (GetRequestedRecord().sampleRate > 0.0)
        Reinitialize(false);
    if (parkedState)
    {
        if (!parkedState->IsEmpty())
            installed->DeSerialize(parkedState->GetData());
        parkedState.reset();
    }
}

bool CVSTPluginPropertyValue::LoadPlugin(const std::string& path, int id) { return LoadPlugin(path, id, true); }

bool CVSTPluginPropertyValue::LoadPlugin(const std::string& path, int id, bool allowed)
{
    std::unique_ptr<CVSTPluginAdapter> adapter = allowed ? LoadVSTPlugin(path.c_str(), id) : nullptr;
    if (adapter)
    {
        id = adapter->GetEffect()->uniqueID;
        if (id != uniqueID)
            parkedState.reset();
    }
    if (id != uniqueID)
        pluginName.clear();
    SetPlugin(std::move(adapter), path, id);
    return GetPlugin() != nullptr;
}

bool CVSTPluginPropertyValue::ReloadPlugin()
{
    const std::string path = modulePath;
    const int id = uniqueID;
    SetPlugin(nullptr, path, id);
    return LoadPlugin(path, id);
}

bool CVSTPluginPropertyValue::LocatePlugin(const std::string& path)
{
    std::unique_ptr<CVSTPluginAdapter> adapter = LoadVSTPlugin(path.c_str(), uniqueID);
    if (!adapter || adapter->GetEffect()->uniqueID != uniqueID)
        return false;
    // The user pointed at this module: its folder may serve stored paths from now on.
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos)
        AllowVST2Folder(path.substr(0, slash));
    SetPlugin(std::move(adapter), path, uniqueID);
    return true;
}

bool CVSTPluginPropertyValue::Serialize(IWriteDataStream& stream) const
{
    const std::string stored = StoredPath(modulePath, GetSearchRoots());
    SerializeBase(stream);
    stream.WriteString("type", VSTType);
    stream.WriteString("path", stored.c_str());
    stream.WriteInt("pluginID", uniqueID);
    CVSTPluginAdapter* adapter = GetAdapter();
    // An empty parked state (a module missing since a state without one) is no saved state:
    // claimed, its empty record would fail the next read and cost the slot.
    const bool parked = parkedState != nullptr && !parkedState->IsEmpty();
    stream.WriteBool("savedState", adapter != nullptr || parked);
    const std::string key = StateKey(uniqueID);
    if (adapter)
        stream.WriteObject(key.c_str(), *adapter);
    else if (parked)
        stream.WriteObject(key.c_str(), *parkedState);
    stream.WriteString("pluginName", GetPluginName().GetCString());
    stream.WriteBool("autoScaleEditor", autoScale);
    return true;
}

bool CVSTPluginPropertyValue::DeSerialize(const IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    bool valid = true;
    bool changed = DeSerializeBase(stream, &valid);

    bool scale = partial ? autoScale : false;
    stream.ReadBool("autoScaleEditor", &scale);
    if (scale != autoScale)
    {
        autoScale = scale;
        changed = true;
    }
    ReadStoredText(stream, "type");

    std::int32_t id = partial ? uniqueID : 0;
    const bool hasID = stream.ReadInt("pluginID", &id);
    std::string path = modulePath;
    const std::unique_ptr<char[]> pathText = ReadStoredText(stream, "path");
    const bool hasPath = pathText != nullptr;
    const SearchRoots roots = GetSearchRoots();
    if (hasPath)
    {
        if (std::strlen(pathText.get()) > MaxStoredPathLength)
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "Stored VST path is too long; ignored");
            valid = false;
        }
        else
        {
            Core::CCharString normalized(pathText.get());
            System::NormalizePath(normalized);
            path = MakeAbsoluteFromRoots(std::string(normalized.GetCString()) + "." +
                                             Platform::VST2::VST2ModuleExtension,
                                         roots);
        }
    }

    if ((hasPath || hasID) && (path != modulePath || id != uniqueID))
    {
        // Foreign stored paths never load a module: only the roots and the user's folders.
        if (System::IsAbsolutePath(path.c_str()) && !System::FileExists(path.c_str()))
        {
            const std::string found = FindMovedModule(path, id, roots, false);
            if (!found.empty())
                path = found;
        }
        const bool allowed = IsInsideAllowedFolders(path, roots);
        if (!allowed)
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                         "VST module %s lies outside the plug-in folders; not loaded", path.c_str());
        LoadPlugin(path, id, allowed);
    }
    else if (GetPluginObject() && changed && GetRequestedRecord().sampleRate > 0.0)
    {
        ReloadPlugin();
    }

    Serialization::IDeSerialize* target = GetAdapter();
    if (!target)
        target = parkedState.get();
    bool hasSavedState = false;
    const bool stateRead = ReadStoredPluginState(stream, target, StateKey(uniqueID), &hasSavedState);
    ReadStoredPluginName(stream, pluginName);

    if (partial)
        return valid;
    return valid && hasPath && hasSavedState && stateRead;
}

} // namespace Velmo::Audio::VSTHost
