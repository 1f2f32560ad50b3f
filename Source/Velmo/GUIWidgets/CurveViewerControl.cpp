/*
 * Keeps two axis configurations in step with the connected curve and reads its function as graph
 * positions. Changes of the curve's value, its descriptor or a configuration all leave as the
 * changed event, while zoom changes have an event of their own. GetYPosition goes from x position
 * to x value, evaluates the curve there and turns the result into a y position.
 */
#include "Velmo/GUIWidgets/CurveViewerControl.h"

namespace Velmo::DataModel::Controls
{

CCurveViewer::CCurveViewer(ConstCurveObject* newCurve)
{
    xConfig.GetConfigChangedEvent().AddListener(changedCommand);
    yConfig.GetConfigChangedEvent().AddListener(changedCommand);
    xConfig.GetZoomChangedEvent().AddListener(zoomCommand);
    yConfig.GetZoomChangedEvent().AddListener(zoomCommand);
    Connect(newCurve);
}

CCurveViewer::~CCurveViewer()
{
    // Takes the listeners off the curve, which is borrowed and can outlive this control and its
    // commands.
    Connect(nullptr);
    xConfig.GetConfigChangedEvent().RemoveListener(changedCommand);
    yConfig.GetConfigChangedEvent().RemoveListener(changedCommand);
    xConfig.GetZoomChangedEvent().RemoveListener(zoomCommand);
    yConfig.GetZoomChangedEvent().RemoveListener(zoomCommand);
}

void CCurveViewer::Connect(ConstCurveObject* newCurve)
{
    // Releasing the old curve first means that connecting the same curve again does not leave its
    // listeners registered twice.
    if (curve)
    {
        curve->GetValueChangedEvent().RemoveListener(changedCommand);
        curve->GetInfo().GetInfoChangedEvent().RemoveListener(infoCommand);
    }
    curve = newCurve;
    // Disconnecting with null keeps the last axes in the configurations and sends no changed
    // event.
    if (curve)
    {
        curve->GetValueChangedEvent().AddListener(changedCommand);
        curve->GetInfo().GetInfoChangedEvent().AddListener(infoCommand);
        xConfig.SetParamInfo(&curve->GetInfo().GetXInfo());
        yConfig.SetParamInfo(&curve->GetInfo().GetYInfo());
        changedEvent.Notify();
    }
}

void CCurveViewer::OnInfoChanged()
{
    if (!curve)
        return;
    xConfig.SetParamInfo(&curve->GetInfo().GetXInfo());
    yConfig.SetParamInfo(&curve->GetInfo().GetYInfo());
    changedEvent.Notify();
}

void CCurveViewer::SetVertical(bool value)
{
    if (vertical == value)
        return;
    vertical = value;
    changedEvent.Notify();
}

double CCurveViewer::GetYPosition(double xPosition, bool clamp) const
{
    if (!curve)
        return yConfig.GetDefaultPosition(true);
    const double x = xConfig.PositionToValue(xPosition);
    return yConfig.ValueToPosition(curve->GetValue().Evaluate(x), clamp);
}

} // namespace Velmo::DataModel::Controls
