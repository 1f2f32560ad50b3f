#pragma once

#include "Velmo/Core/Color.h"
#include "Velmo/Graphics/2DGraphicsBase.h"

namespace Velmo::Graphics
{

// Draws nothing; transparent and hit-testable as constructed.
class C2DEmptyGraphics : public C2DGraphicsBase
{
public:
    C2DEmptyGraphics(bool transparent, bool hitTestable) : m_transparent(transparent), m_hitTestable(hitTestable) {}

    void Draw(IDrawSurface& surface) override {}
    // Inside the size when hit-testable, else never.
    bool HitTest(const Core::C2DPoint& point) const override;
    bool SetOpacity(double opacity) override { return true; }
    bool IsTransparent() const override { return m_transparent; }

private:
    bool m_transparent;
    bool m_hitTestable;
};

// Fills its rectangle with one colour at its own opacity.
class CColorDrawer : public C2DGraphicsBase
{
public:
    CColorDrawer(const Core::CColor& colour, bool hitTestable) : m_colour(colour), m_hitTestable(hitTestable) {}

    void Draw(IDrawSurface& surface) override;
    // The hit-testable flag, wherever the point is.
    bool HitTest(const Core::C2DPoint& point) const override { return m_hitTestable; }
    // Stored without a redraw; the caller redraws.
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override { return false; }

    Core::CColor GetColor() const { return m_colour; }
    void SetColor(const Core::CColor& colour);

private:
    Core::CColor m_colour;
    bool m_hitTestable;
    double m_opacity = 1.0;
};

// A one-pixel outline inside its rectangle; never hit, always transparent.
class C2DRectangleGraphics : public C2DGraphicsBase
{
public:
    void Draw(IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) const override { return false; }
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override { return true; }

    void SetColor(const Core::CColor& colour);

private:
    Core::CColor m_colour{255, 255, 255};
    double m_opacity = 1.0;
};

} // namespace Velmo::Graphics
