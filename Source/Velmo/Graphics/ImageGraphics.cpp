/*
 * Draws one picture, held in slot 0 of a catalog, clipped to the graphic's rectangle. In normal
 * mode the picture draws itself onto the surface; tile and stretch first render it into m_buffer
 * and then paint that bitmap. SetImage and SetMode set m_bufferDirty, and a later tile or stretch
 * draw renders the buffer again and clears the flag. Hit tests skip the buffer and map the point
 * back to picture coordinates for the catalog.
 */
#include "Velmo/Graphics/ImageGraphics.h"

#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawPattern.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/DrawingHelpers.h"
#include "Velmo/Graphics/PNGDecoder.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/Graphics/SharedImageResource.h"

#include <cmath>

namespace Velmo::Graphics
{

namespace
{

int RoundHalfAway(double value)
{
    return int(std::lround(value));
}

// A back buffer's size, rounded; (0, 0), which draws nothing, beyond the picture caps.
Core::C2DSize BufferSize(double width, double height)
{
    // The negated range test also rejects NaN, and it runs before the casts, so no out-of-range
    // double is converted. Both caps matter: 16384 x 16384 passes the side test, but its 2^28
    // pixels exceed the 2^26 allowed.
    const double w = std::round(width), h = std::round(height);
    if (!(w >= 1.0 && h >= 1.0 && w <= kMaxPictureSide && h <= kMaxPictureSide) ||
        !IsPictureSizeAllowed(int64_t(w), int64_t(h)))
        return Core::C2DSize(0, 0);
    return Core::C2DSize(int(w), int(h));
}

} // namespace

CImageGraphics::CImageGraphics() : m_buffer(std::make_unique<CDIBBitmap>(Core::C2DSize(0, 0), 32))
{
    m_catalog.SetImage(0, new CEmptyResource(), nullptr);
}

CImageGraphics::~CImageGraphics() = default;

// Callers use the result without a null check: when slot 0 holds nothing, they get one static
// empty resource shared by all instances.
ISharedImageResource& CImageGraphics::Picture() const
{
    static CEmptyResource empty;
    ISharedImageResource* picture = m_catalog.GetImage(0);
    return picture ? *picture : empty;
}

void CImageGraphics::SetImage(ISharedImageResource* picture, ISharedImageResource* hitMask)
{
    m_catalog.SetImage(0, picture, hitMask);
    m_bufferDirty = true;
}

void CImageGraphics::SetMode(int mode)
{
    if (mode == m_mode)
        return;
    // One buffer serves both tile and stretch with different contents, so a switch of mode must
    // force a new rendering.
    m_mode = mode;
    m_bufferDirty = true;
    Invalidate();
}

void CImageGraphics::SetSnapFlags(int flags)
{
    if (flags == m_snapFlags)
        return;
    // The buffer is built from the unsnapped size, so a flag change needs a redraw but no new
    // rendering; the same holds for the two stretch setters below.
    m_snapFlags = flags;
    Invalidate();
}

void CImageGraphics::SetStretchHorizontally(bool stretch)
{
    if (stretch == m_stretchHorizontally)
        return;
    m_stretchHorizontally = stretch;
    Invalidate();
}

void CImageGraphics::SetStretchVertically(bool stretch)
{
    if (stretch == m_stretchVertically)
        return;
    m_stretchVertically = stretch;
    Invalidate();
}

bool CImageGraphics::SetOpacity(double opacity)
{
    // Outside normal mode the value is only stored, and Draw applies it when painting the buffer.
    // In normal mode the catalog's picture carries it, and m_opacity falls back to 1.0 if the
    // catalog refuses.
    if (m_mode != kModeNormal)
    {
        m_opacity = opacity;
        return true;
    }
    const bool applied = m_catalog.SetImageOpacity(0, opacity);
    m_opacity = applied ? opacity : 1.0;
    return applied;
}

bool CImageGraphics::IsTransparent() const
{
    const bool transparent = m_catalog.HasTransparency(0);
    if (m_mode != kModeNormal)
        return transparent;
    const Core::C2DSize image = GetImageSize(), size = GetSize();
    return transparent || image.width < size.width || image.height < size.height;
}

void SnapRectangle(IDrawSurface& surface, double rect[4], int flags)
{
    if (flags == 0)
        return;
    double sx = 1.0, sy = 1.0;
    surface.GetDeviceScale(sx, sy);
    if (sx == std::floor(sx) || sy == std::floor(sy))
        return;
    // Edges are handled as two corners instead of origin and size, so an edge whose flag is unset
    // stays put. With x = 10.4, width 20 and only kSnapLeft, a left edge snapped to 10 gives width
    // 20.4.
    double x1 = rect[0], y1 = rect[1], x2 = rect[0] + rect[2], y2 = rect[1] + rect[3];
    surface.SnapToDevicePixels(x1, y1);
    surface.SnapToDevicePixels(x2, y2);
    const double top = flags & CImageGraphics::kSnapTop ? y1 : rect[1];
    const double left = flags & CImageGraphics::kSnapLeft ? x1 : rect[0];
    const double bottom = flags & CImageGraphics::kSnapBottom ? y2 : rect[1] + rect[3];
    const double right = flags & CImageGraphics::kSnapRight ? x2 : rect[0] + rect[2];
    rect[0] = left;
    rect[1] = top;
    rect[2] = right - left;
    rect[3] = bottom - top;
}

CDIBBitmap& CImageGraphics::GetTileBitmap(double sx, double sy)
{
    const double s = std::max(sx, sy);
    const Core::C2DSize size = GetSize();
    if (s != m_bufferScale || m_bufferDirty)
    {
        m_bufferScale = s;
        std::unique_ptr<ISharedBitmap> picture(Picture().GetBitmap(s));
        const Core::C2DSize image = GetImageSize();
        if (picture && image.width != 0 && image.height != 0)
        {
            const Core::C2DSize pixels = picture->GetSize();
            // The buffer spans the whole rectangle at the bitmap's own pixel density. A picture
            // 100 wide that yields a 200-pixel bitmap, in a rectangle 250 wide, needs 200 / 100 *
            // 250 = 500 pixels, which hold two and a half tiles.
            const Core::C2DSize target = BufferSize(double(pixels.width) / image.width * size.width,
                                                    double(pixels.height) / image.height * size.height);
            if (m_buffer->GetSize() != target)
            {
                m_buffer->SetSize(target);
                m_bufferDirty = true;
            }
        }
        if (m_bufferDirty)
        {
            std::unique_ptr<IDrawSurface> surface(m_buffer->CreateDrawSurface());
            if (surface)
            {
                if (picture)
                    surface->GetSource().SetBitmap(*picture, 0, 0, kExtendRepeat, kFilterBilinear);
                surface->Paint();
            }
            m_bufferDirty = false;
        }
    }
    return *m_buffer;
}

CDIBBitmap& CImageGraphics::GetStretchBitmap(double sx, double sy)
{
    const Core::C2DSize size = GetSize();
    // Computed on each call, so a changed rectangle or device scale is noticed here: 200 x 100 at
    // scale 1.5 needs 300 x 150 pixels.
    const Core::C2DSize target = BufferSize(size.width * sx, size.height * sy);
    if (m_buffer->GetSize() != target)
    {
        m_buffer->SetSize(target);
        m_bufferDirty = true;
    }
    if (m_bufferDirty)
    {
        const Core::C2DSize image = GetImageSize();
        const Core::C2DSize buffer = m_buffer->GetSize();
        std::unique_ptr<IDrawSurface> surface(m_buffer->CreateDrawSurface());
        if (surface && image.width != 0 && image.height != 0)
        {
            surface->GetTransform().Scale(double(buffer.width) / image.width, double(buffer.height) / image.height);
            ISharedImageResource& picture = Picture();
            // Edge padding is a setting of the picture object itself, so it is switched on just
            // for this scaled drawing.
            picture.SetPadEdges(true);
            picture.Draw(*surface);
            picture.SetPadEdges(false);
        }
        m_bufferDirty = false;
    }
    return *m_buffer;
}

void CImageGraphics::Draw(IDrawSurface& surface)
{
    const Core::C2DSize image = GetImageSize(), size = GetSize();
    if (image.width == 0 || image.height == 0 || size.width == 0 || size.height == 0)
        return;
    double rect[4] = {0.0, 0.0, double(size.width), double(size.height)};
    SnapRectangle(surface, rect, m_snapFlags);

    // The clip and transform changes below last until RestoreState, so nothing may return in
    // between.
    surface.SaveState();
    IDrawPath& path = surface.GetPath();
    path.Clear();
    path.Rectangle(rect[0], rect[1], rect[2], rect[3]);
    surface.ClipWithPath();
    if (!IsClipEmpty(surface))
    {
        IDrawTransform& transform = surface.GetTransform();
        transform.Translate(rect[0], rect[1]);
        if (m_mode == kModeNormal)
        {
            // An axis without its stretch flag keeps the picture's own size, and the clip cuts off
            // any excess; with it, a 100-wide picture in a 300-wide rectangle is scaled by 3.
            if (m_stretchHorizontally)
                transform.Scale(rect[2] / image.width, 1.0);
            if (m_stretchVertically)
                transform.Scale(1.0, rect[3] / image.height);
            ISharedImageResource& picture = Picture();
            if (m_stretchHorizontally || m_stretchVertically)
                picture.SetPadEdges(true);
            picture.Draw(surface);
            picture.SetPadEdges(false);
        }
        else if (m_mode == kModeTile || m_mode == kModeStretch)
        {
            double sx = 1.0, sy = 1.0;
            surface.GetDeviceScale(sx, sy);
            const bool tile = m_mode == kModeTile;
            CDIBBitmap& buffer = tile ? GetTileBitmap(sx, sy) : GetStretchBitmap(sx, sy);
            const Core::C2DSize b = buffer.GetSize();
            // A size refused by BufferSize leaves a (0, 0) buffer: nothing is painted, and the
            // divisions by its sides are skipped.
            if (b.width > 0 && b.height > 0)
            {
                double paintWidth = b.width, paintHeight = b.height;
                if (tile)
                {
                    const double w = size.width, h = size.height;
                    // Maps buffer pixels back to graphic units, for example 250 / 500 = 0.5.
                    // Snapping may have widened the rectangle: without stretching, a width of 251
                    // paints 251 * 500 / 250 = 502 buffer pixels, the last two from the pad mode.
                    // With stretching the transform absorbs the difference and 500 are painted.
                    transform.Scale(w / b.width, h / b.height);
                    double paintedWidth = rect[2], paintedHeight = rect[3];
                    if (m_stretchHorizontally)
                    {
                        transform.Scale(rect[2] / w, 1.0);
                        paintedWidth = w;
                    }
                    if (m_stretchVertically)
                    {
                        transform.Scale(1.0, rect[3] / h);
                        paintedHeight = h;
                    }
                    paintWidth = paintedWidth * b.width / w;
                    paintHeight = paintedHeight * b.height / h;
                }
                else
                    transform.Scale(rect[2] / b.width, rect[3] / b.height);
                surface.GetSource().SetBitmap(buffer, 0, 0, tile ? kExtendPad : kExtendNone, kFilterBilinear);
                path.Clear();
                path.Rectangle(0, 0, paintWidth, paintHeight);
                surface.ClipWithPath();
                if (tile && m_opacity == 1.0)
                    surface.Paint();
                else
                    surface.PaintWithAlpha(m_opacity);
            }
        }
    }
    surface.RestoreState();
}

bool CImageGraphics::HitTest(const Core::C2DPoint& point) const
{
    const Core::C2DSize image = GetImageSize();
    if (m_mode == kModeTile)
    {
        // Each tile repeats the picture's hit area: with a 100-wide picture, x = 250 tests column
        // 50. The zero check guards the remainder.
        if (image.width == 0 || image.height == 0)
            return false;
        // The remainder keeps the point's sign, as C++'s % does.
        return m_catalog.HitTest(0, Core::C2DPoint(point.x % image.width, point.y % image.height), Core::C2DPoint());
    }
    if (m_mode == kModeStretch)
    {
        const Core::C2DSize size = GetSize();
        if (size.width == 0 || size.height == 0)
            return false;
        // With a 100-wide picture in a 200-wide rectangle kx is 0.5, so x = 51 gives 25.5 and
        // rounds to 26. An empty picture gives a zero factor, and the point goes on unscaled.
        const double kx = double(image.width) / size.width, ky = double(image.height) / size.height;
        Core::C2DPoint p = point;
        if (kx != 0.0 && ky != 0.0)
            p = Core::C2DPoint(RoundHalfAway(point.x * kx), RoundHalfAway(point.y * ky));
        return m_catalog.HitTest(0, p, Core::C2DPoint());
    }
    return m_catalog.HitTest(0, point, Core::C2DPoint());
}

} // namespace Velmo::Graphics
