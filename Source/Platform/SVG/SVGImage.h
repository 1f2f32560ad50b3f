#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Velmo::Platform::SVG
{

// The parsed form of an SVG document: shapes in document order, every outline
// stored as cubic Bezier curves in the image's own pixel coordinates (units
// converted at 96 DPI, the viewBox and all transforms applied). Plain values.

// Colours are packed as red in the low byte, then green, blue and alpha.
constexpr uint32_t PackColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
{
    return uint32_t(red) | (uint32_t(green) << 8) | (uint32_t(blue) << 16) | (uint32_t(alpha) << 24);
}

enum class SVGPaintType : uint8_t
{
    None,
    Color,
    LinearGradient,
    RadialGradient,
};

enum class SVGSpread : uint8_t
{
    Pad,
    Reflect,
    Repeat,
};

enum class SVGFillRule : uint8_t
{
    NonZero,
    EvenOdd,
};

struct SVGGradientStop
{
    uint32_t color = 0;
    float offset = 0.0f;
};

// A gradient in its own space: a linear one runs from (0, 0) to (0, 1); a radial
// one is the unit circle around (0, 0) with its focal point at (fx, fy).
// xform maps image coordinates into gradient space (a, b, c, d, e, f:
// x' = a x + c y + e, y' = b x + d y + f).
struct SVGGradient
{
    float xform[6] = {1, 0, 0, 1, 0, 0};
    SVGSpread spread = SVGSpread::Pad;
    float fx = 0.0f;
    float fy = 0.0f;
    std::vector<SVGGradientStop> stops;
};

struct SVGPaint
{
    SVGPaintType type = SVGPaintType::None;
    uint32_t color = 0;   // SVGPaintType::Color
    SVGGradient gradient; // the gradient types
};

// One sub-path: a start point followed by three points per cubic curve.
struct SVGPath
{
    std::vector<float> points; // x, y pairs
    bool closed = false;

};

struct SVGShape
{
    std::string id;
    SVGPaint fill;
    SVGPaint stroke;
    float opacity = 1.0f;
    float strokeWidth = 1.0f;
    SVGFillRule fillRule = SVGFillRule::NonZero;
    bool visible = true;
    float bounds[4] = {0, 0, 0, 0}; // min x, min y, max x, max y of the control points
    std::vector<SVGPath> paths;
};

struct SVGImage
{
    float width = 0.0f; // pixels at 96 DPI
    float height = 0.0f;
    std::vector<SVGShape> shapes;
};

} // namespace Velmo::Platform::SVG
