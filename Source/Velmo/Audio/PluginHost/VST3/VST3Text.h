#pragma once

// Texts that hosted VST 3 plug-ins hand over in fixed UTF-16 buffers (String128), which may
// lack their terminator, and texts the host hands to them.

#include <cstddef>
#include <string>

#include "Platform/VST3/VST3Interface.h"

namespace Velmo::Audio::VST3Host
{

// UTF-8 of a UTF-16 buffer of `size` units, read up to its first 0 or its end.
std::string TextFromUtf16(const Steinberg::TChar* text, std::size_t size = 128);
// UTF-16 of a UTF-8 text.
std::u16string TextToUtf16(const char* text);
// The text of an 8-bit plug-in buffer of `size` bytes, made valid UTF-8.
std::string TextFromBuffer8(const char* buffer, std::size_t size);

} // namespace Velmo::Audio::VST3Host
