#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Graphics/2DDrawer.h"

#include <memory>

namespace Velmo::Graphics
{
class CDIBBitmap;
}

namespace Velmo::GUI
{
class CWidgetBase;

// Draws one widget into a device context: clipped to its window size, and,
// below full opacity, through a 32-bit translucency buffer blended with the
// widget's alpha (kept between paints, dropped when the opacity returns to 1).
// GUI thread only; not copyable.
class CWidgetDrawer
{
public:
    explicit CWidgetDrawer(CWidgetBase& widget);
    virtual ~CWidgetDrawer();
    CWidgetDrawer(const CWidgetDrawer&) = delete;
    CWidgetDrawer& operator=(const CWidgetDrawer&) = delete;

    virtual void Draw(Win32::HDC hdc);
    // Whether the window answers a point (logical units) as its own.
    virtual bool HitTest(const Core::C2DPoint& point) const;

    // Starts listening to the widget's opacity (once the widget is built).
    void Listen();

private:
    void OnOpacityChanged();

    CWidgetBase& widget;
    std::unique_ptr<Graphics::CDIBBitmap> translucency;
    Core::TCommand<CWidgetDrawer> opacityListener;
    bool listening = false;
};

} // namespace Velmo::GUI
