#pragma once

#include "Velmo/Containers/ConstIterator.h"
#include "Velmo/Graphics/Rectangle.h"

namespace Velmo::Graphics
{
// Queries of a drawing surface's clip (user units).
class IDrawClipping
{
public:
    virtual Geometry::Rectangle<double> GetClipExtents() = 0;
    // A new iterator over the clip's rectangles (the caller owns it); null when
    // the clip is not a union of rectangles.
    virtual Containers::IConstIterator<Geometry::Rectangle<double>>* GetClipRectangles() = 0;
    virtual bool IsInClip(double x, double y) = 0;
    virtual ~IDrawClipping() = default;
};
} // namespace Velmo::Graphics
