#pragma once

namespace Velmo::Core
{

// A position in continuous 2-D coordinates. Plain copyable value.
class C2DDoublePoint
{
public:
    C2DDoublePoint() = default;
    C2DDoublePoint(double x, double y) : x(x), y(y) {}

    void Negate()
    {
        x = -x;
        y = -y;
    }

    double x = 0.0;
    double y = 0.0;
};

} // namespace Velmo::Core
