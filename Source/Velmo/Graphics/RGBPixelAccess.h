#pragma once

#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/Color.h"

namespace Velmo::Graphics
{
// Reads and writes single pixels of a bitmap as red, green and blue; x to the
// right and y downwards from the top-left pixel. Accessors made over pixel
// memory do not check positions: callers pass positions inside the bitmap
// (GetBitmapPixel checks them) and keep the bitmap alive as long as the accessor.
class IRGBPixelAccess
{
public:
    virtual Core::CColor GetPixel(const Core::C2DPoint& position) const = 0;
    virtual void SetPixel(const Core::C2DPoint& position, const Core::CColor& color) = 0;
    virtual ~IRGBPixelAccess() = default;
};
} // namespace Velmo::Graphics
