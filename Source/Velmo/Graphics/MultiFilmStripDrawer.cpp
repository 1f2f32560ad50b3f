/*
 * Shows one frame by sliding a frame-sized window along the strip: Draw offsets the rectangle it
 * takes from the picture, and HitTest offsets the point by the same distance, cut to whole pixels.
 * The window's extent is the graphic's own size, which UpdateSize derives from the catalog.
 */
#include "Velmo/Graphics/MultiFilmStripDrawer.h"

namespace Velmo::Graphics
{

// Changing the frame count, the orientation or the pictures does not resize the graphic, so call
// this afterwards.
void CMultiFilmStripDrawer::UpdateSize()
{
    Core::C2DSize size = m_catalog.GetMaxImageSize();
    if (m_vertical)
        size.height /= FrameCount();
    else
        size.width /= FrameCount();
    SetSize(size);
}

void CMultiFilmStripDrawer::SetImageIndex(int index)
{
    if (index == m_index)
        return;
    const bool same = m_catalog.IsSameImage(index, m_index);
    m_index = index;
    if (!same)
        Invalidate();
}

void CMultiFilmStripDrawer::SetFrame(int frame)
{
    if (frame == m_frame)
        return;
    m_frame = frame;
    Invalidate();
}

void CMultiFilmStripDrawer::Draw(IDrawSurface& surface)
{
    const Core::C2DSize size = GetSize();
    const Core::C2DSize image = m_catalog.GetImageSize(m_index);
    double rect[4] = {0.0, 0.0, double(size.width), double(size.height)};
    // Multiplying before dividing keeps uneven strips in step: frame 2 of 3 in a height of 100
    // starts at 66.67.
    if (m_vertical)
        rect[1] = double(m_frame) * image.height / FrameCount();
    else
        rect[0] = double(m_frame) * image.width / FrameCount();
    const double origin[2] = {0.0, 0.0};
    m_catalog.DrawImagePart(m_index, surface, rect, origin);
}

bool CMultiFilmStripDrawer::HitTest(const Core::C2DPoint& point) const
{
    const Core::C2DSize size = GetSize();
    // Without this bound a point outside the graphic could hit a neighbouring frame.
    if (point.x < 0 || point.x >= size.width || point.y < 0 || point.y >= size.height)
        return false;
    const Core::C2DSize image = m_catalog.GetImageSize(m_index);
    // 64-bit products: frame numbers come from parameters and may be large.
    Core::C2DPoint p = point;
    if (m_vertical)
        p.y += int32_t(int64_t(m_frame) * image.height / FrameCount());
    else
        p.x += int32_t(int64_t(m_frame) * image.width / FrameCount());
    return m_catalog.HitTest(m_index, p, Core::C2DPoint());
}

} // namespace Velmo::Graphics
