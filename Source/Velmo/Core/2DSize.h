#pragma once

#include <cstdint>

namespace Velmo::Core
{

// An extent on the integer 2-D grid. Plain copyable value.
class C2DSize
{
public:
    C2DSize() = default;
    C2DSize(int32_t width, int32_t height) : width(width), height(height) {}

    bool operator==(const C2DSize& other) const = default;
    C2DSize& operator+=(const C2DSize& other)
    {
        width += other.width;
        height += other.height;
        return *this;
    }

    int32_t width = 0;
    int32_t height = 0;
};

} // namespace Velmo::Core
