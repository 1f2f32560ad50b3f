/*
 * Wraps a GDI region and answers in rectangles of position and size, where GDI works with edges.
 * Intersect and Offset change the held region in place, while GetIntersectionBox works on a
 * temporary one.
 */
#include "Velmo/Graphics/Simple2DRegion.h"

namespace Velmo::Graphics
{
namespace
{
Win32::HRGN RegionOf(const Core::C2DRectangle& r)
{
    // GDI takes the right and bottom edges, which lie outside the area: x 10 with width 5 covers
    // 10 to 14 and passes 15.
    return Win32::CreateRectRgn(r.x, r.y, r.x + r.width, r.y + r.height);
}

Core::C2DRectangle BoxOf(Win32::HRGN region)
{
    Win32::RECT box{};
    // A failed query, such as one on a null handle, gives a default rectangle.
    if (Win32::GetRgnBox(region, &box) == Win32::ERROR)
        return Core::C2DRectangle();
    return Core::C2DRectangle(box.left, box.top, box.right - box.left, box.bottom - box.top);
}
} // namespace

CSimple2DRegion::CSimple2DRegion(const Core::C2DRectangle& rectangle) : m_region(RegionOf(rectangle)), m_owned(1) {}

CSimple2DRegion::~CSimple2DRegion()
{
    if (m_owned && m_region)
        Win32::DeleteObject(m_region);
}

Core::C2DRectangle CSimple2DRegion::GetBoundingBox() const
{
    return BoxOf(m_region);
}

bool CSimple2DRegion::IsEmpty() const
{
    const Core::C2DRectangle box = GetBoundingBox();
    return box.width == 0 || box.height == 0;
}

ISimple2DRegion* CSimple2DRegion::Clone() const
{
    auto* copy = new CSimple2DRegion(Core::C2DRectangle());
    // CombineRgn needs an existing destination region, hence the placeholder made first; RGN_COPY
    // then replaces its area and ignores the second source.
    Win32::CombineRgn(copy->m_region, m_region, nullptr, Win32::RGN_COPY);
    return copy;
}

void CSimple2DRegion::Intersect(const Core::C2DRectangle& rectangle)
{
    Win32::HRGN temporary = RegionOf(rectangle);
    // GDI allows the destination to be one of the sources, so the handle stays the same for those
    // who hold it.
    Win32::CombineRgn(m_region, temporary, m_region, Win32::RGN_AND);
    Win32::DeleteObject(temporary);
}

void CSimple2DRegion::Offset(const Core::C2DPoint& offset)
{
    Win32::OffsetRgn(m_region, offset.x, offset.y);
}

Core::C2DRectangle CSimple2DRegion::GetIntersectionBox(const Core::C2DRectangle& rectangle) const
{
    Win32::HRGN temporary = RegionOf(rectangle);
    // The result goes into the temporary region, which leaves m_region unchanged.
    Win32::CombineRgn(temporary, temporary, m_region, Win32::RGN_AND);
    const Core::C2DRectangle box = BoxOf(temporary);
    Win32::DeleteObject(temporary);
    return box;
}
} // namespace Velmo::Graphics
