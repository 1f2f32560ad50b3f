#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyValue.h"

#include <cstring>

#include "Platform/VST3/VST3Module.h"
#include "Velmo/Audio/PluginHost/AudioPluginWrapper.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"
#include "Velmo/System/Files.h"
#include "Velmo/System/Paths.h"

// Stored VST 3 values are recreated from their class id, as either interface.
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::VST3Host::CVST3PluginPropertyValue,
                                               Velmo::Audio::PluginHost::IAudioPluginPropertyValue>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::VST3Host::CVST3PluginPropertyValue,
                                               Velmo::DataModel::Objects::IDynamicPropertyValue>;

namespace Velmo::Audio::VST3Host
{

using Serialization::IReadDataStream;
using Serialization::IWriteDataStream;
using Steinberg::FUID;

namespace
{

constexpr char VST3Type[] = "vst3";
constexpr std::size_t MaxStoredPathLength = 4096;

bool SameId(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// Writes the adapter's state and remembers whether it succeeded (the stream may not pass
// the object's own result on).
class CStateWriter : public Serialization::ISerialize
{
public:
    explicit CStateWriter(const Serialization::ISerialize& source) : source(source) {}
    bool Serialize(IWriteDataStream& stream) const override
    {
        written = source.Serialize(stream);
        return written;
    }
    mutable bool written = false;

private:
    const Serialization::ISerialize& source;
};

// A module with a name close to the saved one, the same extension, holding the class.
class CVST3PluginFileChecker : public VSTHost::IModuleFileCheck
{
public:
    CVST3PluginFileChecker(const std::string& savedFileName, const FUID& classId)
        : names(savedFileName, 0), classId(classId)
    {
    }
    bool Check(const std::string& folder, const std::string& name) override
    {
        return names.PassesNameTests(name) && CheckVST3PluginClass((folder + "/" + name).c_str(), classId);
    }

private:
    VSTHost::CVSTPluginFileChecker names;
    FUID classId;
};

} // namespace

CVST3PluginPropertyValue::CVST3PluginPropertyValue() = default;

CVST3PluginPropertyValue::CVST3PluginPropertyValue(const CVST3PluginPropertyValue& other)
    : CAudioPluginPropertyValue(other), modulePath(other.modulePath), pluginName(other.pluginName),
      classId(other.classId),
      keptState(other.keptState ? std::make_unique<CVST3StateData>(*other.keptState) : nullptr),
      autoScale(other.autoScale)
{
}

CVST3PluginPropertyValue::~CVST3PluginPropertyValue() = default;

CVST3PluginAdapter* CVST3PluginPropertyValue::GetAdapter() const
{
    Plugin::IAudioPlugin* instance = GetPluginObject();
    if (auto* wrapper = dynamic_cast<PluginHost::CAudioPluginWrapper*>(instance))
        instance = wrapper->GetInnerPlugin();
    return dynamic_cast<CVST3PluginAdapter*>(instance);
}

Core::CCharString CVST3PluginPropertyValue::GetPluginName() const
{
    if (Plugin::IAudioPlugin* plugin = GetPluginObject())
        return Core::CCharString(plugin->GetProductInfo().GetName());
    if (!pluginName.empty())
        return Core::CCharString(pluginName.c_str());
    return Core::CCharString(VSTHost::FileTitle(modulePath).c_str());
}

bool CVST3PluginPropertyValue::IsEqual(const IDynamicPropertyValue& other) const
{
    if (!CAudioPluginPropertyValue::IsEqual(other))
        return false;
    const auto* same = static_cast<const CVST3PluginPropertyValue*>(other.GetInterface(ClassId));
    return same && same->classId == classId && same->modulePath == modulePath && same->autoScale == autoScale;
}

const void* CVST3PluginPropertyValue::GetInterface(const char* interfaceId) const
{
    if (SameId(interfaceId, ClassId))
        return this;
    if (SameId(interfaceId, PluginHost::IPluginEditorScaling::InterfaceId))
        return static_cast<const PluginHost::IPluginEditorScaling*>(this);
    return CAudioPluginPropertyValue::GetInterface(interfaceId);
}

void* CVST3PluginPropertyValue::GetInterface(const char* interfaceId)
{
    return const_cast<void*>(static_cast<const CVST3PluginPropertyValue*>(this)->GetInterface(interfaceId));
}

void CVST3PluginPropertyValue::SetAutoScale(bool value)
{
    if (value == autoScale)
        return;
    autoScale = value;
    ReloadPlugin();
}

VSTHost::SearchRoots CVST3PluginPropertyValue::GetSearchRoots()
{
    return VSTHost::MakeSearchRoots(Platform::VST3::GetVST3Folders().c_str());
}

std::string CVST3PluginPropertyValue::StateKey(const FUID& id) { return "plugin" + id.ToString(); }

void CVST3PluginPropertyValue::SetPlugin(std::unique_ptr<CVST3PluginAdapter> adapter, const std::string& path,
                                         const FUID& id)
{
    if (!adapter)
    {
        if (!keptState)
            keptState = std::make_unique<CVST3StateData>();
        CVST3PluginAdapter* current = GetAdapter();
        if (current && id == classId)
        {
            // Written aside first: a failed write keeps the previous kept state.
            auto written = std::make_unique<CVST3StateData>();
            if (current->Serialize(written->GetData()))
                keptState = std::move(written);
            else
                CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                             "VST3 plug-in %s did not write its state; the previous one is kept",
                                             modulePath.c_str());
        }
    }
    modulePath = path;
    classId = id;
    CAudioPluginPropertyValue::SetPlugin(nullptr);
    if (!adapter)
        return;
    pluginName = adapter->GetProductInfo().GetName();
    CVST3PluginAdapter* installed = adapter.get();
    CAudioPluginPropertyValue::SetPlugin(adapter.release());
    if (GetRequestedRecord().sampleRate > 0.0)
        Reinitialize(false);
    if (keptState)
    {
        if (!keptState->IsEmpty())
            installed->DeSerialize(keptState->GetData());
        keptState.reset();
    }
}

bool CVST3PluginPropertyValue::LoadPlugin(const std::string& path, const FUID& id) { return LoadPlugin(path, id, true); }

bool CVST3PluginPropertyValue::LoadPlugin(const std::string& path, const FUID& id, bool allowed)
{
    std::unique_ptr<CVST3PluginAdapter> adapter = allowed ? LoadVST3Plugin(path.c_str(), id) : nullptr;
    if (adapter && id != classId)
        keptState.reset();
    if (id != classId)
        pluginName.clear();
    SetPlugin(std::move(adapter), path, id);
    return GetPlugin() != nullptr;
}

bool CVST3PluginPropertyValue::ReloadPlugin()
{
    const std::string path = modulePath;
    const FUID id = classId;
    SetPlugin(nullptr, path, id);
    return LoadPlugin(path, id);
}

bool CVST3PluginPropertyValue::LocatePlugin(const std::string& path)
{
    std::unique_ptr<CVST3PluginAdapter> adapter = LoadVST3Plugin(path.c_str(), classId);
    if (!adapter)
        return false;
    // The user pointed at this module: its folder may serve stored paths from now on.
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos)
        VSTHost::AllowVST2Folder(path.substr(0, slash));
    SetPlugin(std::move(adapter), path, classId);
    return true;
}

