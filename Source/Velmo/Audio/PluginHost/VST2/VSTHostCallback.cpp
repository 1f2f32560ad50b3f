/*
 * Answers the requests that effects send to their host, and runs their entry points. The callback
 * finds the adapter through the effect's resvd1 field and passes most requests to its processor or
 * one of its parameters; before the effect is open they get fixed answers or do nothing.
 * CallEntryPoint publishes the shell ID that the same callback returns while the entry point runs.
 */
#include "Velmo/Audio/PluginHost/VST2/VSTHostCallback.h"

#include <atomic>
#include <cstring>

#include "Platform/VST2/ModuleLoader.h"
#include "Platform/VST2/NewLibrariesKept.h"
#include "Velmo/Audio/PluginHost/VST2/VSTAudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTHostedEffect.h"

namespace Velmo::Audio::VSTHost
{

using namespace Platform::VST2;

namespace
{

std::atomic<VstInt32> currentShellID{0};

// The adapter of a request when it is open; null before effOpen returned and after close.
IVSTHostedEffect* OpenAdapter(AEffect* effect)
{
    if (!effect || effect->resvd1 == 0)
        return nullptr;
    // The field must hold the address of the IVSTHostedEffect base itself: the cast from an
    // integer adjusts nothing for a derived class.
    auto* adapter = reinterpret_cast<IVSTHostedEffect*>(effect->resvd1);
    return adapter->IsOpen() ? adapter : nullptr;
}

CVSTHostParamAdapter* ParamOf(IVSTHostedEffect* adapter, VstInt32 index)
{
    // Find checks the range, so an index straight from the effect may be passed on; a bad one
    // gives null and the notification is dropped.
    return adapter ? adapter->GetVSTProcessor().GetParamsAdapter().Find(index) : nullptr;
}

void CopyHostText(void* ptr, const char* text)
{
    char* out = static_cast<char*>(ptr);
    // strncpy fills the rest with zeros, so exactly 64 bytes are written whatever the length of
    // the text, and the effect's buffer must hold that many.
    std::strncpy(out, text, 63);
    out[63] = 0;
}

VstIntPtr CanDo(IVSTHostedEffect* adapter, const char* text)
{
    static const char* const answered[] = {"sendVstEvents",    "sendVstMidiEvent", "receiveVstMidiEvent",
                                           "receiveVstEvents", "shellCategory",    "sendVstTimeInfo"};
    // Asking about "sizeWindow" also tells an open adapter that the effect means to size its
    // window, so this question has a side effect the other answers lack. The reply is 1 even
    // without an adapter.
    if (std::strcmp(text, "sizeWindow") == 0)
    {
        if (adapter)
            adapter->OnSizeWindowSupported();
        return 1;
    }
    for (const char* known : answered)
        if (std::strcmp(text, known) == 0)
            return 1;
    return 0;
}

} // namespace

std::recursive_mutex& GetEntryLock()
{
    // Never destroyed: modules may still be unloaded during process exit.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

VstInt32 GetCurrentShellPluginID() { return currentShellID.load(); }

AEffect* CallEntryPoint(VSTPluginMainProc entry, VstInt32 shellID)
{
    if (!entry)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(GetEntryLock());
    // The previous ID is put back afterwards because entry calls can nest on one thread. If an
    // entry called with ID 5 leads to another called with ID 0, the inner one reads 0 and the
    // outer one reads 5 again once it returns.
    const VstInt32 previous = currentShellID.exchange(shellID);
    AEffect* effect = nullptr;
    {
        // A plug-in may load its shared core here.
        CNewLibrariesKept kept;
        effect = entry(VSTHostCallback);
    }
    currentShellID = previous;
    return effect;
}

VSTPluginMainProc FindEntryPoint(void* module)
{
    void* symbol = GetModuleSymbol(module, "VSTPluginMain");
    if (!symbol)
        symbol = GetModuleSymbol(module, "main");
    return reinterpret_cast<VSTPluginMainProc>(symbol);
}

VstIntPtr VSTHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Null while an entry point is still running, so each case that uses the adapter needs an
    // answer without one.
    IVSTHostedEffect* adapter = OpenAdapter(effect);
    switch (opcode)
    {
    case audioMasterAutomate:
        // Only the fact of a change is passed on; the value in opt is not used.
        if (CVSTHostParamAdapter* param = ParamOf(adapter, index))
            param->NotifyValueChanged();
        return 0;
    case audioMasterVersion:
        return HostVSTVersion;
    case audioMasterCurrentId:
        return GetCurrentShellPluginID();
    case audioMasterGetTime:
        return adapter ? reinterpret_cast<VstIntPtr>(adapter->GetVSTProcessor().RequestTimeInfo()) : 0;
    case audioMasterProcessEvents:
        return adapter ? adapter->GetVSTProcessor().ReceivePluginEvents(static_cast<const VstEvents*>(ptr)) : 0;
    case audioMasterIOChanged:
        return adapter ? adapter->GetVSTProcessor().OnIOChanged() : 0;
    case audioMasterSizeWindow:
        // The width travels in index and the height in value.
        if (adapter)
            adapter->OnSizeWindow(index, int(value));
        return 1;
    case audioMasterGetSampleRate:
        return adapter ? VstIntPtr(float(adapter->GetVSTProcessor().GetSampleRate())) : 44100;
    case audioMasterGetBlockSize:
        // 512 applies only before the effect is open; an open one whose block size is still
        // unknown gets 1024 from GetBlockSize.
        if (!adapter)
            return 512;
        return std::max(0, adapter->GetVSTProcessor().GetBlockSize());
    case audioMasterGetCurrentProcessLevel:
        return adapter ? adapter->GetVSTProcessor().GetProcessLevel() : 0;
    case audioMasterGetVendorString:
        if (ptr)
            CopyHostText(ptr, HostVendorName);
        return 0;
    case audioMasterGetProductString:
        if (ptr)
            CopyHostText(ptr, HostProductName);
        return 0;
    case audioMasterGetVendorVersion:
        return HostVendorVersion;
    case audioMasterCanDo:
        return ptr ? CanDo(adapter, static_cast<const char*>(ptr)) : 0;
    case audioMasterGetLanguage:
        return 1;
    case audioMasterBeginEdit:
        if (CVSTHostParamAdapter* param = ParamOf(adapter, index))
            param->NotifyBeginEdit();
        return 0;
    case audioMasterEndEdit:
        if (CVSTHostParamAdapter* param = ParamOf(adapter, index))
            param->NotifyEndEdit();
        return 0;
    default:
        return 0;
    }
}

} // namespace Velmo::Audio::VSTHost
