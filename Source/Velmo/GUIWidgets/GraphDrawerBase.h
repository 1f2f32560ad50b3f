#pragma once

// What the graph drawers share: a hit everywhere, the opacity they draw with, the
// extra-pixels event raised on zoom and size changes (zoomCommand), a redraw on their
// sources' changes (redrawCommand), and a store that redraws only on a real change.
// UI thread only.

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Graphics/2DGraphicsBase.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGraphDrawerBase : public Graphics::C2DGraphicsBase
{
public:
    Core::IEventProvider& GetExtraPixelsChangedEvent() { return extraPixelsChangedEvent; }

    // I2DDrawer
    bool HitTest(const Core::C2DPoint&) const override { return true; }
    bool SetOpacity(double value) override
    {
        opacity = value;
        return true;
    }
    // I2DGraphics
    void SetScaleFactor(double) override {}

protected:
    // Stores `value` and redraws, unless it is the stored one or NaN.
    template <class T>
    void Set(T& stored, const T& value)
    {
        if (stored == value || value != value)
            return;
        stored = value;
        Invalidate();
    }

    double opacity = 1.0;
    Core::TCommand<CGraphDrawerBase> zoomCommand{this, &CGraphDrawerBase::OnZoom};
    Core::TCommand<CGraphDrawerBase> redrawCommand{this, &CGraphDrawerBase::OnChanged};

private:
    void OnZoom() { extraPixelsChangedEvent.Notify(); }
    void OnChanged() { Invalidate(); }

    Core::CEventProvider extraPixelsChangedEvent;
};

} // namespace Velmo::DataModel::GUIWidgets
