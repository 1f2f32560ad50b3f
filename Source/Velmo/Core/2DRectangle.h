#pragma once

#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/2DSize.h"

#include <cstdint>

namespace Velmo::Core
{

// An integer rectangle: origin at the top-left, right edge x + width and
// bottom edge y + height, both exclusive. Plain copyable value.
class C2DRectangle
{
public:
    C2DRectangle() = default;
    C2DRectangle(int32_t x, int32_t y, int32_t width, int32_t height)
        : x(x), y(y), width(width), height(height) {}
    C2DRectangle(const C2DPoint& origin, const C2DSize& size)
        : x(origin.x), y(origin.y), width(size.width), height(size.height) {}
    // Both corners lie inside the rectangle.
    C2DRectangle(const C2DPoint& topLeft, const C2DPoint& bottomRight)
        : x(topLeft.x), y(topLeft.y),
            width(bottomRight.x - topLeft.x + 1), height(bottomRight.y - topLeft.y + 1) {}

    // The common area of a and b; an empty result keeps the larger origin.
    static C2DRectangle Intersection(const C2DRectangle& a, const C2DRectangle& b);

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

} // namespace Velmo::Core
