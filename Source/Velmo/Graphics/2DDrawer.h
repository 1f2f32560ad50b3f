#pragma once

#include "Velmo/Core/2DPoint.h"

namespace Velmo::Graphics
{

class IDrawSurface;

// Something that draws itself on a surface, in the rectangle (0, 0, width, height)
// at the surface's current origin. GUI thread only.
class I2DDrawer
{
public:
    virtual void Draw(IDrawSurface& surface) = 0;
    // Whether the point, in the object's own coordinates, belongs to it for the mouse.
    virtual bool HitTest(const Core::C2DPoint& point) const = 0;
    // True when the object applies the opacity itself; false when the caller must
    // (the caller then sets it back to 1.0).
    virtual bool SetOpacity(double opacity) = 0;
    virtual ~I2DDrawer() = default;
};

} // namespace Velmo::Graphics
