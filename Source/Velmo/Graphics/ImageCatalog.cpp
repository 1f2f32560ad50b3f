/*
 * Keeps numbered slots of pictures and draws, measures and hit-tests them by index. Calls go
 * through Element or GetImage, which turn a bad index or empty slot into null, and each method
 * then gives its neutral answer. The catalog owns the elements and they own their picture and
 * mask, so replacing a slot or shrinking the catalog destroys these objects.
 */
#include "Velmo/Graphics/ImageCatalog.h"

#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/SharedImageResource.h"

#include <algorithm>

namespace Velmo::Graphics
{

CImageElement::~CImageElement()
{
    delete m_picture;
    delete m_hitMask;
}

void CNormalImageElement::DrawPart(IDrawSurface& surface, const double rect[4], const double position[2])
{
    ISharedImageResource* picture = GetPicture();
    if (!picture)
        return;
    surface.SaveState();
    IDrawTransform& transform = surface.GetTransform();
    transform.Translate(position[0], position[1]);
    // Together the two translations move the rectangle's corner to position: with rect at (10, 20)
    // and position (100, 50), picture point (10, 20) lands on (100, 50). The clip rectangle below
    // is therefore given in picture coordinates.
    transform.Translate(-rect[0], -rect[1]);
    IDrawPath& path = surface.GetPath();
    path.Clear();
    path.Rectangle(rect[0], rect[1], rect[2], rect[3]);
    surface.ClipWithPath();
    picture->Draw(surface);
    // Ends the offset and the clip, so later drawing on the surface is not affected.
    surface.RestoreState();
}

void CNormalImageElement::DrawPart(IDrawSurface& surface, const Core::C2DRectangle& rect,
                                   const Core::C2DPoint& position)
{
    // Widened to double so that both overloads share one drawing path.
    const double r[4] = {double(rect.x), double(rect.y), double(rect.width), double(rect.height)};
    const double p[2] = {double(position.x), double(position.y)};
    DrawPart(surface, r, p);
}

void CNormalImageElement::DrawAt(IDrawSurface& surface, const Core::C2DPoint& position)
{
    ISharedImageResource* picture = GetPicture();
    if (!picture)
        return;
    surface.SaveState();
    surface.GetTransform().Translate(position.x, position.y);
    picture->Draw(surface);
    surface.RestoreState();
}

// A negative count is raised to 0 first, as the cast to size_t would make it huge.
CImageCatalog::CImageCatalog(int count) : m_elements(size_t(std::max(count, 0)), nullptr) {}

CImageCatalog::~CImageCatalog()
{
    for (CImageElement* element : m_elements)
        delete element;
}

CImageElement* CImageCatalog::Element(int index) const
{
    return index >= 0 && index < GetCount() ? m_elements[size_t(index)] : nullptr;
}

void CImageCatalog::SetImage(int index, ISharedImageResource* picture, ISharedImageResource* hitMask)
{
    if (index < 0 || index >= GetCount())
        return;
    // The old element takes its picture and mask with it, so the new ones must not be the objects
    // this slot already owns; pass a separate share instead.
    delete m_elements[size_t(index)];
    m_elements[size_t(index)] = new CNormalImageElement(picture, hitMask);
}

ISharedImageResource* CImageCatalog::GetImage(int index) const
{
    const CImageElement* element = Element(index);
    return element ? element->GetPicture() : nullptr;
}

Core::C2DSize CImageCatalog::GetImageSize(int index) const
{
    const ISharedImageResource* picture = GetImage(index);
    return picture ? picture->GetSize() : Core::C2DSize();
}

bool CImageCatalog::SetImageOpacity(int index, double opacity)
{
    ISharedImageResource* picture = GetImage(index);
    // A slot without picture reports success.
    return picture ? picture->SetOpacity(opacity) : true;
}

bool CImageCatalog::HasTransparency(int index) const
{
    ISharedImageResource* picture = GetImage(index);
    return picture ? picture->HasTransparency() : true;
}

bool CImageCatalog::IsSameImage(int a, int b) const
{
    const ISharedImageResource* first = GetImage(a);
    const ISharedImageResource* second = GetImage(b);
    // Compares the native objects, so two separate shares of one picture match. Two empty slots do
    // not.
    return first && second && first->GetNativeObject() == second->GetNativeObject();
}

bool CImageCatalog::HitTest(int index, const Core::C2DPoint& point, const Core::C2DPoint& origin) const
{
    const CImageElement* element = Element(index);
    if (!element)
        return false;
    const Core::C2DPoint q(point.x - origin.x, point.y - origin.y);
    // A mask decides alone; the picture's size is then not looked at.
    if (const ISharedImageResource* mask = element->GetHitMask())
        return mask->HitTest(q);
    const ISharedImageResource* picture = element->GetPicture();
    if (!picture)
        return false;
    const Core::C2DSize size = picture->GetSize();
    // The right and bottom edges are outside: with origin x 100 and width 40, x 139 hits and 140
    // misses.
    return q.x >= 0 && q.x < size.width && q.y >= 0 && q.y < size.height;
}

void CImageCatalog::DrawImagePart(int index, IDrawSurface& surface, const double rect[4], const double position[2])
{
    if (CImageElement* element = Element(index))
        element->DrawPart(surface, rect, position);
}

void CImageCatalog::DrawImagePart(int index, IDrawSurface& surface, const Core::C2DRectangle& rect,
                                  const Core::C2DPoint& position)
{
    if (CImageElement* element = Element(index))
        element->DrawPart(surface, rect, position);
}

// Width and height may come from different slots: 30 x 10 and 20 x 40 give 30 x 40. Empty slots
// add nothing.
Core::C2DSize CImageCatalog::GetMaxImageSize() const
{
    Core::C2DSize result;
    for (int i = 0; i < GetCount(); ++i)
    {
        const Core::C2DSize size = GetImageSize(i);
        result.width = std::max(result.width, size.width);
        result.height = std::max(result.height, size.height);
    }
    return result;
}

void CDynamicImageCatalog::SetCount(int count)
{
    const size_t n = size_t(std::max(count, 0));
    // The vector holds plain pointers, so resize would drop them without destroying the elements.
    // Going from 5 slots to 3 deletes 3 and 4.
    for (size_t i = n; i < m_elements.size(); ++i)
        delete m_elements[i];
    m_elements.resize(n, nullptr);
}

} // namespace Velmo::Graphics
