#pragma once

// A pad that zooms two axes with the mouse: a left drag selects a rectangle and, on release,
// the x and y zoom and offset params are set so that the selection fills the view; a click
// centres a zoomed view on the clicked point; a left click with the reset modifier, or a
// right click, resets the four params. Moves over the pad also write the pointer's place to
// an x and a y param. Every write is framed by a capture of the params it changes (a zoom
// gesture from press to release, pointer places from the first move to leaving the pad).
// UI thread only.

#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/2DRectangle.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/PointerPositions.h"
#include "Velmo/GUI/DelegatingTargets.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/SimpleDrawers.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIXYZoomSelector;

// The selection rectangle, drawn as a 1-pixel outline.
class CGUIXYZoomSelectorGraphics : public Graphics::C2DGraphicsBase
{
public:
    CGUIXYZoomSelectorGraphics();
    ~CGUIXYZoomSelectorGraphics() override;

    // Repaints the old and the new area when the rectangle changes.
    void SetSelectionRect(const Core::C2DRectangle& rectangle);
    Core::C2DRectangle GetSelectionRect() const;
    Graphics::C2DRectangleGraphics& GetRectangleDrawer() { return rectangleDrawer; }

    // I2DDrawer
    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint&) const override { return true; }
    bool SetOpacity(double opacity) override { return rectangleDrawer.SetOpacity(opacity); }
    // I2DGraphics
    bool IsTransparent() const override { return true; }
    void SetScaleFactor(double) override {}

private:
    void Forward(const Core::C2DRectangle& rectangle);

    Graphics::C2DRectangleGraphics rectangleDrawer;
    Core::TArgCommand<CGUIXYZoomSelectorGraphics, const Core::C2DRectangle&> forwardCommand{
        this, &CGUIXYZoomSelectorGraphics::Forward};
    Core::C2DPoint selectionPosition;
};

class CGUIXYZoomSelectorMouseControl : public GUI::CMouseTarget
{
public:
    CGUIXYZoomSelectorMouseControl(GUI::IMouseTarget* next, CGUIXYZoomSelector* widget);

    // Modifier index of the reset click: 0 Alt (default), 3 Control.
    void SetResetModifierKey(int code) { resetModifier = code; }
    int GetResetModifierKey() const { return resetModifier; }
    bool IsDragging() const { return dragging; }

    void OnLButtonDown(const GUI::IMouseEvent& event) override;
    void OnLButtonUp(const GUI::IMouseEvent& event) override;
    void OnRButtonDown(const GUI::IMouseEvent& event) override;
    void OnRButtonUp(const GUI::IMouseEvent& event) override;
    void OnMouseEnter(const GUI::IMouseEvent& event) override;
    void OnMouseMove(const GUI::IMouseEvent& event) override;
    bool OnMouseDrag(const GUI::IMouseEvent& event) override;
    void OnMouseLeave(const GUI::IEvent& event) override;

private:
    void BeginZoomCapture();
    void EndZoomCapture();

    CGUIXYZoomSelector* widget;
    Core::C2DPoint pressPoint;
    bool dragging = false;
    bool resetting = false;
    bool zoomCaptured = false;
    CPointerPositions pointer;
    int resetModifier = 0;
};

// The "XY_ZOOM_SELECT_PAD" widget.
class CGUIXYZoomSelector : public GUI::CLightWidget
{
public:
    using IParam = Controls::IWritableParamObject;

    CGUIXYZoomSelector(IParam* x = nullptr, IParam* y = nullptr, IParam* xZoom = nullptr, IParam* xOffset = nullptr,
                       IParam* yZoom = nullptr, IParam* yOffset = nullptr);
    ~CGUIXYZoomSelector() override;

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IMouseTarget* GetMouseTarget() override { return &mouseControl; }

    Controls::CParamControl& GetXControl() { return x; }
    Controls::CParamControl& GetYControl() { return y; }
    Controls::CParamControl& GetXZoomControl() { return xZoom; }
    Controls::CParamControl& GetYZoomControl() { return yZoom; }
    Controls::CParamControl& GetXOffsetControl() { return xOffset; }
    Controls::CParamControl& GetYOffsetControl() { return yOffset; }
    CGUIXYZoomSelectorGraphics& GetSelectorGraphics() { return graphics; }
    CGUIXYZoomSelectorMouseControl& GetMouseControl() { return mouseControl; }

private:
    Controls::CParamControl x, y, xZoom, yZoom, xOffset, yOffset;
    CGUIXYZoomSelectorGraphics graphics;
    CGUIXYZoomSelectorMouseControl mouseControl;
};

} // namespace Velmo::DataModel::GUIWidgets
