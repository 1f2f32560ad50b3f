/*
 * Loads a VST 2 module, opens its effect and wraps it as a framework plug-in that can be
 * described, resized, saved and restored. LoadVSTPlugin resolves the entry point, checks the
 * effect it returns and passes effect and module to the adapter, which opens the effect before it
 * builds the processor, programs and editor around the same AEffect pointer. Nearly everything
 * else goes through the effect's dispatcher. Serialize and DeSerialize must agree on key names and
 * on the choice between chunk and single parameters, which the effect's flags decide.
 */
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"

#include <cstring>
#include <string>

#include "Platform/VST2/ModuleLoader.h"
#include "Velmo/Audio/PluginHost/VST2/VSTAudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTEditorAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTHostCallback.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPresetFile.h"
#include "Velmo/Audio/PluginHost/VST2/VSTText.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio::VSTHost
{

using namespace Platform::VST2;

namespace
{

constexpr std::size_t NameBufferSize = 256;

std::string AskText(AEffect* effect, VstInt32 opcode, VstInt32 index = 0)
{
    // Zeroed first, so that a plug-in that ignores the opcode yields an empty string rather than
    // stack contents.
    char buffer[NameBufferSize] = {};
    effect->dispatcher(effect, opcode, index, 0, buffer, 0.f);
    return PluginText(buffer, sizeof buffer);
}

// Parameter 12 is stored as "p12". Saved states are looked up by these keys, so changing the form
// would lose their values.
std::string ParamKey(int index) { return "p" + std::to_string(index); }

} // namespace

// ----- programs -----

const char* CVSTPreset::GetName() const
{
    char buffer[96] = {};
    effect->dispatcher(effect, effGetProgramNameIndexed, index, 0, buffer, 0.f);
    // Kept in the member so that the returned pointer outlives this call; the next GetName on the
    // same preset replaces it.
    name = PluginText(buffer, sizeof buffer);
    return name.c_str();
}

bool CVSTPreset::Load()
{
    // The count is read from the effect at each call, so the check follows a plug-in that changes
    // numPrograms.
    if (index < 0 || index >= effect->numPrograms)
        return false;
    effect->dispatcher(effect, effSetProgram, 0, index, nullptr, 0.f);
    return true;
}

// ----- adapter -----

std::string FileTitle(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Only the last extension goes: "/fx/Reverb.1.2.so" gives "Reverb.1.2". A leading dot is kept,
    // so ".so" does not become an empty name.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

int CVSTPluginAdapter::MapCategory(int vstCategory, int flags)
{
    // The flag wins over the reported category, so a synth that calls itself an effect still maps
    // to 1.
    if (flags & effFlagsIsSynth)
        return 1;
    switch (vstCategory)
    {
    case kPlugCategUnknown:
        return 13;
    case kPlugCategEffect:
        return 0;
    case kPlugCategSynth:
        return 1;
    case kPlugCategAnalysis:
        return 3;
    case kPlugCategMastering:
        return 4;
    case kPlugCategRoomFx:
        return 9;
    case kPlugCategGenerator:
        return 12;
    default:
        return 14;
    }
}

CVSTPluginAdapter::CVSTPluginAdapter(AEffect* effect, void* module, const std::string& fileTitle)
    : module(module), effect(effect)
{
    // Set before effOpen because the plug-in may call the host from inside it. The cast to
    // IVSTHostedEffect comes first, since the callback reads the address back as that interface.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(static_cast<IVSTHostedEffect*>(this));
    effect->resvd2 = 0;
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.f);
    processor = std::make_unique<CVSTAudioProcessor>(effect, VSTHostCallback);
    presetFile = std::make_unique<CVSTPresetFile>(effect);
    // GetProductInfo dereferences this pointer, so a placeholder stands in while the plug-in is
    // still being asked for its names below.
    productInfo = std::make_unique<DSP::CFilterProductInfo>(nullptr, nullptr, nullptr, nullptr, nullptr, 13);
    // Only now, as GetVSTProcessor dereferences the processor: a callback during effOpen still
    // sees IsOpen return false.
    open = true;

    std::string name = AskText(effect, effGetEffectName);
    if (name.empty())
        name = fileTitle;
    const std::string vendor = AskText(effect, effGetVendorString);
    const std::string product = AskText(effect, effGetProductString);
    const int category = MapCategory(int(effect->dispatcher(effect, effGetPlugCategory, 0, 0, nullptr, 0.f)),
                                     effect->flags);
    productInfo = std::make_unique<DSP::CFilterProductInfo>(vendor.c_str(), name.c_str(), nullptr, vendor.c_str(),
                                                            product.c_str(), category);
    for (int i = 0; i < effect->numPrograms; ++i)
        programs.items.push_back(std::make_unique<CVSTPreset>(effect, i));
    if (effect->flags & effFlagsHasEditor)
        editor = std::make_unique<CVSTEditorAdapter>(effect);
}

CVSTPluginAdapter::~CVSTPluginAdapter()
{
    // Cleared first, so that host calls made by the plug-in while it closes no longer find an
    // adapter that is being torn down.
    effect->resvd1 = 0;
    open = false;
    editor.reset();
    // effClose runs code of the module, so it must come before FreeModule.
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.f);
    FreeModule(module);
    presetFile.reset();
    programs.items.clear();
    processor.reset();
    productInfo.reset();
}

