/*
 * Converts bytes to Base64 text and back. Both encoders share one routine and differ only in
 * alphabet and padding. Decoding runs in two steps: the whole text is validated and measured
 * first, then converted by a loop that makes no checks of its own, so the order matters. The
 * decoders differ in where the bytes go, a buffer of the caller or a new array, and they accept
 * only the standard, padded form.
 */
#include "Velmo/CoreUtilities/Base64.h"

#include <array>
#include <cstring>
#include <limits>

namespace Velmo::CoreUtilities
{

namespace {

constexpr char kStandardAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kSafeAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";

// Both markers lie above 63, so neither can be mistaken for a six-bit value.
constexpr uint8_t kInvalid = 0xFF;
constexpr uint8_t kPadding = 0xFE;

// Every byte value has an entry, so no input byte can index outside the table.
constexpr std::array<uint8_t, 256> MakeDecodeTable()
{
    std::array<uint8_t, 256> table {};
    for (auto& entry : table)
        entry = kInvalid;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kStandardAlphabet[i])] = static_cast<uint8_t>(i);
    table[static_cast<unsigned char>('=')] = kPadding;
    return table;
}

constexpr std::array<uint8_t, 256> kDecodeTable = MakeDecodeTable();

char* Encode(const void* bytes, uint64_t count, const char* alphabet, bool pad)
{
    // Rounds up to whole groups: 4 bytes need 2 groups, so 9 characters with the terminator.
    // Without padding the end of the array may stay unused.
    const uint64_t groups = (count + 2) / 3;
    char* out = new char[groups * 4 + 1];
    const auto* in = static_cast<const unsigned char*>(bytes);
    char* p = out;
    uint64_t i = 0;
    for (; i + 3 <= count; i += 3)
    {
        const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        *p++ = alphabet[(v >> 18) & 63];
        *p++ = alphabet[(v >> 12) & 63];
        *p++ = alphabet[(v >> 6) & 63];
        *p++ = alphabet[v & 63];
    }
    const uint64_t rest = count - i;
    if (rest > 0)
    {
        // Absent bytes count as zero bits. A single byte 0x4D gives the indexes 19 and 16, hence
        // "TQ", followed by "==" when padding is on.
        uint32_t v = uint32_t(in[i]) << 16;
        if (rest == 2)
            v |= uint32_t(in[i + 1]) << 8;
        *p++ = alphabet[(v >> 18) & 63];
        *p++ = alphabet[(v >> 12) & 63];
        if (rest == 2)
            *p++ = alphabet[(v >> 6) & 63];
        if (pad)
        {
            *p++ = '=';
            if (rest == 1)
                *p++ = '=';
        }
    }
    *p = '\0';
    return out;
}

// Validates the whole text and returns its decoded length, or -1 when it is
// not well-formed standard Base64.
int64_t CheckedDecodedLength(const char* text, uint64_t length)
{
    if (length % 4 != 0)
        return -1;
    for (uint64_t i = 0; i < length; ++i)
    {
        const uint8_t code = kDecodeTable[static_cast<unsigned char>(text[i])];
        if (code == kInvalid)
            return -1;
        if (code == kPadding)
        {
            // Padding only at the end: "xx==" or "xxx=".
            const uint64_t remaining = length - i;
            if (remaining > 2 || i % 4 < 2)
                return -1;
            // A '=' in third place must be followed by another, so "xx=x" is refused.
            if (remaining == 2 && text[i + 1] != '=')
                return -1;
            break;
        }
    }
    // An empty text gets here without entering the loop and yields 0, a success rather than a
    // failure.
    return static_cast<int64_t>(Base64DecodedLength(text));
}

// Requires a text that CheckedDecodedLength accepted and room in `out` for the length it returned;
// neither is tested here.
void DecodeChecked(const char* text, uint64_t length, unsigned char* out)
{
    for (uint64_t i = 0; i < length; i += 4)
    {
        const uint8_t a = kDecodeTable[static_cast<unsigned char>(text[i])];
        const uint8_t b = kDecodeTable[static_cast<unsigned char>(text[i + 1])];
        const uint8_t c = kDecodeTable[static_cast<unsigned char>(text[i + 2])];
        const uint8_t d = kDecodeTable[static_cast<unsigned char>(text[i + 3])];
        *out++ = static_cast<unsigned char>((a << 2) | (b >> 4));
        // Padding occurs only in the last group, so leaving the loop ends the text. "TWE=" has the
        // codes 19, 22 and 4, writes 77 and 97, and stops at the fourth character.
        if (c == kPadding)
            break;
        *out++ = static_cast<unsigned char>(((b & 15) << 4) | (c >> 2));
        if (d == kPadding)
            break;
        *out++ = static_cast<unsigned char>(((c & 3) << 6) | d);
    }
}

template <typename Size>
unsigned char* DecodeToArray(const char* text, Size& size)
{
    if (text == nullptr)
        return nullptr;
    const uint64_t length = std::strlen(text);
    const int64_t decoded = CheckedDecodedLength(text, length);
    // A length that does not fit in Size is refused instead of being truncated, and `size` is
    // still untouched at this point.
    if (decoded < 0 || static_cast<uint64_t>(decoded) > std::numeric_limits<Size>::max())
        return nullptr;
    // At least one byte so that a valid empty text is told apart from a failure.
    auto* out = new unsigned char[decoded > 0 ? decoded : 1];
    DecodeChecked(text, length, out);
    size = static_cast<Size>(decoded);
    return out;
}

} // namespace

char* Base64Encode(const void* bytes, uint64_t count)
{
    return Encode(bytes, count, kStandardAlphabet, true);
}

// The result cannot be passed to the decoders here: their table marks '.' and '_' as invalid, and
// they require padding.
char* Base64EncodeSafe(const void* bytes, uint64_t count)
{
    return Encode(bytes, count, kSafeAlphabet, false);
}

uint64_t Base64DecodedLength(const char* text)
{
    if (text == nullptr)
        return 0;
    const uint64_t length = std::strlen(text);
    if (length == 0 || length % 4 != 0)
        return 0;
    uint64_t result = length / 4 * 3;
    // The length is at least 4 here, so looking two characters back stays inside the text. "TQ=="
    // gives 3 - 2 = 1.
    if (text[length - 1] == '=')
    {
        --result;
        if (text[length - 2] == '=')
            --result;
    }
    return result;
}

int64_t Base64Decode(const char* text, void* buffer, uint64_t bufferSize)
{
    if (text == nullptr)
        return -1;
    const uint64_t length = std::strlen(text);
    const int64_t decoded = CheckedDecodedLength(text, length);
    if (decoded < 0 || static_cast<uint64_t>(decoded) > bufferSize)
        return -1;
    // An empty text never touches the buffer, which may then be null with size 0.
    if (decoded > 0)
        DecodeChecked(text, length, static_cast<unsigned char*>(buffer));
    return decoded;
}

unsigned char* Base64Decode(const char* text, uint64_t& size)
{
    return DecodeToArray(text, size);
}

unsigned char* Base64Decode(const char* text, uint32_t& size)
{
    return DecodeToArray(text, size);
}

} // namespace Velmo::CoreUtilities
