#pragma once

namespace Velmo::Graphics
{
class IBitmap;
class IDrawPattern;
class IGradientDrawPattern;

// Makes stand-alone patterns of a drawing surface. Each result is a new object
// owned by the caller, or null when cairo cannot make the pattern.
class IDrawPatternFactory
{
public:
    virtual IDrawPattern* NewRGB(double r, double g, double b) = 0;
    virtual IDrawPattern* NewRGBA(double r, double g, double b, double a) = 0;
    // The bitmap's top-left pixel lies at user point (x, y).
    virtual IDrawPattern* NewBitmapPattern(const IBitmap& bitmap, double x, double y) = 0;
    virtual IGradientDrawPattern* NewLinearGradient(double x0, double y0, double x1, double y1) = 0;
    virtual IGradientDrawPattern* NewRadialGradient(double cx0, double cy0, double radius1, double cx1, double cy1,
                                                    double radius2) = 0;
    virtual ~IDrawPatternFactory() = default;
};
} // namespace Velmo::Graphics
