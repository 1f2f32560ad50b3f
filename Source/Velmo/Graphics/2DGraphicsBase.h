#pragma once

#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Graphics/2DGraphics.h"

namespace Velmo::Graphics
{

// Base of every concrete graphics object: keeps the size (never negative) and the
// size-changed and redraw events. Derived classes draw, hit-test, say whether they
// are transparent and call Invalidate() when their look changes.
// Listeners must be removed by their owners before the object dies. Not copyable.
class C2DGraphicsBase : public virtual I2DGraphics,
                        public virtual I2DDrawer,
                        public virtual I2DSize,
                        public virtual IConst2DSize
{
public:
    C2DGraphicsBase() = default;
    C2DGraphicsBase(const C2DGraphicsBase&) = delete;
    C2DGraphicsBase& operator=(const C2DGraphicsBase&) = delete;

    // IConst2DSize, I2DSize
    Core::C2DSize GetSize() const override { return m_size; }
    Core::IEventProvider& GetSizeChangedEvent() override { return m_sizeChangedEvent; }
    // Stores and notifies when the given size differs from the stored one; negative
    // components are stored as 0.
    void SetSize(const Core::C2DSize& size) override;

    // I2DDrawer
    bool SetOpacity(double opacity) override { return false; }

    // I2DGraphics
    Core::TIArgEventProvider<const Core::C2DRectangle&>& GetRedrawEvent() override { return m_redrawEvent; }
    // Opaque objects take (position, size) intersected with clip out of the surface's clip.
    void ExcludeFromClip(IDrawSurface& surface, const Core::C2DPoint& position,
                         const Core::C2DRectangle& clip) override;
    void SetScaleFactor(double factor) override {}

    // Notifies the redraw event with (0, 0, width, height).
    void Invalidate();

private:
    Core::C2DSize m_size;
    Core::CEventProvider m_sizeChangedEvent;
    Core::TArgEventProvider<const Core::C2DRectangle&> m_redrawEvent;
};

} // namespace Velmo::Graphics
