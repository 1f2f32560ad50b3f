#pragma once

#include <cstdint>

namespace Velmo::Core
{

// A displacement on the integer 2-D grid. Plain copyable value.
class C2DVector
{
public:
    C2DVector() = default;
    C2DVector(int32_t x, int32_t y) : x(x), y(y) {}

    bool operator==(const C2DVector& other) const = default;
    C2DVector& operator+=(const C2DVector& other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }

    int32_t x = 0;
    int32_t y = 0;
};

} // namespace Velmo::Core
