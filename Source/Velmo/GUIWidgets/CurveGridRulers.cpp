/*
 * Joins a grid drawer and a ruler drawer to the axis configurations of the curve viewer control
 * that each widget owns.
 */
#include "Velmo/GUIWidgets/CurveGridRulers.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUICurveGridViewer::CGUICurveGridViewer(Controls::ConstCurveObject* curve)
    : control(curve), graphics(&control.GetXConfig(), &control.GetYConfig())
{
    ConnectGraphics();
    SetMouseSensitive(false);
}

CGUICurveGridViewer::~CGUICurveGridViewer()
{
    DisconnectGraphics();
}

CGUICurveRuler::CGUICurveRuler(Controls::ConstCurveObject* curve, bool yAxis)
    : control(curve), graphics(yAxis ? &control.GetYConfig() : &control.GetXConfig())
{
    // Orientation 1 goes with the y configuration picked in the initializer list, 0 with the x
    // one.
    graphics.SetOrientation(yAxis ? 1 : 0);
    SetMouseSensitive(false);
    ConnectGraphics();
}

CGUICurveRuler::~CGUICurveRuler()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
