#pragma once

namespace Velmo::Graphics
{
class IBitmap;

// Sets the source or the mask of a drawing surface directly.
class IDrawPatternSelect
{
public:
    virtual void SetRGB(double r, double g, double b) = 0;
    virtual void SetRGBA(double r, double g, double b, double a) = 0;
    // Bitmap pixel (x, y) lands at the user origin.
    virtual void SetBitmap(const IBitmap& bitmap, double x, double y, int extension, int filter) = 0;
    virtual ~IDrawPatternSelect() = default;
};
} // namespace Velmo::Graphics
