#pragma once

// The host side of the VST 2 interface: the one callback handed to every effect, the
// process-wide entry lock and the shell plug-in ID that a shell's entry point asks for.
//
// Threads: the callback runs on whatever thread the plug-in calls it from and takes no lock;
// the objects it reaches guard themselves. The entry lock is recursive, since plug-ins may
// call back into the host (and so into code that loads further modules) from their entry.

#include <mutex>

#include "Platform/VST2/VST2Interface.h"

namespace Velmo::Audio::VSTHost
{

using Platform::VST2::AEffect;
using Platform::VST2::VstInt32;
using Platform::VST2::VstIntPtr;

constexpr char HostVendorName[] = "Ostrand Audio";
constexpr char HostProductName[] = "Ostrand's VST Host";
constexpr VstIntPtr HostVendorVersion = 1000;
constexpr VstIntPtr HostVSTVersion = 2400;

VstIntPtr VSTHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

// Serializes every call of a VST 2 entry point in the process.
std::recursive_mutex& GetEntryLock();
// The ID a shell's entry point should create; 0 outside CallEntryPoint.
VstInt32 GetCurrentShellPluginID();
// Calls `entry` with the host callback under the entry lock, with the current shell ID set
// to `shellID` for the duration of the call.
AEffect* CallEntryPoint(Platform::VST2::VSTPluginMainProc entry, VstInt32 shellID);
// The entry point of a loaded module: "VSTPluginMain", else "main"; null without either.
Platform::VST2::VSTPluginMainProc FindEntryPoint(void* module);

} // namespace Velmo::Audio::VSTHost
