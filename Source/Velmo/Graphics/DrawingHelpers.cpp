/*
 * Draws and clips rectangles, lines, bitmaps and text by calling the operations of an
 * IDrawSurface, and keeps no state of its own. The shape helpers put a figure into the surface's
 * path and then fill, stroke or clip with it, using the source and line settings the caller chose
 * beforehand. The bitmap and text helpers first move the origin to the target, so that the rest of
 * their arithmetic is relative to it, and do so between SaveState and RestoreState. The path lies
 * outside that saved state, so RestoreState does not bring back one the caller was building.
 */
#include "Velmo/Graphics/DrawingHelpers.h"

#include "Velmo/Graphics/Bitmap.h"
#include "Velmo/Graphics/DrawClipping.h"
#include "Velmo/Graphics/DrawFont.h"
#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawPattern.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawSettings.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/Rectangle.h"
#include "Velmo/Graphics/TextFormat.h"

#include <cmath>

namespace Velmo::Graphics
{

void SetSourceColor(IDrawSurface& surface, const Core::CColor& colour, double alpha)
{
    const float r = colour.red / 255.0f, g = colour.green / 255.0f, b = colour.blue / 255.0f;
    if (alpha >= 1.0)
        surface.GetSource().SetRGB(r, g, b);
    else
        surface.GetSource().SetRGBA(r, g, b, alpha);
}

void FillRectangle(IDrawSurface& surface, const Core::C2DRectangle& rectangle)
{
    IDrawPath& path = surface.GetPath();
    path.Clear();
    path.Rectangle(rectangle.x, rectangle.y, rectangle.width, rectangle.height);
    surface.FillPath();
}

void DrawRectangle(IDrawSurface& surface, const Core::C2DRectangle& rectangle)
{
    if (rectangle.width < 1 || rectangle.height < 1)
        return;
    IDrawPath& path = surface.GetPath();
    path.Clear();
    // With a line width of 1 and no scaling the stroke reaches half a unit to each side of the
    // path, so the inset keeps it on whole pixels: x = 3 and width = 10 give a path from 3.5 to
    // 12.5, which inks 3 to 13.
    path.Rectangle(rectangle.x + 0.5, rectangle.y + 0.5, rectangle.width - 1.0, rectangle.height - 1.0);
    surface.StrokePath();
}

void DrawLine(IDrawSurface& surface, const Core::C2DDoublePoint& from, const Core::C2DDoublePoint& to)
{
    IDrawPath& path = surface.GetPath();
    path.Clear();
    path.MoveTo(from.x, from.y);
    path.LineTo(to.x, to.y);
    surface.StrokePath();
}

void ClipRectangle(IDrawSurface& surface, const Core::C2DRectangle& rectangle)
{
    IDrawPath& path = surface.GetPath();
    path.Clear();
    path.Rectangle(rectangle.x, rectangle.y, rectangle.width, rectangle.height);
    surface.ClipWithPath();
}

void ExcludeFromClip(IDrawSurface& surface, const Core::C2DRectangle& rectangle)
{
    surface.GetSettings().SetFillRule(0);
    IDrawPath& path = surface.GetPath();
    path.Clear();
    const Geometry::Rectangle<double> clip = surface.GetClipping().GetClipExtents();
    // Where the excluded rectangle sticks out of these extents the winding is -1, which counts as
    // inside the path; the clip still does not grow there, because clipping intersects with the
    // clip in force.
    path.Rectangle(clip.x, clip.y, clip.width, clip.height);
    // The same rectangle traced the other way winds to zero inside.
    path.Rectangle(rectangle.x + rectangle.width, rectangle.y, -rectangle.width, rectangle.height);
    surface.ClipWithPath();
}

bool IsClipEmpty(IDrawSurface& surface)
{
    const Geometry::Rectangle<double> clip = surface.GetClipping().GetClipExtents();
    return clip.width == 0.0 || clip.height == 0.0;
}

namespace
{

void PaintBitmap(IDrawSurface& surface, const IBitmap& bitmap, const Core::C2DPoint& source,
                 const Core::C2DPoint& target, const Core::C2DSize& size, const double* alpha)
{
    surface.SaveState();
    // Has to come before SetBitmap, which ties the source pixel to the user origin in force at
    // that moment.
    surface.GetTransform().Translate(target.x, target.y);
    surface.GetSource().SetBitmap(bitmap, source.x, source.y, kExtendNone, kFilterBilinear);
    IDrawPath& path = surface.GetPath();
    path.Clear();
    path.Rectangle(0, 0, size.width, size.height);
    // Paint covers all that the clip lets through, so this clip is what limits the output to
    // `size`.
    surface.ClipWithPath();
    if (alpha)
        surface.PaintWithAlpha(*alpha);
    else
        surface.Paint();
    surface.RestoreState();
}

} // namespace

void DrawBitmap(IDrawSurface& surface, const IBitmap& bitmap, const Core::C2DPoint& source,
                const Core::C2DPoint& target, const Core::C2DSize& size)
{
    PaintBitmap(surface, bitmap, source, target, size, nullptr);
}

void DrawBitmap(IDrawSurface& surface, const IBitmap& bitmap, const Core::C2DPoint& source,
                const Core::C2DPoint& target, const Core::C2DSize& size, int alpha)
{
    const double a = alpha / 255.0;
    PaintBitmap(surface, bitmap, source, target, size, &a);
}

void DrawScaledBitmap(IDrawSurface& surface, const IBitmap& bitmap, const Core::C2DRectangle& source,
                      const Core::C2DRectangle& target, int filter, double alpha, bool pad)
{
    if (source.width == 0 || source.height == 0)
        return;
    surface.SaveState();
    IDrawTransform& transform = surface.GetTransform();
    transform.Translate(target.x, target.y);
    // From here on one user unit is one source pixel, so the clip below is given in source size:
    // 20 x 10 into 40 x 30 scales by 2 and 3, and a 20 x 10 rectangle covers the whole target.
    transform.Scale(double(target.width) / source.width, double(target.height) / source.height);
    // Padding repeats the bitmap's edge pixels outward, so a smoothing filter does not blend the
    // border with transparency.
    surface.GetSource().SetBitmap(bitmap, source.x, source.y, pad ? kExtendPad : kExtendNone, filter);
    IDrawPath& path = surface.GetPath();
    path.Clear();
    path.Rectangle(0, 0, source.width, source.height);
    surface.ClipWithPath();
    if (alpha != 1.0)
        surface.PaintWithAlpha(alpha);
    else
        surface.Paint();
    surface.RestoreState();
}

void DrawText(IDrawSurface& surface, const char* utf8, const Core::C2DRectangle& box, const TextFormat& format,
              const Geometry::Rectangle<double>* extents)
{
    surface.SaveState();
    IDrawTransform& transform = surface.GetTransform();
    transform.Translate(box.x, box.y);
    double w = box.width, h = box.height;
    if (format.angle != 0.0 && !std::isnan(format.angle))
    {
        const double r = format.angle * M_PI / 180.0;
        const double c = std::fabs(std::cos(r)), s = std::fabs(std::sin(r));
        double bw, bh;
        // A box bw x bh turned by the angle spans c * bw + s * bh across and s * bw + c * bh down;
        // setting these to w and h and solving gives the first branch. At 90 degrees, 100 x 20
        // becomes 20 x 100.
        if (std::fabs(c - s) >= 1e-6)
        {
            // The box that, turned by the angle, exactly fills w x h.
            bw = (c * w - s * h) / (c * c - s * s);
            bh = (c * h - s * w) / (c * c - s * s);
        }
        else
        {
            // Near 45 degrees c equals s and the two equations no longer have a single solution,
            // so the line height is taken as bh and only the width equation is solved.
            bh = surface.GetFont().GetTextExtents(utf8, kTextAsTypographicLine).height;
            bw = h / c - bh;
        }
        // Brings angles from -360 upwards into one turn, so -90 becomes 270. The quadrant then
        // tells where the turned box's top-left corner must lie for the box to start at 0, 0: at
        // 90 degrees that is (0, h), and the text runs upwards.
        const double l = std::fmod(format.angle + 360.0, 360.0);
        double tx, ty;
        if (l <= 90.0)
            tx = 0.0, ty = s * bw;
        else if (l <= 180.0)
            tx = c * bw, ty = h;
        else if (l <= 270.0)
            tx = w, ty = h - s * bw;
        else
            tx = w - c * bw, ty = 0.0;
        transform.Translate(tx, ty);
        transform.Rotate(-format.angle);
        w = bw;
        h = bh;
    }
    const Geometry::Rectangle<double> e =
        extents ? *extents : surface.GetFont().GetTextExtents(utf8, kTextAsTypographicLine);
    const double hOffset = format.horizontalAlignment == TextFormat::kAlignCenter  ? (w - e.width) / 2.0
                           : format.horizontalAlignment == TextFormat::kAlignRight ? w - e.width
                                                                                   : 0.0;
    const double vOffset = format.verticalAlignment == TextFormat::kAlignTop      ? 0.0
                           : format.verticalAlignment == TextFormat::kAlignBottom ? h - e.height
                                                                                  : (h - e.height) / 2.0;
    // The extents are relative to the baseline origin, so subtracting them turns the box offset
    // into a baseline position: h = 25, e.height = 15 and e.y = -12, centred, give an offset of 5
    // and a baseline at 17.
    surface.GetPath().MoveTo(hOffset - e.x, vOffset - e.y);
    surface.WriteText(utf8);
    surface.RestoreState();
}

} // namespace Velmo::Graphics
