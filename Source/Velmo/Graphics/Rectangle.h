#pragma once

namespace Velmo::Geometry
{
// A rectangle of any number type: x, y, width, height, in this order. Plain
// copyable value; the result of extents queries of the drawing surface.
template <class T>
struct Rectangle
{
    T x{};
    T y{};
    T width{};
    T height{};

    bool operator==(const Rectangle& other) const = default;
};
} // namespace Velmo::Geometry
