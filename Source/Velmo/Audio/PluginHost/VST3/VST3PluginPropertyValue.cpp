#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyValue.h"

#include <cstring>

#include "Platform/VST3/VST3Module.h"
#include "Velmo/Audio/PluginHost/AudioPluginWrapper.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST2/VSTStoredSlot.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Runtime/ObjectFactory.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"
#include "Velmo/System/Files.h"
#include "Velmo/Core/Paths.h"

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

CVST3PluginPropertyValue::CVST3PluginPropertyValue()
    : CModulePluginPropertyValue("VST3", VST3Type, Platform::VST3::VST3ModuleExtension)
{
}

CVST3PluginPropertyValue::CVST3PluginPropertyValue(const CVST3PluginPropertyValue& other)
    : CModulePluginPropertyValue(other), classId(other.classId), pendingId(other.pendingId)
{
}

CVST3PluginPropertyValue::~CVST3PluginPropertyValue() = default;

CVST3PluginAdapter* CVST3PluginPropertyValue::GetAdapter() const
{
    return dynamic_cast<CVST3PluginAdapter*>(GetInstalledPlugin());
}

bool CVST3PluginPropertyValue::IsEqual(const IDynamicPropertyValue& other) const
{
    if (!CAudioPluginPropertyValue::IsEqual(other))
        return false;
    const auto* same = static_cast<const CVST3PluginPropertyValue*>(other.GetInterface(ClassId));
    return same && same->classId == classId && SameModuleAs(*same);
}

const void* CVST3PluginPropertyValue::GetInterface(const char* interfaceId) const
{
    if (Runtime::Detail::SameId(interfaceId, ClassId))
        return this;
    return CModulePluginPropertyValue::GetInterface(interfaceId);
}

void* CVST3PluginPropertyValue::GetInterface(const char* interfaceId)
{
    return const_cast<void*>(static_cast<const CVST3PluginPropertyValue*>(this)->GetInterface(interfaceId));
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
        KeepState(id == classId ? GetAdapter() : nullptr);
    classId = id;
    DropPlugin(path);
    if (adapter)
        InstallPlugin(adapter.release(), path);
}

bool CVST3PluginPropertyValue::LoadPlugin(const std::string& path, const FUID& id) { return LoadPlugin(path, id, true); }

bool CVST3PluginPropertyValue::LoadPlugin(const std::string& path, const FUID& id, bool allowed)
{
    std::unique_ptr<CVST3PluginAdapter> adapter = allowed ? LoadVST3Plugin(path.c_str(), id) : nullptr;
    if (adapter && id != classId)
        DropKeptState();
    if (id != classId)
        ForgetPluginName();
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
    AllowFolderOf(path);
    SetPlugin(std::move(adapter), path, classId);
    return true;
}

std::string CVST3PluginPropertyValue::FindMovedModule(const std::string& path,
                                                      const VSTHost::SearchRoots& roots) const
{
    const FUID& id = pendingId;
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

void CVST3PluginPropertyValue::WriteKey(IWriteDataStream& stream) const
{
    stream.WriteString("pluginID", classId.ToString().c_str());
}

bool CVST3PluginPropertyValue::ReadKey(const IReadDataStream& stream, bool* valid)
{
    pendingId = stream.IsPartial() ? classId : FUID();
    const std::unique_ptr<char[]> idText = VSTHost::ReadStoredText(stream, "pluginID");
    if (!idText)
        return false;
    if (!pendingId.FromString(idText.get()))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "Stored VST3 class id is not 32 digits; ignored");
        *valid = false;
    }
    return true;
}

} // namespace Velmo::Audio::VST3Host
