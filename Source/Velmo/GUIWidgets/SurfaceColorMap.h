#pragma once

// A surface model object drawn as a colour map: the widget is divided into cells, each
// coloured by the surface's value there through a two-colour gradient, and the cells are
// stretched smoothly over the widget. Cells whose value is not finite stay transparent.
// UI thread only.

#include "Velmo/Core/Command.h"
#include "Velmo/GUIWidgets/ColorMapDrawerBase.h"
#include "Velmo/GUIWidgets/SurfaceViewerControl.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/SharedBitmap.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUISurfaceColorMapDrawer : public CColorMapDrawerBase
{
public:
    // The viewer is borrowed and must outlive the drawer.
    explicit CGUISurfaceColorMapDrawer(Controls::CSurfaceViewer* viewer);
    ~CGUISurfaceColorMapDrawer() override;

    // 0 horizontal, 1 vertical (the surface's x runs upwards, its y to the right).
    void SetOrientation(int value);

    double GetXExtraPixels() const;
    double GetYExtraPixels() const;
    // The cells as last computed, one pixel each, top row first (grows, never shrinks).
    const Graphics::CDIBBitmap& GetCells() const { return cells; }

    // I2DDrawer
    void Draw(Graphics::IDrawSurface& surface) override;
    // I2DGraphics
    bool IsTransparent() const override { return false; }

private:
    void OnChanged() { Invalidate(); }

    Controls::CSurfaceViewer* viewer;
    Graphics::CDIBBitmap cells{Core::C2DSize(0, 0), 32};
    Core::TCommand<CGUISurfaceColorMapDrawer> redrawCommand{this, &CGUISurfaceColorMapDrawer::OnChanged};
    int orientation = 0;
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
