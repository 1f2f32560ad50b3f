#pragma once

// The parts of a stored plug-in slot that the module-based values (VST 2 and VST 3) read and
// write alike: the stored form of a module path, a text of the stream, the saved state and
// the plug-in's name. Free of the values themselves, so the shared base and each value use
// them without including one another.

#include <memory>
#include <string>

#include "Velmo/Audio/PluginHost/VST2/VSTPluginSearch.h"

namespace Velmo::Serialization
{
class IDeSerialize;
class IReadDataStream;
} // namespace Velmo::Serialization

namespace Velmo::Audio::VSTHost
{

// The form a module path is stored in: relative to the roots, no extension, '/'.
std::string StoredModulePath(const std::string& path, const SearchRoots& roots);
// A text of the stream, owned (the stream hands out array-new copies); null when absent.
std::unique_ptr<char[]> ReadStoredText(const Serialization::IReadDataStream& stream, const char* name);
// The "savedState" flag and, when set, the state object (under `stateKey`, else "plugin")
// into `target` (skipped when null). `hasSavedState` tells whether the flag was there; the
// result is false when the state object could not be read.
bool ReadStoredPluginState(const Serialization::IReadDataStream& stream, Serialization::IDeSerialize* target,
                           const std::string& stateKey, bool* hasSavedState);
// The stored "pluginName"; absent, it is cleared unless the stream is partial.
void ReadStoredPluginName(const Serialization::IReadDataStream& stream, std::string& pluginName);

} // namespace Velmo::Audio::VSTHost
