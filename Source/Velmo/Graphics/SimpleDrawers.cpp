/*
 * Simple graphics that draw nothing, a filled rectangle or an outline, each placed at the origin
 * and taking its size from GetSize at the time of the call. A new colour invalidates the graphic,
 * whereas a new opacity is only stored and shows at the next Draw.
 */
#include "Velmo/Graphics/SimpleDrawers.h"

#include "Velmo/Graphics/DrawSettings.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawingHelpers.h"

namespace Velmo::Graphics
{

bool C2DEmptyGraphics::HitTest(const Core::C2DPoint& point) const
{
    const Core::C2DSize size = GetSize();
    // The right and bottom edges are outside: at width 10, x 9 hits and x 10 does not, and an
    // empty size is never hit.
    return m_hitTestable && point.x >= 0 && point.x < size.width && point.y >= 0 && point.y < size.height;
}

void CColorDrawer::Draw(IDrawSurface& surface)
{
    const Core::C2DSize size = GetSize();
    SetSourceColor(surface, m_colour, m_opacity);
    FillRectangle(surface, Core::C2DRectangle(0, 0, size.width, size.height));
}

bool CColorDrawer::SetOpacity(double opacity)
{
    m_opacity = opacity;
    return true;
}

void CColorDrawer::SetColor(const Core::CColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    Invalidate();
}

void C2DRectangleGraphics::Draw(IDrawSurface& surface)
{
    const Core::C2DSize size = GetSize();
    // Skipped only when both sides are 0; a 5 x 0 size still goes on to DrawRectangle.
    if (size.width == 0 && size.height == 0)
        return;
    SetSourceColor(surface, m_colour, m_opacity);
    surface.GetSettings().SetLineWidth(1.0);
    DrawRectangle(surface, Core::C2DRectangle(0, 0, size.width, size.height));
}

bool C2DRectangleGraphics::SetOpacity(double opacity)
{
    m_opacity = opacity;
    return true;
}

void C2DRectangleGraphics::SetColor(const Core::CColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    Invalidate();
}

} // namespace Velmo::Graphics