Plugin::IAudioProcessor* CVSTPluginAdapter::GetAudioProcessor() { return processor.get(); }
DataModel::IFileLoader* CVSTPluginAdapter::GetPresetFileLoader() { return presetFile.get(); }
DataModel::IFileSaver* CVSTPluginAdapter::GetPresetFileSaver() { return presetFile.get(); }

Plugin::IPluginEditor* CVSTPluginAdapter::GetEditor() { return editor.get(); }

void CVSTPluginAdapter::OnSizeWindow(int width, int height)
{
    // An explicit size report makes polling needless. The size is remembered even when there is no
    // editor to pass it to.
    pollSizeOnIdle = false;
    requestedWidth = width;
    requestedHeight = height;
    if (editor)
    {
        editor->StopPolling();
        if (processor && processor->IsProcessingThread())
            editor->RequestSize(width, height);
        else
            editor->SetSize(width, height);
    }
}

void CVSTPluginAdapter::OnSizeWindowSupported()
{
    pollSizeOnIdle = false;
    if (editor)
        editor->StopPolling();
}

bool CVSTPluginAdapter::Serialize(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteInt("version", StateVersion);
    // The write stands left of "&& ok", so it runs even after an earlier one failed; the other
    // order would skip all later keys.
    ok = stream.WriteBool("bypassed", processor->IsBypassed()) && ok;
    ok = stream.WriteInt("uniqueID", effect->uniqueID) && ok;
    if (effect->flags & effFlagsProgramChunks)
    {
        void* chunk = nullptr;
        const VstIntPtr size = effect->dispatcher(effect, effGetChunk, 0, 0, &chunk, 0.f);
        // The chunk memory belongs to the plug-in and is not freed here. A null chunk or a size of
        // zero or less is stored as an empty binary, so the key is still present on loading.
        ok = stream.WriteBinary("chunk", chunk, chunk && size > 0 ? std::uint64_t(size) : 0) && ok;
    }
    else
    {
        const CVSTHostParamsAdapter& params = processor->GetParamsAdapter();
        for (int i = 0; i < params.GetCount(); ++i)
            ok = stream.WriteDouble(ParamKey(i).c_str(), params.Find(i)->GetValue()) && ok;
    }
    ok = stream.WriteInt("programNumber", VstInt32(effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.f))) && ok;
    ok = stream.WriteString("programName", AskText(effect, effGetProgramName).c_str()) && ok;
    return ok;
}

