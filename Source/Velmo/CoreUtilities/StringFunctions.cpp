#include "Velmo/CoreUtilities/StringFunctions.h"

#include "Velmo/CoreUtilities/CLocale.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctype.h>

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

bool StringsEqual(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

int CommonPrefixLength(const char* first, const char* second)
{
    if (first == nullptr || second == nullptr)
        return 0;
    int i = 0;
    while (first[i] != '\0' && first[i] == second[i])
        ++i;
    return i;
}

int FindString(const char* text, const char* pattern, int start)
{
    if (start >= StringLength(text) || pattern == nullptr)
        return -1;
    const char* found = std::strstr(text + start, pattern);
    return found ? static_cast<int>(found - text) : -1;
}

int FindChar(const char* text, char character, int start)
{
    if (text == nullptr || start > StringLength(text))
        return -1;
    for (int i = start;; ++i)
    {
        if (text[i] == character)
            return i;
        if (text[i] == '\0')
            return -1;
    }
}

int ReverseFindChar(const char* text, char character, int maxIndex)
{
    if (text == nullptr)
        return -1;
    const int length = StringLength(text);
    const int from = maxIndex > 0 && maxIndex < length ? maxIndex : length;
    for (int i = from; i >= 0; --i)
    {
        if (text[i] == character)
            return i;
    }
    return -1;
}

int FindFirstOf(const char* text, const char* characters, int start)
{
    if (start >= StringLength(text))
        return -1;
    return start + static_cast<int>(std::strcspn(text + start, characters ? characters : ""));
}

int CountOccurrences(const char* text, const char* pattern)
{
    if (text == nullptr || IsEmptyString(pattern))
        return 0;
    const size_t patternLength = std::strlen(pattern);
    int count = 0;
    for (const char* p = std::strstr(text, pattern); p; p = std::strstr(p + patternLength, pattern))
        ++count;
    return count;
}

bool ContainsToken(const char* token, const char* list, char separator)
{
    if (IsEmptyString(token) || list == nullptr)
        return false;
    const size_t tokenLength = std::strlen(token);
    if (tokenLength > std::strlen(list))
        return false;
    for (const char* p = std::strstr(list, token); p; p = std::strstr(p + 1, token))
    {
        const bool startsItem = p == list || p[-1] == separator;
        const char after = p[tokenLength];
        if (startsItem && (after == '\0' || after == separator))
            return true;
    }
    return false;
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

void ReplaceHeapString(char*& target, const char* text)
{
    if (target == text)
        return;
    char* copy = DuplicateString(text);
    delete[] target;
    target = copy;
}

void MakeUpper(char* text)
{
    if (text == nullptr)
        return;
    for (char* p = text; *p; ++p)
        *p = static_cast<char>(toupper_l(static_cast<unsigned char>(*p), GetCLocale()));
}

void CapitalizeFirst(char* text)
{
    if (!IsEmptyString(text))
        text[0] = static_cast<char>(toupper_l(static_cast<unsigned char>(text[0]), GetCLocale()));
}

int ParseDouble(const char* text, double& out)
{
    if (text == nullptr)
        return 0;
    char* end = nullptr;
    out = strtod_l(text, &end, GetCLocale());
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
