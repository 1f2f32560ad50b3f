#pragma once

// VST 3 modules on this platform: a ".vst3" file that is itself a shared library, or a
// ".vst3" bundle folder holding Contents/x86_64-linux/<Name>.so. Loading goes through the
// module layer's load-count table; a module's own start ("InitDll", or "ModuleEntry" when it
// has no "InitDll") runs only when this load is the process's first, and its stop ("ExitDll",
// or "ModuleExit") only when the load being released is the last. Thread-safe.

#include <string>

#include "Platform/VST2/ModuleLoader.h"
#include "Platform/VST3/VST3Interface.h"

namespace Velmo::Platform::VST3
{

using ModuleHandle = VST2::ModuleHandle;

// The shared library to load for `path`: the bundle's binary for a bundle folder, else
// `path` itself.
std::string ResolveVST3Binary(const std::string& path);
// Loads the module and starts it when this is its first load; null when it cannot be loaded
// or its start returned false (the load is undone then). The reason goes to the log.
ModuleHandle LoadVST3Module(const char* path);
// Stops the module when this is its last load, then frees the load. Null is ignored.
void FreeVST3Module(ModuleHandle module);
// The module's factory (a new reference), or null without "GetPluginFactory" or factory.
Steinberg::IPluginFactory* GetVST3Factory(ModuleHandle module);

// The folders searched for VST 3 modules: the setting below, else ~/.vst3, /usr/lib/vst3 and
// /usr/local/lib/vst3 (existing ones, ';'-separated, in that order).
std::string GetVST3Folders();
// Replaces the folders (';'-separated); null restores the defaults. Tests use it.
void SetVST3Folders(const char* folders);

// The window type asked of plug-in views ("X11EmbedWindowID" by default).
std::string GetVST3EditorPlatformType();

constexpr char VST3ModuleExtension[] = "vst3";

} // namespace Velmo::Platform::VST3
