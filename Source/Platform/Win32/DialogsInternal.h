#pragma once

#include <cstddef>
#include <string>

// Helpers shared by the dialog sources of the window layer (internal to Platform/Win32).
namespace Velmo::Win32::Detail
{
// UTF-16 form of `length` bytes of UTF-8; invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(const char* text, size_t length);
} // namespace Velmo::Win32::Detail
