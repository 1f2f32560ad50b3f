#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Graphics/Rectangle.h"

namespace Velmo::Graphics
{
class IFont;

constexpr int kFontSlantNormal = 0;
constexpr int kFontSlantItalic = 1;
constexpr int kFontWeightNormal = 0;
constexpr int kFontWeightBold = 1;

// Text extent modes: the ink box of the glyphs, or the font's line (ascent and descent).
constexpr int kTextBoundaries = 0;
constexpr int kTextAsTypographicLine = 1;

// The text face of a drawing surface. Texts are UTF-8.
class IDrawFont
{
public:
    // The box of the text relative to the current point's baseline origin (user units).
    virtual Geometry::Rectangle<double> GetTextExtents(const char* utf8, int mode) = 0;
    virtual void GetTextSize(const char* utf8, int mode, double& width, double& height) = 0;
    // A face by family name, slant and weight (the values above).
    virtual void SelectFontFace(const char* family, int slant, int weight) = 0;
    virtual void SetFontSize(double size) = 0;
    // The face of a GDI font; null gives the default face and keeps the size.
    virtual void SetFont(Win32::HFONT font) = 0;
    virtual void SetFont(const IFont* font) = 0;
    virtual ~IDrawFont() = default;
};
} // namespace Velmo::Graphics
