/*
 * Computes its value at each read by evaluating the curve's function at the x param's value, and
 * keeps its descriptor a copy of the curve's y axis. A listener on the curve's descriptor repeats
 * that copy after each change.
 */
#include "Velmo/DataModel/Objects/CaptureCurveValueParam.h"

#include "Velmo/DataModel/Objects/CaptureParam.h"

namespace Velmo::DataModel::Objects
{

CCaptureCurveValueParam::CCaptureCurveValueParam(ICurveValueSource* curve, IParamValueSource* xParam)
    : info(2, 0, 0, 0)
{
    ConnectCurve(curve);
    ConnectX(xParam);
}

CCaptureCurveValueParam::~CCaptureCurveValueParam()
{
    destroyEvent.Notify();
    // Nobody is told of an end of capture by a dying object.
    curveSource.ForgetCapture();
    xSource.ForgetCapture();
    Disconnect();
}

double CCaptureCurveValueParam::GetValue() const
{
    if (!curve || !xParam)
        return info.GetDefault();
    return curve->GetValue().Evaluate(xParam->GetValue());
}

char* CCaptureCurveValueParam::GetValueAsText() const
{
    return CCaptureParam::ValueAsText(info, GetValue());
}

void CCaptureCurveValueParam::ConnectCurve(ICurveValueSource* newCurve)
{
    // Must run before the pointer is replaced; otherwise the old curve would keep a listener that
    // belongs to this object.
    if (curve)
        curve->GetInfo().GetInfoChangedEvent().RemoveListener(onCurveInfoChanged);
    curve = newCurve;
    curveSource.Attach(curve);
    // With null the descriptor stays as last copied, and GetValue() returns the default it holds.
    if (!curve)
        return;
    info.CopyFrom(&curve->GetInfo().GetYInfo());
    curve->GetInfo().GetInfoChangedEvent().AddListener(onCurveInfoChanged);
}

void CCaptureCurveValueParam::ConnectX(IParamValueSource* newXParam)
{
    xParam = newXParam;
    xSource.Attach(xParam);
}

void CCaptureCurveValueParam::Disconnect()
{
    // Connecting null also takes the info listener off the curve.
    ConnectCurve(nullptr);
    ConnectX(nullptr);
}

void CCaptureCurveValueParam::OnCurveInfoChanged()
{
    if (curve)
        info.CopyFrom(&curve->GetInfo().GetYInfo());
}

} // namespace Velmo::DataModel::Objects
