#pragma once

#include <cstdint>

namespace Velmo::Core
{

// A position on the integer 2-D grid. Plain copyable value.
class C2DPoint
{
public:
    C2DPoint() = default;
    C2DPoint(int32_t x, int32_t y) : x(x), y(y) {}

    bool operator==(const C2DPoint& other) const = default;
    C2DPoint& operator+=(const C2DPoint& other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }

    int32_t x = 0;
    int32_t y = 0;
};

} // namespace Velmo::Core
