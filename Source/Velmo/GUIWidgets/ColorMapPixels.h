#pragma once

// Pixels of the colour scale and the colour maps: a gradient colour as bytes and the 32-bit
// premultiplied pixel that cairo paints (an opaque pixel is exactly alpha, red, green, blue).

#include "Velmo/Core/2DSize.h"
#include "Velmo/Graphics/HSVGradient.h"
#include "Velmo/Graphics/SharedBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Velmo::DataModel::GUIWidgets::ColorMap
{

// cairo's bilinear filter, with which the maps stretch their cells.
constexpr int kFilterBilinear = 4;

// The gradient's colour at t (limited to 0..1, NaN as 0) as a pixel of the given alpha.
inline uint32_t Pixel(const Graphics::CHSVGradient& gradient, double t, int alpha)
{
    t = t > 0.0 ? std::min(t, 1.0) : 0.0;
    double rgb[3];
    gradient.GetColorAt(t, rgb[0], rgb[1], rgb[2]);
    uint32_t pixel = uint32_t(alpha) << 24;
    for (int i = 0; i < 3; ++i)
    {
        const int byte = std::clamp(int(rgb[i] * 255.0), 0, 255);
        const int premultiplied = alpha == 255 ? byte : (byte * alpha + 127) / 255;
        pixel |= uint32_t(premultiplied) << (16 - 8 * i);
    }
    return pixel;
}

// The alpha byte of an opacity (0..1), rounded.
inline int Alpha(double opacity)
{
    return std::clamp(int(opacity * 255.0 + 0.5), 0, 255);
}

// Grows the bitmap to at least the size in each direction; never shrinks it.
inline void Reserve(Graphics::CDIBBitmap& bitmap, int width, int height)
{
    const Core::C2DSize current = bitmap.GetBits() ? bitmap.GetSize() : Core::C2DSize(0, 0);
    if (current.width >= width && current.height >= height)
        return;
    bitmap.SetSize(Core::C2DSize(std::max(current.width, width), std::max(current.height, height)));
}

// Row y of the bitmap (32 bits per pixel, rows top-down, no padding).
inline uint32_t* Row(Graphics::CDIBBitmap& bitmap, int y)
{
    return static_cast<uint32_t*>(bitmap.GetBits()) + size_t(y) * size_t(bitmap.GetSize().width);
}

} // namespace Velmo::DataModel::GUIWidgets::ColorMap
