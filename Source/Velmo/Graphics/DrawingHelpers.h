#pragma once

#include "Velmo/Core/2DDoublePoint.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/2DRectangle.h"
#include "Velmo/Core/2DSize.h"
#include "Velmo/Core/Color.h"

namespace Velmo::Geometry
{
template <class T> struct Rectangle;
}

namespace Velmo::Graphics
{

class IBitmap;
class IDrawSurface;
struct TextFormat;

// Drawing helpers built only from the surface's own operations. Each clears the
// surface's path before building its own; integer arguments become doubles.

// Sets the source to the colour; alpha >= 1 uses the opaque call.
void SetSourceColor(IDrawSurface& surface, const Core::CColor& colour, double alpha);
void FillRectangle(IDrawSurface& surface, const Core::C2DRectangle& rectangle);
// Strokes the outline inside the rectangle on pixel centres; nothing below 1 x 1.
void DrawRectangle(IDrawSurface& surface, const Core::C2DRectangle& rectangle);
void DrawLine(IDrawSurface& surface, const Core::C2DDoublePoint& from, const Core::C2DDoublePoint& to);
void ClipRectangle(IDrawSurface& surface, const Core::C2DRectangle& rectangle);
// Takes the rectangle out of the current clip (leaves the winding fill rule set).
void ExcludeFromClip(IDrawSurface& surface, const Core::C2DRectangle& rectangle);
bool IsClipEmpty(IDrawSurface& surface);
// Paints size pixels of the bitmap from source to target, unscaled.
void DrawBitmap(IDrawSurface& surface, const IBitmap& bitmap, const Core::C2DPoint& source,
                const Core::C2DPoint& target, const Core::C2DSize& size);
// The same at alpha 0..255.
void DrawBitmap(IDrawSurface& surface, const IBitmap& bitmap, const Core::C2DPoint& source,
                const Core::C2DPoint& target, const Core::C2DSize& size, int alpha);
// Paints the source rectangle of the bitmap scaled into the target rectangle.
void DrawScaledBitmap(IDrawSurface& surface, const IBitmap& bitmap, const Core::C2DRectangle& source,
                      const Core::C2DRectangle& target, int filter, double alpha, bool pad);
// Writes one line of text aligned and rotated in the box; extents may be null,
// then the surface's font measures the text as a typographic line.
void DrawText(IDrawSurface& surface, const char* utf8, const Core::C2DRectangle& box,
              const TextFormat& format, const Geometry::Rectangle<double>* extents);

} // namespace Velmo::Graphics
