#pragma once

namespace Velmo::Graphics
{
// The user-space transformation of a drawing surface.
class IDrawTransform
{
public:
    virtual void Translate(double x, double y) = 0;
    virtual void Scale(double sx, double sy) = 0;
    // Degrees, clockwise on the screen; multiples of 90 are exact.
    virtual void Rotate(double degrees) = 0;
    virtual ~IDrawTransform() = default;
};
} // namespace Velmo::Graphics
