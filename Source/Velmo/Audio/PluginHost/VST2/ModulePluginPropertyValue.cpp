/*
 * Keeps a module-based plug-in slot alive through loading, saving and reloading, even while the
 * module cannot be loaded. The state lives either in the installed plug-in or in `keptState`:
 * KeepState moves it out before a plug-in goes, and InstallPlugin hands it to the next one.
 * DeSerialize first settles module and key, lets the format load them, and only then decides who
 * receives the stored state. Serialize writes from whichever holder exists.
 */
#include "Velmo/Audio/PluginHost/VST2/ModulePluginPropertyValue.h"

#include <cstring>

#include "Velmo/Audio/PluginHost/AudioPluginWrapper.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTStoredSlot.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"
#include "Velmo/System/Files.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::Audio::PluginHost
{

using Serialization::IReadDataStream;
using Serialization::IWriteDataStream;

namespace
{

// Longest stored path DeSerialize accepts, in bytes, measured before the folder and the extension
// are added.
constexpr std::size_t MaxStoredPathLength = 4096;

// Writes the plug-in's state and remembers whether it succeeded (the stream may not pass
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
    // Mutable because Serialize is const; it holds the result of the last write and stays false if
    // the stream never called the object.
    mutable bool written = false;

private:
    const Serialization::ISerialize& source;
};

} // namespace

// The three texts are kept as pointers, not copied, so they must outlive this value and its
// copies, as string literals do.
CModulePluginPropertyValue::CModulePluginPropertyValue(const char* format, const char* type, const char* extension)
    : format(format), type(type), extension(extension)
{
}

CModulePluginPropertyValue::CModulePluginPropertyValue(const CModulePluginPropertyValue& other)
    : CAudioPluginPropertyValue(other), modulePath(other.modulePath), pluginName(other.pluginName),
      keptState(other.keptState ? other.keptState->CloneState() : nullptr), autoScale(other.autoScale),
      format(other.format), type(other.type), extension(other.extension)
{
}

CModulePluginPropertyValue::~CModulePluginPropertyValue() = default;

Plugin::IAudioPlugin* CModulePluginPropertyValue::GetInstalledPlugin() const
{
    // With oversampling the plug-in sits inside the hosted plug-in wrapper.
    Plugin::IAudioPlugin* instance = GetPluginObject();
    if (auto* wrapper = dynamic_cast<CAudioPluginWrapper*>(instance))
        instance = wrapper->GetInnerPlugin();
    return instance;
}

Core::CCharString CModulePluginPropertyValue::GetPluginName() const
{
    if (Plugin::IAudioPlugin* plugin = GetPluginObject())
        return Core::CCharString(plugin->GetProductInfo().GetName());
    if (!pluginName.empty())
        return Core::CCharString(pluginName.c_str());
    return Core::CCharString(VSTHost::FileTitle(modulePath).c_str());
}

const void* CModulePluginPropertyValue::GetInterface(const char* interfaceId) const
{
    // The cast to the interface comes before the conversion to void*: the caller casts back to
    // IPluginEditorScaling, whose part of the object may lie at another address than `this`.
    if (interfaceId && std::strcmp(interfaceId, IPluginEditorScaling::InterfaceId) == 0)
        return static_cast<const IPluginEditorScaling*>(this);
    // Qualified, as the base's own lookup is: a derived lookup falls back on this one.
    return CAudioPluginPropertyValue::GetInterface(interfaceId);
}

void* CModulePluginPropertyValue::GetInterface(const char* interfaceId)
{
    // The qualified call skips virtual dispatch; otherwise a derived override that falls back on
    // this method could be entered again.
    return const_cast<void*>(static_cast<const CModulePluginPropertyValue*>(this)->CModulePluginPropertyValue::GetInterface(interfaceId));
}

void CModulePluginPropertyValue::SetAutoScale(bool value)
{
    if (value == autoScale)
        return;
    // Set before the reload, so that the new plug-in is loaded under the new switch.
    autoScale = value;
    ReloadPlugin();
}

void CModulePluginPropertyValue::AllowFolderOf(const std::string& path)
{
    // A path without a slash names no folder and allows nothing; "/plugins/a/b.x" allows
    // "/plugins/a".
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos)
        VSTHost::AllowVST2Folder(path.substr(0, slash));
}

void CModulePluginPropertyValue::KeepState(Plugin::IAudioPlugin* current)
{
    // Afterwards a kept state object exists in every case, if only an empty one, and DeSerialize
    // can use it as its target when no plug-in gets installed.
    if (!keptState)
        keptState = NewStateData();
    if (!current)
        return;
    std::unique_ptr<CPluginStateData> written = NewStateData();
    if (current->Serialize(written->GetData()))
        keptState = std::move(written);
    else
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "%s plug-in %s did not write its state; the previous one is kept", format,
                                     modulePath.c_str());
}

void CModulePluginPropertyValue::DropPlugin(const std::string& path)
{
    // The kept state is left alone, so a slot without its plug-in can still write that state back.
    modulePath = path;
    CAudioPluginPropertyValue::SetPlugin(nullptr);
}

void CModulePluginPropertyValue::InstallPlugin(Plugin::IAudioPlugin* plugin, const std::string& path)
{
    modulePath = path;
    pluginName = plugin->GetProductInfo().GetName();
    CAudioPluginPropertyValue::SetPlugin(plugin);
    // The set-up comes before the state is handed over. Without a positive requested sample rate
    // there is nothing to set up with yet.
    if (GetRequestedRecord().sampleRate > 0.0)
        Reinitialize(false);
    if (keptState)
    {
        if (!keptState->IsEmpty())
            plugin->DeSerialize(keptState->GetData());
        keptState.reset();
    }
}

