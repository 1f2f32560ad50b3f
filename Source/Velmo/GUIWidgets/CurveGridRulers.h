#pragma once

// A grid and value scales that follow a curve's axes: each widget holds its own curve viewer
// control connected to the same curve as the graph, and builds the grid or ruler drawer on
// that control's configurations. The control's orientation does not turn them. Display only.

#include "Velmo/GUIWidgets/CurveViewerControl.h"
#include "Velmo/GUIWidgets/GridGraphics.h"
#include "Velmo/GUIWidgets/RulerGraphics.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

// "CURVE_GRID": x as vertical lines, y as horizontal lines.
class CGUICurveGridViewer : public GUI::CLightWidget
{
public:
    explicit CGUICurveGridViewer(Controls::ConstCurveObject* curve = nullptr);
    ~CGUICurveGridViewer() override;

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    Controls::CCurveViewer& GetControl() { return control; }
    CGridGraphics& GetGridGraphics() { return graphics; }

private:
    Controls::CCurveViewer control;
    CGridGraphics graphics;
};

// "CURVE_XSCALE" (horizontal, on the x configuration) and "CURVE_YSCALE" (vertical, on the y
// configuration).
class CGUICurveRuler : public GUI::CLightWidget
{
public:
    CGUICurveRuler(Controls::ConstCurveObject* curve, bool yAxis);
    ~CGUICurveRuler() override;

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    Controls::CCurveViewer& GetControl() { return control; }
    CGUIRulerGraphics& GetRulerGraphics() { return graphics; }

private:
    Controls::CCurveViewer control;
    CGUIRulerGraphics graphics;
};

class CGUIXCurveRuler : public CGUICurveRuler
{
public:
    explicit CGUIXCurveRuler(Controls::ConstCurveObject* curve = nullptr) : CGUICurveRuler(curve, false) {}
};

class CGUIYCurveRuler : public CGUICurveRuler
{
public:
    explicit CGUIYCurveRuler(Controls::ConstCurveObject* curve = nullptr) : CGUICurveRuler(curve, true) {}
};

} // namespace Velmo::DataModel::GUIWidgets
