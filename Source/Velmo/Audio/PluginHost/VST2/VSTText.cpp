/*
 * Turns raw plug-in text buffers into bounded strings of valid UTF-8.
 */
#include "Velmo/Audio/PluginHost/VST2/VSTText.h"

#include <cstring>

#include <utf8.h>

namespace Velmo::Audio::VSTHost
{

std::string TextFromBuffer(const char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return std::string();
    const void* end = std::memchr(buffer, 0, size);
    return std::string(buffer, end ? static_cast<const char*>(end) - buffer : size);
}

std::string MakeValidUTF8(const std::string& text)
{
    if (utf8::is_valid(text.begin(), text.end()))
        return text;
    std::string converted;
    // A Latin-1 byte needs at most two in UTF-8: E9 becomes C3 A9.
    converted.reserve(text.size() * 2);
    // Unsigned, as a negative char would convert to a huge code point.
    for (unsigned char c : text)
        utf8::append(char32_t(c), std::back_inserter(converted));
    return converted;
}

} // namespace Velmo::Audio::VSTHost
