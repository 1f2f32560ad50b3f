/*
 * Turns a 16-byte id into 32 uppercase hex digits and parses such text back, accepting either
 * letter case.
 */
#include "Platform/VST3/VST3Interface.h"


namespace Steinberg
{

std::string FUID::ToString() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i)
    {
        // Without the unsigned step a byte such as 0xA7 could be negative and index outside
        // digits; here it gives 10 and 7.
        const unsigned byte = static_cast<unsigned char>(data[i]);
        text[size_t(2 * i)] = digits[byte >> 4];
        text[size_t(2 * i + 1)] = digits[byte & 15];
    }
    return text;
}

bool FUID::FromString(const char* text)
{
    if (!text || std::strlen(text) != 32)
        return false;
    for (int i = 0; i < 32; ++i)
    {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    // Reached only after the whole text has passed, so a refused text leaves data unchanged.
    const TUIDValue id = MakeTUID(text);
    std::memcpy(data, id.bytes, sizeof data);
    return true;
}

} // namespace Steinberg