std::string CVST3PluginPropertyValue::FindMovedModule(const std::string& path, const FUID& id,
                                                      const VSTHost::SearchRoots& roots) const
{
    VSTHost::CMovedModuleCache& cache = VSTHost::CMovedModuleCache::Get();
    const std::string cached = cache.Lookup(path);
    if (!cached.empty() && System::FileExists(cached.c_str()))
        return cached;
    const size_t slash = path.find_last_of('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string found = VSTHost::FindModuleInRoots(roots, fileName);
    if (found.empty())
    {
        CVST3PluginFileChecker checker(fileName, id);
        found = VSTHost::FindModuleInRoots(roots, fileName, &checker);
    }
    if (!found.empty() && found != path)
        cache.Insert(path, found);
    return found;
}

bool CVST3PluginPropertyValue::Serialize(IWriteDataStream& stream) const
{
    const VSTHost::SearchRoots roots = GetSearchRoots();
    SerializeBase(stream);
    stream.WriteString("type", VST3Type);
    stream.WriteString("path", VSTHost::CVSTPluginPropertyValue::StoredPath(modulePath, roots).c_str());
    const std::string idText = classId.ToString();
    stream.WriteString("pluginID", idText.c_str());
    CVST3PluginAdapter* adapter = GetAdapter();
    // An empty kept state is no saved state (see the VST 2 slot).
    const bool kept = keptState != nullptr && !keptState->IsEmpty();
    stream.WriteBool("savedState", adapter != nullptr || kept);
    const std::string key = StateKey(classId);
    bool stateWritten = true;
    if (adapter)
    {
        CStateWriter writer(*adapter);
        stream.WriteObject(key.c_str(), writer);
        stateWritten = writer.written;
    }
    else if (kept)
    {
        stream.WriteObject(key.c_str(), *keptState);
    }
    stream.WriteString("pluginName", GetPluginName().GetCString());
    stream.WriteBool("autoScaleEditor", autoScale);
    return stateWritten;
}

bool CVST3PluginPropertyValue::DeSerialize(const IReadDataStream& stream)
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
    VSTHost::ReadStoredText(stream, "type");

    FUID id = partial ? classId : FUID();
    const std::unique_ptr<char[]> idText = VSTHost::ReadStoredText(stream, "pluginID");
    const bool hasID = idText != nullptr;
    if (hasID && !id.FromString(idText.get()))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "Stored VST3 class id is not 32 digits; ignored");
        valid = false;
    }
    std::string path = modulePath;
    const std::unique_ptr<char[]> pathText = VSTHost::ReadStoredText(stream, "path");
    const bool hasPath = pathText != nullptr;
    const VSTHost::SearchRoots roots = GetSearchRoots();
    if (hasPath)
    {
        if (std::strlen(pathText.get()) > MaxStoredPathLength)
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "Stored VST3 path is too long; ignored");
            valid = false;
        }
        else
        {
            Core::CCharString normalized(pathText.get());
            System::NormalizePath(normalized);
            path = VSTHost::MakeAbsoluteFromRoots(
                std::string(normalized.GetCString()) + "." + Platform::VST3::VST3ModuleExtension, roots);
        }
    }

    bool loaded = false;
    if ((hasPath || hasID) && (path != modulePath || id != classId))
    {
        if (System::IsAbsolutePath(path.c_str()) && !System::FileExists(path.c_str()))
        {
            const std::string found = FindMovedModule(path, id, roots);
            if (!found.empty())
                path = found;
        }
        // Foreign stored paths never load a module: only the VST 3 folders and the user's.
        const bool allowed = VSTHost::IsInsideAllowedFolders(path, roots);
        if (!allowed)
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                         "VST3 module %s lies outside the plug-in folders; not loaded", path.c_str());
        LoadPlugin(path, id, allowed);
        loaded = true;
    }
    if (!loaded && GetPluginObject() && changed && GetRequestedRecord().sampleRate > 0.0)
        ReloadPlugin();

    Serialization::IDeSerialize* target = GetAdapter();
    if (!target)
        target = keptState.get();
    bool hasSavedState = false;
    const bool stateRead = VSTHost::ReadStoredPluginState(stream, target, StateKey(classId), &hasSavedState);
    VSTHost::ReadStoredPluginName(stream, pluginName);

    if (partial)
        return valid;
    return valid && hasPath && hasID && hasSavedState && stateRead;
}

} // namespace Velmo::Audio::VST3Host
