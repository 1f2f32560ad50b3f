#pragma once

// Texts that hosted VST 2 plug-ins hand over: fixed-size buffers that may lack their NUL
// and may be in the plug-in's 8-bit code page.

#include <cstddef>
#include <string>

namespace Velmo::Audio::VSTHost
{

// The text of a plug-in buffer of `size` bytes, read up to its first NUL or its end.
std::string TextFromBuffer(const char* buffer, std::size_t size);
// `text` when it is valid UTF-8; otherwise read as Latin-1 (the 8-bit code page that stands
// for the system's ANSI page here) and converted, which always gives valid UTF-8.
std::string MakeValidUTF8(const std::string& text);
// Both steps.
inline std::string PluginText(const char* buffer, std::size_t size)
{
    return MakeValidUTF8(TextFromBuffer(buffer, size));
}

} // namespace Velmo::Audio::VSTHost
