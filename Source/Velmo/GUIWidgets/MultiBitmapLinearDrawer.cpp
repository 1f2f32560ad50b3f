/*
 * Draws a track as up to four pieces along its axis: the margin before, the filled length, the
 * unfilled length and the margin after. The fraction sets the cut through FillLength, which both
 * Draw and GetFilledRect use, so the picture and the hit test share one boundary. Reversal leaves
 * the cut where it is and swaps the two catalogs, in Pick for drawing and in GetFilledRect for hit
 * testing.
 */
#include "Velmo/GUIWidgets/MultiBitmapLinearDrawer.h"

#include <algorithm>

namespace Velmo::DataModel::GUIWidgets
{

void CMultiBitmapLinearDrawer::SetHorizontal(bool value)
{
    if (value == horizontal)
        return;
    horizontal = value;
    Invalidate();
}

void CMultiBitmapLinearDrawer::SetFrame(int value)
{
    if (value == frame)
        return;
    frame = value;
    Invalidate();
}

void CMultiBitmapLinearDrawer::SetMarginBefore(int value)
{
    if (value == marginBefore)
        return;
    marginBefore = value;
    Invalidate();
}

void CMultiBitmapLinearDrawer::SetMarginAfter(int value)
{
    if (value == marginAfter)
        return;
    marginAfter = value;
    Invalidate();
}

void CMultiBitmapLinearDrawer::SetFraction(float value)
{
    // NaN compares false both ways and is dropped like an equal value. If it were stored, every
    // later value would look unchanged and the track would stick.
    if (!(value < fraction) && !(value > fraction))
        return;
    fraction = value;
    Invalidate();
}

void CMultiBitmapLinearDrawer::SetReversed(bool value)
{
    if (value == reversed)
        return;
    reversed = value;
    Invalidate();
}

Core::C2DSize CMultiBitmapLinearDrawer::GetMaxImageSize() const
{
    const Core::C2DSize a = unfilled.GetMaxImageSize(), b = filled.GetMaxImageSize();
    return Core::C2DSize(std::max(a.width, b.width), std::max(a.height, b.height));
}

int CMultiBitmapLinearDrawer::FreeLength() const
{
    const Core::C2DSize size = GetSize();
    return (horizontal ? size.width : size.height) - marginBefore - marginAfter;
}

int CMultiBitmapLinearDrawer::FillLength() const
{
    // A fraction outside 0..1 (or NaN) never draws past the track.
    const float clamped = fraction > 0.0f ? std::min(fraction, 1.0f) : 0.0f;
    // Margins longer than the track make the free length negative; it then counts as 0.
    const int length = std::max(FreeLength(), 0);
    return int(float(length) * clamped + 0.5f);
}

Core::C2DRectangle CMultiBitmapLinearDrawer::GetFilledRect() const
{
    const Core::C2DSize size = GetSize();
    // The margins belong to the filled part by exact end values: at 0 neither does, at 1 both do.
    // On a track 120 long with margins of 10, 0.25 gives 10 + 25 = 35 and 1 gives 10 + 100 + 10 =
    // 120.
    const int length = (fraction != 0.0f ? marginBefore + FillLength() : 0) + (fraction == 1.0f ? marginAfter : 0);
    if (horizontal)
        return reversed ? Core::C2DRectangle(length, 0, size.width - length, size.height)
                        : Core::C2DRectangle(0, 0, length, size.height);
    return reversed ? Core::C2DRectangle(0, 0, size.width, size.height - length)
                    : Core::C2DRectangle(0, size.height - length, size.width, length);
}

void CMultiBitmapLinearDrawer::Piece(bool filledPiece, Graphics::IDrawSurface& surface,
                                     const Core::C2DRectangle& source, const Core::C2DPoint& at)
{
    if (source.width <= 0 || source.height <= 0)
        return;
    Pick(filledPiece).DrawImagePart(frame, surface, source, at);
}

void CMultiBitmapLinearDrawer::Draw(Graphics::IDrawSurface& surface)
{
    const Core::C2DSize size = GetSize();
    const int W = size.width, H = size.height, m1 = marginBefore, m2 = marginAfter;
    const int F = FillLength(), U = std::max(FreeLength(), 0) - F;
    const bool full = fraction == 1.0f, empty = fraction == 0.0f;
    if (horizontal)
    {
        Piece(!empty, surface, Core::C2DRectangle(0, 0, m1, H), Core::C2DPoint(0, 0));
        // A picture wider than the track is read further right by the excess, while the target
        // stays put: 140 on a track of 120 with a margin of 10 is read from 30 and drawn at 10.
        const int extra = std::max(Pick(true).GetImageSize(frame).width - W, 0);
        Piece(true, surface, Core::C2DRectangle(m1 + extra, 0, F, H), Core::C2DPoint(m1, 0));
        Piece(false, surface, Core::C2DRectangle(m1 + F, 0, U, H), Core::C2DPoint(m1 + F, 0));
        Piece(full, surface, Core::C2DRectangle(W - m2, 0, m2, H), Core::C2DPoint(W - m2, 0));
        return;
    }
    // Vertical tracks fill upwards, so the pieces come in the opposite order from the top. With
    // height 120, margins of 10 and a filled length of 25, the filled piece starts at 10 + 75 =
    // 85, the top of GetFilledRect.
    Piece(full, surface, Core::C2DRectangle(0, 0, W, m2), Core::C2DPoint(0, 0));
    Piece(false, surface, Core::C2DRectangle(0, m2, W, U), Core::C2DPoint(0, m2));
    Piece(true, surface, Core::C2DRectangle(0, m2 + U, W, F), Core::C2DPoint(0, m2 + U));
    Piece(!empty, surface, Core::C2DRectangle(0, H - m1, W, m1), Core::C2DPoint(0, H - m1));
}

bool CMultiBitmapLinearDrawer::HitTest(const Core::C2DPoint& point) const
{
    const Core::C2DRectangle filledRect = GetFilledRect();
    const bool inFilled = point.x >= filledRect.x && point.x < filledRect.x + filledRect.width &&
                          point.y >= filledRect.y && point.y < filledRect.y + filledRect.height;
    // GetFilledRect already accounts for reversal: it names where the filled images show.
    const Graphics::CDynamicImageCatalog& catalog = inFilled ? filled : unfilled;
    return catalog.HitTest(frame, point, Core::C2DPoint());
}

bool CMultiBitmapLinearDrawer::SetOpacity(double opacity)
{
    // Both results are taken before they are combined, so a failure in the first catalog does not
    // skip the second. Only the current frame's images are changed.
    const bool a = unfilled.SetImageOpacity(frame, opacity);
    const bool b = filled.SetImageOpacity(frame, opacity);
    return a && b;
}

bool CMultiBitmapLinearDrawer::IsTransparent() const
{
    // A missing image leaves its piece of the track undrawn, so it counts as transparent.
    return !unfilled.GetImage(frame) || !filled.GetImage(frame) || unfilled.HasTransparency(frame) ||
           filled.HasTransparency(frame);
}

} // namespace Velmo::DataModel::GUIWidgets