bool CVSTPluginAdapter::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    // A full state without a version counts as version 1, whereas a partial one keeps the version
    // read last.
    std::int32_t version = stateVersion;
    if (stream.ReadInt("version", &version))
        stateVersion = version;
    else if (!partial)
        stateVersion = 1;

    bool bypassed = processor->IsBypassed();
    const bool hasBypassed = stream.ReadBool("bypassed", &bypassed);
    if (hasBypassed)
        processor->SetBypass(bypassed);

    std::int32_t uniqueID = 0;
    const bool hasUniqueID = stream.ReadInt("uniqueID", &uniqueID);
    // Only an ID that is present and different stops the restore. A missing ID lets it go on, but
    // the result is then true only for a partial stream.
    if (hasUniqueID && uniqueID != effect->uniqueID)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "VST state is for plug-in %d, not %d; not applied", int(uniqueID),
                                     int(effect->uniqueID));
        return false;
    }

    const bool chunks = (effect->flags & effFlagsProgramChunks) != 0;
    bool hasChunk = false;
    if (chunks)
    {
        void* bytes = nullptr;
        std::uint64_t size = 0;
        hasChunk = stream.ReadBinary("chunk", &bytes, &size);
        // Takes over the buffer the stream allocated, so it is released on leaving this block,
        // after the plug-in has received it.
        const std::unique_ptr<char[]> chunk(static_cast<char*>(bytes));
        // The index tells the plug-in what the chunk holds: 1 for a single program, as in states
        // before version 2, and 0 for the whole bank, which is what Serialize asks for.
        if (hasChunk && chunk && size >= 1 && size <= std::uint64_t(INT32_MAX))
            effect->dispatcher(effect, effSetChunk, stateVersion < 2 ? 1 : 0, VstIntPtr(size), chunk.get(), 0.f);
    }
    if (stateVersion >= 2)
    {
        std::int32_t program = 0;
        // The program is selected before it is named, because effSetProgramName renames the
        // current one, and before the parameters below are set, because selecting a program may
        // replace their values.
        if (stream.ReadInt("programNumber", &program))
            effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.f);
        char* text = nullptr;
        const bool hasName = stream.ReadString("programName", &text);
        const std::unique_ptr<char[]> name(text);
        if (hasName && name)
        {
            // Program names are at most 24 bytes in the interface; plug-ins copy blindly.
            char buffer[NameBufferSize] = {};
            // At most 23 bytes are copied into the zeroed buffer, so a terminator always follows:
            // a 30-byte name arrives as its first 23 bytes.
            std::strncpy(buffer, name.get(), 23);
            effect->dispatcher(effect, effSetProgramName, 0, 0, buffer, 0.f);
        }
    }
    if (!chunks)
    {
        CVSTHostParamsAdapter& params = processor->GetParamsAdapter();
        for (int i = 0; i < params.GetCount(); ++i)
        {
            double value = 0.0;
            // A parameter without a key is set to 0.0, the default its descriptor reports, and
            // does not affect the result.
            if (!stream.ReadDouble(ParamKey(i).c_str(), &value))
                value = 0.0;
            params.Find(i)->SetValue(value);
        }
    }
    // An empty chunk still counts as present, so a state saved by a plug-in that returned no data
    // loads as complete.
    if (hasBypassed && hasUniqueID && (!chunks || hasChunk))
        return true;
    return partial;
}

// ----- loading -----

std::unique_ptr<CVSTPluginAdapter> LoadVSTPlugin(const char* path, int uniqueID)
{
    // A bare name would make the loader search the system's library folders.
    if (!path || path[0] != '/')
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "VST module path %s is not absolute; refused",
                                     path ? path : "");
        return nullptr;
    }
    void* module = LoadModule(path);
    if (!module)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "VST module %s cannot be loaded: %s",
                                     path ? path : "", LastModuleError().c_str());
        return nullptr;
    }
    VSTPluginMainProc entry = FindEntryPoint(module);
    if (!entry)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "VST module %s has no entry point", path);
        FreeModule(module);
        return nullptr;
    }
    AEffect* effect = CallEntryPoint(entry, uniqueID);
    // The magic number is tested before the function pointers, since without it the memory cannot
    // be taken for an AEffect.
    if (effect && effect->magic == kEffectMagic && effect->dispatcher &&
        (!effect->processReplacing || !effect->setParameter || !effect->getParameter))
    {
        // Only replacing processing is hosted; the effect is closed again.
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.f);
        // The closed effect must not be touched again; null sends it into the failure path below,
        // which frees the module.
        effect = nullptr;
    }
    if (!effect || effect->magic != kEffectMagic || !effect->dispatcher)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "VST module %s created no effect", path);
        FreeModule(module);
        return nullptr;
    }
    // From here the adapter owns effect and module, so this function frees neither on success.
    return std::make_unique<CVSTPluginAdapter>(effect, module, FileTitle(path));
}

bool CheckVSTPluginID(const char* path, int uniqueID)
{
    std::unique_ptr<CVSTPluginAdapter> adapter = LoadVSTPlugin(path, uniqueID);
    // The ID passed in matters only to shells and other plug-ins may ignore it, so the one the
    // effect reports is compared. The adapter closes the effect and frees the module on return.
    return adapter && adapter->GetEffect()->uniqueID == uniqueID;
}

} // namespace Velmo::Audio::VSTHost
