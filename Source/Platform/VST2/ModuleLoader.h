#pragma once

// Loading of plug-in modules (shared libraries) with our own per-path load-count table, in
// place of the system's module calls. Every successful LoadModule is paired with one
// FreeModule; the table counts the references the process holds through this layer, so that
// a host can tell when a module is about to be unloaded for good. Thread-safe.

#include <string>

namespace Velmo::Platform::VST2
{

using ModuleHandle = void*;

// Loads the module at `path`; null when it cannot be loaded (the reason goes to the log
// through LastModuleError). With `newlyLoaded`, the flag tells whether the module was not
// held by this layer before the call.
ModuleHandle LoadModule(const char* path, bool* newlyLoaded = nullptr);
// Drops one reference; the module is unloaded when the last one goes. Null is ignored.
void FreeModule(ModuleHandle module);
// The references held through this layer; 0 for null or an unknown handle.
unsigned GetModuleLoadCount(ModuleHandle module);
// The exported symbol, or null.
void* GetModuleSymbol(ModuleHandle module, const char* name);
// The path a module was loaded from, "" for an unknown handle.
std::string GetModulePath(ModuleHandle module);
// The text of the last loader error of the calling thread ("" when none).
std::string LastModuleError();

// The folders searched for VST 2 modules when no preference names any: the setting below,
// else ~/.vst, /usr/lib/vst and /usr/local/lib/vst (existing ones, in that order).
std::string GetDefaultVST2Folders();
// Replaces the default folders (';'-separated); null restores the built-in ones. Tests use
// it so that they never search the real folders.
void SetDefaultVST2Folders(const char* folders);

// Extension of VST 2 modules on this platform, without the dot.
constexpr char VST2ModuleExtension[] = "so";

} // namespace Velmo::Platform::VST2
