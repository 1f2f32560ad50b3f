#pragma once

#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/2DRectangle.h"
#include "Velmo/Core/2DSize.h"

#include <vector>

namespace Velmo::Graphics
{

class IDrawSurface;
class ISharedImageResource;

// One slot of an image catalog: a picture and an optional hit mask, both owned.
class CImageElement
{
public:
    CImageElement(ISharedImageResource* picture, ISharedImageResource* hitMask)
        : m_picture(picture), m_hitMask(hitMask) {}
    CImageElement(const CImageElement&) = delete;
    CImageElement& operator=(const CImageElement&) = delete;
    virtual ~CImageElement();

    // Draws the part of the picture inside rect (x, y, width, height, logical units)
    // with the rectangle's corner placed at position.
    virtual void DrawPart(IDrawSurface& surface, const double rect[4], const double position[2]) = 0;
    virtual void DrawPart(IDrawSurface& surface, const Core::C2DRectangle& rect, const Core::C2DPoint& position) = 0;
    // The whole picture with its origin at position.
    virtual void DrawAt(IDrawSurface& surface, const Core::C2DPoint& position) = 0;

    ISharedImageResource* GetPicture() const { return m_picture; }
    ISharedImageResource* GetHitMask() const { return m_hitMask; }

private:
    ISharedImageResource* m_picture;
    ISharedImageResource* m_hitMask;
};

// The element drawn at full opacity.
class CNormalImageElement : public CImageElement
{
public:
    using CImageElement::CImageElement;

    void DrawPart(IDrawSurface& surface, const double rect[4], const double position[2]) override;
    void DrawPart(IDrawSurface& surface, const Core::C2DRectangle& rect, const Core::C2DPoint& position) override;
    void DrawAt(IDrawSurface& surface, const Core::C2DPoint& position) override;
};

// A numbered list of picture slots; indexes past the end or empty slots give the
// neutral answers (nothing drawn, no hit, transparent, size (0, 0)). Owns its
// elements. GUI thread only. Not copyable.
class CImageCatalog
{
public:
    explicit CImageCatalog(int count);
    CImageCatalog(const CImageCatalog&) = delete;
    CImageCatalog& operator=(const CImageCatalog&) = delete;
    virtual ~CImageCatalog();

    int GetCount() const { return int(m_elements.size()); }
    // Replaces the slot's element by one owning both objects; an index out of range
    // takes nothing (the caller keeps the objects).
    void SetImage(int index, ISharedImageResource* picture, ISharedImageResource* hitMask);
    // The slot's picture; null for an index out of range or an empty slot.
    ISharedImageResource* GetImage(int index) const;
    Core::C2DSize GetImageSize(int index) const;
    bool SetImageOpacity(int index, double opacity);
    bool HasTransparency(int index) const;
    // Whether both slots show the same native picture object.
    bool IsSameImage(int a, int b) const;
    // The mask's hit test, or the picture's rectangle, at point - origin.
    bool HitTest(int index, const Core::C2DPoint& point, const Core::C2DPoint& origin) const;
    void DrawImagePart(int index, IDrawSurface& surface, const double rect[4], const double position[2]);
    void DrawImagePart(int index, IDrawSurface& surface, const Core::C2DRectangle& rect,
                       const Core::C2DPoint& position);
    // Largest width and largest height over all slots.
    Core::C2DSize GetMaxImageSize() const;

protected:
    CImageElement* Element(int index) const;

    std::vector<CImageElement*> m_elements;
};

// A catalog whose slot count can change.
class CDynamicImageCatalog : public CImageCatalog
{
public:
    CDynamicImageCatalog() : CImageCatalog(0) {}
    // Destroys the elements of slots n and above; new slots are empty. Negative counts as 0.
    void SetCount(int count);
};

} // namespace Velmo::Graphics