bool CModulePluginPropertyValue::Serialize(IWriteDataStream& stream) const
{
    const std::string stored = VSTHost::StoredModulePath(modulePath, GetRoots());
    SerializeBase(stream);
    stream.WriteString("type", type);
    stream.WriteString("path", stored.c_str());
    WriteKey(stream);
    Plugin::IAudioPlugin* plugin = GetInstalledPlugin();
    // An empty kept state (a module missing since a state without one) is no saved state:
    // claimed, its empty record would fail the next read and cost the slot.
    const bool kept = keptState != nullptr && !keptState->IsEmpty();
    // Written ahead of the state itself, so it tells that a record follows, not that the plug-in
    // managed to write it; the return value tells that.
    stream.WriteBool("savedState", plugin != nullptr || kept);
    const std::string key = StateKeyOfCurrent();
    bool stateWritten = true;
    if (plugin)
    {
        CStateWriter writer(*plugin);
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

bool CModulePluginPropertyValue::DeSerialize(const IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    bool valid = true;
    bool changed = DeSerializeBase(stream, &valid);

    // A key missing from a partial read leaves the current value, while a full read falls back on
    // false.
    bool scale = partial ? autoScale : false;
    stream.ReadBool("autoScaleEditor", &scale);
    if (scale != autoScale)
    {
        autoScale = scale;
        changed = true;
    }
    VSTHost::ReadStoredText(stream, "type");

    const bool hasKey = ReadKey(stream, &valid);
    // Starts from the current module, so a record that carries only a key picks another plug-in
    // within the same file.
    std::string path = modulePath;
    const std::unique_ptr<char[]> pathText = VSTHost::ReadStoredText(stream, "path");
    const bool hasPath = pathText != nullptr;
    const VSTHost::SearchRoots roots = GetRoots();
    if (hasPath)
    {
        if (std::strlen(pathText.get()) > MaxStoredPathLength)
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "Stored %s path is too long; ignored",
                                         format);
            valid = false;
        }
        else
        {
            // The stored text has no extension: "Synths/Lead" with the extension "x" becomes
            // "Synths/Lead.x" and is then made absolute against the roots.
            Core::CCharString normalized(pathText.get());
            System::NormalizePath(normalized);
            path = VSTHost::MakeAbsoluteFromRoots(std::string(normalized.GetCString()) + "." + extension, roots);
        }
    }

    // An unchanged module and key skip the load, so the running plug-in stays and just receives
    // the stored state.
    if ((hasPath || hasKey) && (path != modulePath || PendingKeyDiffers()))
    {
        // The search runs only for an absolute path with no file behind it. If it finds nothing,
        // the stored path is kept, and the slot goes on naming its module.
        if (System::IsAbsolutePath(path.c_str()) && !System::FileExists(path.c_str()))
        {
            const std::string found = FindMovedModule(path, roots);
            if (!found.empty())
                path = found;
        }
        // Foreign stored paths never load a module: only the folders and the user's.
        const bool allowed = VSTHost::IsInsideAllowedFolders(path, roots);
        // The check covers the final path, so a module found by the search has to lie inside the
        // folders as well.
        if (!allowed)
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                         "%s module %s lies outside the plug-in folders; not loaded", format,
                                         path.c_str());
        LoadPending(path, allowed);
    }
    else if (GetPluginObject() && changed && GetRequestedRecord().sampleRate > 0.0)
    {
        // Same module, but the base's settings or the scale switch changed: the plug-in has to be
        // made again to take them up.
        ReloadPlugin();
    }

    // Looked up only now, since the load above may have replaced or dropped the plug-in. Without
    // one the kept state takes the record.
    Serialization::IDeSerialize* target = GetInstalledPlugin();
    if (!target)
        target = keptState.get();
    bool hasSavedState = false;
    bool stateRead = true;
    // Still differing after the load means that the module did not provide the plug-in the record
    // names.
    if (target && hasKey && PendingKeyDiffers())
    {
        // The module holds another plug-in than the record names: the slot keeps the module
        // and that plug-in; the record, written for the other one, is not applied.
        bool savedState = false;
        // Only the presence of the entry counts here, not its value; `stateRead` stays true, so
        // the mismatch alone does not fail the read.
        hasSavedState = stream.ReadBool("savedState", &savedState) || partial;
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "%s module %s holds another plug-in than the stored slot names; the stored "
                                     "plug-in record was not applied",
                                     format, modulePath.c_str());
    }
    else
        stateRead = VSTHost::ReadStoredPluginState(stream, target, StateKeyOfCurrent(), &hasSavedState);
    if (!stateRead && GetInstalledPlugin())
    {
        // A plug-in that refuses its own stored state (some refuse even an empty one they
        // wrote) keeps its slot: reported as a failed read, the slot would be dropped.
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "%s plug-in %s did not take its stored state; the slot keeps the plug-in", format,
                                     modulePath.c_str());
        stateRead = true;
    }
    VSTHost::ReadStoredPluginName(stream, pluginName);

    // A partial read may leave out any entry, so only malformed ones make it fail; a full read
    // also needs the path, the key where the format requires it, and the state entry.
    if (partial)
        return valid;
    return valid && hasPath && (hasKey || !KeyRequired()) && hasSavedState && stateRead;
}

} // namespace Velmo::Audio::PluginHost
