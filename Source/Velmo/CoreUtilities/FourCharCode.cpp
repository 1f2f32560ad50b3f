/*
 * Packs the end of a number's decimal text into 32 bits, one character per byte.
 */
#include "Velmo/CoreUtilities/FourCharCode.h"

#include "Velmo/Core/CharString.h"
#include "Velmo/Core/ToString.h"

namespace Velmo::CoreUtilities
{

uint32_t NumberToFourCharCode(int value)
{
    Velmo::Core::CCharString text;
    Velmo::Core::ToString(value, text, false, Velmo::Core::kToStringFixed);
    const char* digits = text.GetCString();
    const int length = text.GetLength();
    uint32_t code = 0;
    // Starts below zero for short texts: 12 begins at -2, giving two '0' first.
    for (int i = length - 4; i < length; ++i)
        code = (code << 8) | static_cast<unsigned char>(i >= 0 ? digits[i] : '0');
    return code;
}

} // namespace Velmo::CoreUtilities
