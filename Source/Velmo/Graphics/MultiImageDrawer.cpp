/*
 * Forwards drawing, hit testing, opacity and transparency to the catalog under the current index,
 * and requests a redraw when that index changes.
 */
#include "Velmo/Graphics/MultiImageDrawer.h"

namespace Velmo::Graphics
{

void CMultiImageDrawer::Draw(IDrawSurface& surface)
{
    const Core::C2DSize size = GetSize();
    m_catalog.DrawImagePart(m_index, surface, Core::C2DRectangle(0, 0, size.width, size.height), Core::C2DPoint());
}

bool CMultiImageDrawer::HitTest(const Core::C2DPoint& point) const
{
    return m_catalog.HitTest(m_index, point, Core::C2DPoint());
}

bool CMultiImageDrawer::SetOpacity(double opacity)
{
    // Goes to the current slot alone; SetImageIndex does not carry the value over to the next one.
    return m_catalog.SetImageOpacity(m_index, opacity);
}

bool CMultiImageDrawer::IsTransparent() const
{
    return m_catalog.HasTransparency(m_index);
}

void CMultiImageDrawer::SetImageIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    Invalidate();
}

} // namespace Velmo::Graphics
