#pragma once

// A surface model object drawn as a colour map: the widget is divided into cells, each
// coloured by the surface's value there through a two-colour gradient, and the cells are
// stretched smoothly over the widget. Cells whose value is not finite stay transparent.
// UI thread only.

#include "Velmo/Core/Color.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/GUIWidgets/SurfaceViewerControl.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/HSVGradient.h"
#include "Velmo/Graphics/SharedBitmap.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUISurfaceColorMapDrawer : public Graphics::C2DGraphicsBase
{
public:
    // The viewer is borrowed and must outlive the drawer.
    explicit CGUISurfaceColorMapDrawer(Controls::CSurfaceViewer* viewer);
    ~CGUISurfaceColorMapDrawer() override;

    // Each stores on a real change, raises the settings-changed event and repaints.
    void SetLowColor(const Core::CColor& colour);
    void SetHighColor(const Core::CColor& colour);
    void SetSampleRate(float rate);
    void SetAntiAlias(bool value);
    // 0 horizontal, 1 vertical (the surface's x runs upwards, its y to the right).
    void SetOrientation(int value);
    bool IsAntiAlias() const { return antiAlias; }

    Core::IEventProvider& GetSettingsChangedEvent() { return settingsChangedEvent; }
    Core::IEventProvider& GetExtraPixelsChangedEvent() { return extraPixelsChangedEvent; }
    double GetXExtraPixels() const;
    double GetYExtraPixels() const;
    // The cells as last computed, one pixel each, top row first (grows, never shrinks).
    const Graphics::CDIBBitmap& GetCells() const { return cells; }

    // I2DDrawer
    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint&) const override { return true; }
    bool SetOpacity(double value) override
    {
        opacity = value;
        return true;
    }
    // I2DGraphics
    bool IsTransparent() const override { return false; }
    void SetScaleFactor(double) override {}

private:
    void OnZoom() { extraPixelsChangedEvent.Notify(); }
    void OnChanged() { Invalidate(); }
    void SettingsChanged();

    Controls::CSurfaceViewer* viewer;
    Core::CColor lowColor{0, 0, 0};
    Core::CColor highColor{255, 255, 255};
    Core::CEventProvider settingsChangedEvent;
    Core::CEventProvider extraPixelsChangedEvent;
    float sampleRate = 1.0f;
    bool antiAlias = false;
    Graphics::CDIBBitmap cells{Core::C2DSize(0, 0), 32};
    Core::TCommand<CGUISurfaceColorMapDrawer> extraPixelsCommand{this, &CGUISurfaceColorMapDrawer::OnZoom};
    Core::TCommand<CGUISurfaceColorMapDrawer> redrawCommand{this, &CGUISurfaceColorMapDrawer::OnChanged};
    Graphics::CHSVGradient gradient;
    int orientation = 0;
    double opacity = 1.0;
};

// The "SURFACE_COLORMAP_2DPLOT" widget: a surface viewer control and the colour map on it.
class CGUISurfaceColorMap : public GUI::CLightWidget
{
public:
    explicit CGUISurfaceColorMap(Controls::ConstSurfaceObject* surface = nullptr);
    ~CGUISurfaceColorMap() override;

    Graphics::I2DGraphics* GetGraphics() override { return &drawer; }
    Controls::CSurfaceViewer& GetControl() { return control; }
    CGUISurfaceColorMapDrawer& GetDrawer() { return drawer; }

private:
    Controls::CSurfaceViewer control;
    CGUISurfaceColorMapDrawer drawer;
};

} // namespace Velmo::DataModel::GUIWidgets
