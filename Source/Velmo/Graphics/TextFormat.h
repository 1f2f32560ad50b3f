#pragma once

#include <cstdint>

namespace Velmo::Graphics
{

// How a line of text sits in its box. Plain copyable value.
struct TextFormat
{
    enum : uint8_t
    {
        kSingleLine = 1, // the skin's "multiline" off
        kWordBreak = 2,  // carried for the format's users; the text helper draws one line either way
    };
    enum
    {
        kAlignTop = 0,
        kAlignLeft = 0,
        kAlignCenter = 1,
        kAlignBottom = 2,
        kAlignRight = 2,
    };

    uint8_t flags = kSingleLine;
    int32_t verticalAlignment = kAlignCenter;
    int32_t horizontalAlignment = kAlignCenter;
    double angle = 0.0; // degrees, counter-clockwise on the screen

    bool operator==(const TextFormat& other) const = default;
};

} // namespace Velmo::Graphics
