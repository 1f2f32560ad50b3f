#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/2DRectangle.h"

namespace Velmo::Graphics
{
// An area made of rectangles: update and clip areas of the widgets.
class ISimple2DRegion
{
public:
    virtual Core::C2DRectangle GetBoundingBox() const = 0;
    virtual bool IsEmpty() const = 0;
    // A new region with a copy of the area; the caller owns it.
    virtual ISimple2DRegion* Clone() const = 0;
    // Keeps only the part inside the rectangle.
    virtual void Intersect(const Core::C2DRectangle& rectangle) = 0;
    virtual void Offset(const Core::C2DPoint& offset) = 0;
    // The bounding box of the part inside the rectangle; the region is unchanged.
    virtual Core::C2DRectangle GetIntersectionBox(const Core::C2DRectangle& rectangle) const = 0;
    virtual ~ISimple2DRegion() = default;
};

// A region over a GDI region that it owns; its users may fill the handle
// directly (GetUpdateRgn, GetClipRgn, CombineRgn).
class CSimple2DRegion : public virtual ISimple2DRegion
{
public:
    explicit CSimple2DRegion(const Core::C2DRectangle& rectangle);
    ~CSimple2DRegion() override;
    CSimple2DRegion(const CSimple2DRegion&) = delete;
    CSimple2DRegion& operator=(const CSimple2DRegion&) = delete;

    Core::C2DRectangle GetBoundingBox() const override;
    bool IsEmpty() const override;
    ISimple2DRegion* Clone() const override;
    void Intersect(const Core::C2DRectangle& rectangle) override;
    void Offset(const Core::C2DPoint& offset) override;
    Core::C2DRectangle GetIntersectionBox(const Core::C2DRectangle& rectangle) const override;

    Win32::HRGN GetHRGN() const { return m_region; }

private:
    Win32::HRGN m_region;
    int32_t m_owned;
};
} // namespace Velmo::Graphics
