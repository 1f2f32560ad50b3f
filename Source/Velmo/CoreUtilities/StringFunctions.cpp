/*
 * Measures, searches, copies and parses NUL-terminated texts. The searches rest on StringLength,
 * whose 0 for null lets their one start check reject a null text as well. Offsets and lengths
 * count bytes, so one UTF-8 character can take several.
 */
#include "Velmo/CoreUtilities/StringFunctions.h"

#include "Velmo/Core/CLocale.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace Velmo::CoreUtilities
{

int StringLength(const char* text)
{
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

bool IsEmptyString(const char* text)
{
    return text == nullptr || text[0] == '\0';
}

int FindString(const char* text, const char* pattern, int start)
{
    if (start >= StringLength(text) || pattern == nullptr)
        return -1;
    const char* found = std::strstr(text + start, pattern);
    return found ? static_cast<int>(found - text) : -1;
}

int FindFirstOf(const char* text, const char* characters, int start)
{
    if (start >= StringLength(text))
        return -1;
    // With none of the characters ahead, strcspn runs to the NUL and the result is the text's
    // length, not -1.
    return start + static_cast<int>(std::strcspn(text + start, characters ? characters : ""));
}

int CountOccurrences(const char* text, const char* pattern)
{
    if (text == nullptr || IsEmptyString(pattern))
        return 0;
    const size_t patternLength = std::strlen(pattern);
    int count = 0;
    // Resuming behind the whole match keeps matches apart: "aa" counts once in "aaa". An empty
    // pattern would match at the same place forever, hence the check above.
    for (const char* p = std::strstr(text, pattern); p; p = std::strstr(p + patternLength, pattern))
        ++count;
    return count;
}

char* DuplicateString(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

int ParseDouble(const char* text, double& out)
{
    if (text == nullptr)
        return 0;
    char* end = nullptr;
    out = strtod_l(text, &end, GetCLocale());
    // Leading white space counts as consumed: " 42" returns 3. Without a number, end stays at text
    // and the result is 0.
    return static_cast<int>(end - text);
}

int ParseInt(const char* text, int& out, int base)
{
    if (text == nullptr)
        return 0;
    char* end = nullptr;
    const long value = strtol_l(text, &end, base, GetCLocale());
    // long is wider than int here: clamp as a 32-bit long conversion would.
    out = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    return static_cast<int>(end - text);
}

void CopyWholeCharacters(const char* text, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    size_t length = text ? std::strlen(text) : 0;
    if (length > size_t(size - 1))
    {
        // With size 3, "a" followed by the bytes C3 A9 is first cut at 2; text[2] is A9, so length
        // drops to 1 and only "a" is copied.
        length = size_t(size - 1);
        // text[length] is the first byte left out: while it continues a sequence, the
        // sequence's start goes too.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    if (length > 0)
        std::memcpy(buffer, text, length);
    buffer[length] = 0;
}

} // namespace Velmo::CoreUtilities
