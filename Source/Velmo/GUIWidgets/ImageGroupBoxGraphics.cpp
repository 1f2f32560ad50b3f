/*
 * Lays out and draws a three by three grid of pictures as one box. A new picture or box size runs
 * Layout, which turns the pictures' natural sizes into a position and a size for the nine parts.
 * Drawing, hit testing and clip exclusion then go through the parts at those positions, so they
 * depend on Layout having run after the last such change.
 */
#include "Velmo/GUIWidgets/ImageGroupBoxGraphics.h"

#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/DrawingHelpers.h"

#include <algorithm>

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
// Sides of each part that touch another part: 1 top, 2 left, 4 bottom, 8 right.
constexpr int kInnerEdges[9] = {12, 14, 6, 13, 15, 7, 9, 11, 3};

bool IsCorner(int part)
{
    return part == 0 || part == 2 || part == 6 || part == 8;
}
} // namespace

CImageGroupBoxGraphics::CImageGroupBoxGraphics()
{
    for (int i = 0; i < kPartCount; ++i)
    {
        parts[i].SetSnapFlags(kInnerEdges[i]);
        if (!IsCorner(i))
            parts[i].SetMode(fillMode);
    }
}

void CImageGroupBoxGraphics::SetPartBitmap(int part, Graphics::ISharedImageResource* picture)
{
    if (part < 0 || part >= kPartCount)
        return;
    parts[part].SetImage(picture, nullptr);
    // A picture's natural size also moves and resizes its neighbours, so the whole grid is laid
    // out again.
    Layout();
    Invalidate();
}

void CImageGroupBoxGraphics::SetFillMode(int mode)
{
    if (mode == fillMode)
        return;
    fillMode = mode;
    for (int i = 0; i < kPartCount; ++i)
        if (!IsCorner(i))
            parts[i].SetMode(mode);
    Invalidate();
}

void CImageGroupBoxGraphics::SetSize(const Core::C2DSize& size)
{
    // Layout reads GetSize, so the base has to store the new size first.
    C2DGraphicsBase::SetSize(size);
    Layout();
}

void CImageGroupBoxGraphics::Layout()
{
    const int w = GetSize().width, h = GetSize().height;
    Core::C2DSize natural[kPartCount];
    for (int i = 0; i < kPartCount; ++i)
        natural[i] = parts[i].GetImageSize();
    auto W = [&](int i) { return natural[i].width; };
    auto H = [&](int i) { return natural[i].height; };
    positions[kTopLeft] = {0, 0};
    positions[kTop] = {W(kTopLeft), 0};
    positions[kTopRight] = {w - W(kTopRight), 0};
    positions[kLeft] = {0, H(kTopLeft)};
    // The centre starts after the left and top edges, not after the corners, so edges thinner than
    // the corners make it overlap them.
    positions[kCenter] = {W(kLeft), H(kTop)};
    positions[kRight] = {w - W(kRight), H(kTopRight)};
    positions[kBottomLeft] = {0, h - H(kBottomLeft)};
    positions[kBottom] = {W(kBottomLeft), h - H(kBottom)};
    positions[kBottomRight] = {w - W(kBottomRight), h - H(kBottomRight)};
    Core::C2DSize sizes[kPartCount];
    for (int i = 0; i < kPartCount; ++i)
        sizes[i] = natural[i];
    // The middle parts take what their neighbours leave: in a box 100 wide with top corners 10 and
    // 15 wide, the top edge gets 75. A box narrower than its corners gives 0 instead of a negative
    // size.
    sizes[kTop].width = std::max(0, w - W(kTopLeft) - W(kTopRight));
    sizes[kBottom].width = std::max(0, w - W(kBottomLeft) - W(kBottomRight));
    sizes[kLeft].height = std::max(0, h - H(kTopLeft) - H(kBottomLeft));
    sizes[kRight].height = std::max(0, h - H(kTopRight) - H(kBottomRight));
    sizes[kCenter].width = std::max(0, w - W(kLeft) - W(kRight));
    sizes[kCenter].height = std::max(0, h - H(kTop) - H(kBottom));
    for (int i = 0; i < kPartCount; ++i)
    {
        parts[i].SetSize(sizes[i]);
        const bool middleColumn = i % 3 == 1, middleRow = i / 3 == 1;
        // The middle column's width and the middle row's height are the filled directions, so
        // their flag stays off even where the size happens to equal the picture's.
        parts[i].SetStretchHorizontally(!middleColumn && sizes[i].width == natural[i].width);
        parts[i].SetStretchVertically(!middleRow && sizes[i].height == natural[i].height);
    }
}

void CImageGroupBoxGraphics::Draw(Graphics::IDrawSurface& surface)
{
    for (int i = 0; i < kPartCount; ++i)
    {
        // Restoring the state after each part keeps the translations from adding up.
        surface.SaveState();
        surface.GetTransform().Translate(positions[i].x, positions[i].y);
        parts[i].Draw(surface);
        surface.RestoreState();
    }
}

bool CImageGroupBoxGraphics::HitTest(const Core::C2DPoint& point) const
{
    for (int i = 0; i < kPartCount; ++i)
        if (parts[i].HitTest(Core::C2DPoint(point.x - positions[i].x, point.y - positions[i].y)))
            return true;
    return false;
}

bool CImageGroupBoxGraphics::SetOpacity(double opacity)
{
    bool all = true;
    // The part is called before `all` is tested, so one failure does not keep the later parts from
    // getting the opacity.
    for (auto& part : parts)
        all = part.SetOpacity(opacity) && all;
    return all;
}

bool CImageGroupBoxGraphics::IsTransparent() const
{
    bool empty[kPartCount];
    int emptyCount = 0;
    for (int i = 0; i < kPartCount; ++i)
    {
        const Core::C2DSize size = parts[i].GetImageSize();
        empty[i] = size.width == 0 || size.height == 0;
        emptyCount += empty[i] ? 1 : 0;
        if (!empty[i] && parts[i].IsTransparent())
            return true;
    }
    if (emptyCount == kPartCount)
        return true;
    // With the other eight parts empty, the centre lies at 0, 0 and takes the full size of the
    // box.
    if (emptyCount == kPartCount - 1 && !empty[kCenter])
        return false;
    // A row or column that mixes empty and filled parts counts as a gap. Passing these checks
    // means nine filled parts, since nine empty ones returned above; a lone middle row therefore
    // counts as transparent.
    for (int k = 0; k < 3; ++k)
    {
        const bool row = empty[k * 3] != empty[k * 3 + 1] || empty[k * 3] != empty[k * 3 + 2];
        const bool column = empty[k] != empty[k + 3] || empty[k] != empty[k + 6];
        if (row || column)
            return true;
    }
    return false;
}

void CImageGroupBoxGraphics::ExcludeFromClip(Graphics::IDrawSurface& surface, const Core::C2DPoint& position,
                                             const Core::C2DRectangle& clip)
{
    if (!IsTransparent())
    {
        C2DGraphicsBase::ExcludeFromClip(surface, position, clip);
        return;
    }
    const Core::C2DRectangle box = Core::C2DRectangle::Intersection(Core::C2DRectangle(position, GetSize()), clip);
    if (box.width <= 0 || box.height <= 0)
        return;
    for (int i = 0; i < kPartCount; ++i)
    {
        parts[i].ExcludeFromClip(surface, Core::C2DPoint(position.x + positions[i].x, position.y + positions[i].y),
                                 clip);
        if (Graphics::IsClipEmpty(surface))
            break;
    }
}

} // namespace Velmo::DataModel::GUIWidgets
