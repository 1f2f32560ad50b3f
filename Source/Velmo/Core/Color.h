#pragma once

namespace Velmo::Core {

// An RGB colour of three bytes, copied by value.
class CColor
{
public:
    constexpr CColor() = default;
    constexpr CColor(unsigned char red, unsigned char green, unsigned char blue) : red(red), green(green), blue(blue) {}

    constexpr bool operator==(const CColor& other) const = default;

    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
};

} // namespace Velmo::Core
