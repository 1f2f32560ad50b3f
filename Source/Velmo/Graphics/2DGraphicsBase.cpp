/*
 * Gives graphics objects a stored size with a change event, a redraw request for the whole area,
 * and clip exclusion for opaque ones.
 */
#include "Velmo/Graphics/2DGraphicsBase.h"

#include "Velmo/Graphics/DrawingHelpers.h"

namespace Velmo::Graphics
{

void C2DGraphicsBase::SetSize(const Core::C2DSize& size)
{
    // Compared before clamping: (-5, 10) over a stored (0, 10) still notifies.
    if (size == m_size)
        return;
    // Negative sides are stored as 0, so code that reads the size need not handle them.
    m_size = Core::C2DSize(size.width < 0 ? 0 : size.width, size.height < 0 ? 0 : size.height);
    m_sizeChangedEvent.Notify();
}

void C2DGraphicsBase::ExcludeFromClip(IDrawSurface& surface, const Core::C2DPoint& position,
                                      const Core::C2DRectangle& clip)
{
    // Pixels under a transparent object show through, so they must stay in the clip to be painted.
    if (IsTransparent())
        return;
    const Core::C2DRectangle r = Core::C2DRectangle::Intersection(Core::C2DRectangle(position, m_size), clip);
    if (r.width > 0 && r.height > 0)
        Graphics::ExcludeFromClip(surface, r);
}

void C2DGraphicsBase::Invalidate()
{
    m_redrawEvent.Notify(Core::C2DRectangle(0, 0, m_size.width, m_size.height));
}

} // namespace Velmo::Graphics
