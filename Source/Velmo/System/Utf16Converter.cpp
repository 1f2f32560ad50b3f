/*
 * Converts text in two passes: the first measures the output, the second writes it into a buffer
 * that is replaced only when too small. Each direction has its own buffer and capacity, so
 * converting one way leaves the other result intact. Malformed input is repaired before measuring
 * in ToUtf16, and while reading in ToUtf8.
 */
#include "Velmo/System/Utf16Converter.h"

#include <utf8.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

namespace Velmo::System
{

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Reads one code point of UTF-16 at `p`, advancing it; a lone surrogate
// reads as U+FFFD.
uint32_t NextCodePoint(const char16_t*& p)
{
    const uint32_t unit = *p++;
    if (unit >= 0xD800 && unit <= 0xDBFF)
    {
        // After a high surrogate at the end of the text this reads the terminating zero, which is
        // left unconsumed so the caller's loop stops there.
        const uint32_t low = *p;
        if (low >= 0xDC00 && low <= 0xDFFF)
        {
            ++p;
            // 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        return kReplacement;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF)
        return kReplacement;
    return unit;
}

int Utf8Length(uint32_t cp)
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

} // namespace

CUtf16Converter::~CUtf16Converter()
{
    delete[] wideBuffer;
    delete[] utf8Buffer;
}

char16_t* CUtf16Converter::ToUtf16(const char* text)
{
    if (text == nullptr)
        return nullptr;

    const char* begin = text;
    const char* end = text + std::strlen(text);
    std::string repaired;
    if (!utf8::is_valid(begin, end))
    {
        utf8::replace_invalid(begin, end, std::back_inserter(repaired), kReplacement);
        begin = repaired.data();
        end = begin + repaired.size();
    }

    // The text is valid UTF-8 from here on, so the unchecked walkers are safe.
    int units = 0;
    for (const char* p = begin; p != end;)
        units += utf8::unchecked::next(p) > 0xFFFF ? 2 : 1;

    // The extra unit holds the terminator, so even an empty text gets a buffer.
    if (wideCapacity < units + 1)
    {
        delete[] wideBuffer;
        wideBuffer = new char16_t[units + 1];
        wideCapacity = units + 1;
    }
    char16_t* last = utf8::unchecked::utf8to16(begin, end, wideBuffer);
    *last = 0;
    return wideBuffer;
}

char* CUtf16Converter::ToUtf8(const char16_t* text)
{
    if (text == nullptr)
        return nullptr;

    int bytes = 0;
    // Both passes read through NextCodePoint, so a replaced surrogate counts the same three bytes
    // it later takes.
    for (const char16_t* p = text; *p;)
        bytes += Utf8Length(NextCodePoint(p));

    if (utf8Capacity < bytes + 1)
    {
        delete[] utf8Buffer;
        utf8Buffer = new char[bytes + 1];
        utf8Capacity = bytes + 1;
    }
    char* out = utf8Buffer;
    for (const char16_t* p = text; *p;)
        out = utf8::unchecked::append(NextCodePoint(p), out);
    *out = '\0';
    return utf8Buffer;
}

} // namespace Velmo::System
