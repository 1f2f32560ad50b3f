#pragma once

#include "Velmo/Core/2DSize.h"
#include "Velmo/Graphics/2DDrawer.h"

namespace Velmo::Graphics
{

class ISharedBitmap;

// A picture of the graphic resources manager that draws itself at the surface's
// scale, fetching the bitmap that fits. GUI thread only; the caller owns what
// the manager hands out.
class ISharedImageResource : public virtual I2DDrawer
{
public:
    // Size in logical units.
    virtual Core::C2DSize GetSize() const = 0;
    // The picture for a device scale; owned by the caller; may be null.
    virtual ISharedBitmap* GetBitmap(double scale) = 0;
    virtual bool HasTransparency() = 0;
    // While true, drawing extends the edge pixels instead of fading out (stretching).
    virtual void SetPadEdges(bool pad) = 0;
    // The bitmap handle, the SVG image or null: equal objects show the same picture.
    virtual const void* GetNativeObject() const = 0;
};

// The picture of nothing: draws nothing, hits nothing, counts as transparent.
class CEmptyResource : public virtual ISharedImageResource, public virtual I2DDrawer
{
public:
    void Draw(IDrawSurface& surface) override {}
    bool HitTest(const Core::C2DPoint& point) const override { return false; }
    bool SetOpacity(double opacity) override { return true; }
    Core::C2DSize GetSize() const override { return Core::C2DSize(); }
    ISharedBitmap* GetBitmap(double scale) override { return nullptr; }
    bool HasTransparency() override { return true; }
    void SetPadEdges(bool pad) override {}
    const void* GetNativeObject() const override { return nullptr; }
};

} // namespace Velmo::Graphics
