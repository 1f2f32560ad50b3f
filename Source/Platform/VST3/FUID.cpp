#include "Platform/VST3/VST3Interface.h"

#include <cstdio>

namespace Steinberg
{

std::string FUID::ToString() const
{
    const auto byte = [this](int i) { return unsigned(static_cast<unsigned char>(data[i])); };
    const unsigned l1 = byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24);
    const unsigned w1 = byte(4) | (byte(5) << 8);
    const unsigned w2 = byte(6) | (byte(7) << 8);
    char text[40];
    std::snprintf(text, sizeof text, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", l1, w1, w2, byte(8), byte(9),
                  byte(10), byte(11), byte(12), byte(13), byte(14), byte(15));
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
    // Re-use the registry-form reader on the same digits.
    char guid[39] = "{00000000-0000-0000-0000-000000000000}";
    std::memcpy(guid + 1, text, 8);
    std::memcpy(guid + 10, text + 8, 4);
    std::memcpy(guid + 15, text + 12, 4);
    std::memcpy(guid + 20, text + 16, 4);
    std::memcpy(guid + 25, text + 20, 12);
    const TUIDValue id = MakeTUID(guid);
    std::memcpy(data, id.bytes, sizeof data);
    return true;
}

} // namespace Steinberg
