#include "Velmo/DataModel/Objects/CaptureCurveValueParam.h"

#include "Velmo/DataModel/Objects/CaptureParam.h"

namespace Velmo::DataModel::Objects
{

CCaptureCurveValueParam::CCaptureCurveValueParam(ICurveValueSource* curve, IParamValueSource* xParam)
    : info(2, 0, 0, 0), onSourceValueChanged(this, &CCaptureCurveValueParam::OnSourceValueChanged),
      onCurveInfoChanged(this, &CCaptureCurveValueParam::OnCurveInfoChanged),
      xCaptureBeginListener(this, &CCaptureCurveValueParam::OnXCaptureBegin),
      xCaptureEndListener(this, &CCaptureCurveValueParam::OnXCaptureEnd),
      curveCaptureBeginListener(this, &CCaptureCurveValueParam::OnCurveCaptureBegin),
      curveCaptureEndListener(this, &CCaptureCurveValueParam::OnCurveCaptureEnd),
      onCurveDestroyed(this, &CCaptureCurveValueParam::OnCurveDestroyed),
      onXDestroyed(this, &CCaptureCurveValueParam::OnXDestroyed), curveWatch(onCurveDestroyed), xWatch(onXDestroyed)
{
    ConnectCurve(curve);
    ConnectX(xParam);
}

CCaptureCurveValueParam::~CCaptureCurveValueParam()
{
    destroyEvent.Notify();
    // Nobody is told of an end of capture by a dying object.
    xCaptured = curveCaptured = false;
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
    if (curve)
    {
        curve->GetValueChangedEvent().RemoveListener(onSourceValueChanged);
        curve->GetCaptureBeginEvent().RemoveListener(curveCaptureBeginListener);
        curve->GetCaptureEndEvent().RemoveListener(curveCaptureEndListener);
        curve->GetInfo().GetInfoChangedEvent().RemoveListener(onCurveInfoChanged);
        curveWatch.Release();
    }
    curve = newCurve;
    // A source that leaves while captured must not hold this object captured.
    SetCaptured(curveCaptured, false);
    if (!curve)
        return;
    info.CopyFrom(&curve->GetInfo().GetYInfo());
    curve->GetValueChangedEvent().AddListener(onSourceValueChanged);
    curve->GetCaptureBeginEvent().AddListener(curveCaptureBeginListener);
    curve->GetCaptureEndEvent().AddListener(curveCaptureEndListener);
    curve->GetInfo().GetInfoChangedEvent().AddListener(onCurveInfoChanged);
    curveWatch.Watch(curve);
}

void CCaptureCurveValueParam::ConnectX(IParamValueSource* newXParam)
{
    if (xParam)
    {
        xParam->GetValueChangedEvent().RemoveListener(onSourceValueChanged);
        xParam->GetCaptureBeginEvent().RemoveListener(xCaptureBeginListener);
        xParam->GetCaptureEndEvent().RemoveListener(xCaptureEndListener);
        xWatch.Release();
    }
    xParam = newXParam;
    SetCaptured(xCaptured, false);
    if (!xParam)
        return;
    xParam->GetValueChangedEvent().AddListener(onSourceValueChanged);
    xParam->GetCaptureBeginEvent().AddListener(xCaptureBeginListener);
    xParam->GetCaptureEndEvent().AddListener(xCaptureEndListener);
    xWatch.Watch(xParam);
}

void CCaptureCurveValueParam::Disconnect()
{
    ConnectCurve(nullptr);
    ConnectX(nullptr);
}

void CCaptureCurveValueParam::OnCurveInfoChanged()
{
    if (curve)
        info.CopyFrom(&curve->GetInfo().GetYInfo());
}

void CCaptureCurveValueParam::SetCaptured(bool& flag, bool state)
{
    const bool was = IsCapturing();
    flag = state;
    if (state && !was)
        captureBeginEvent.Notify();
    else if (!state && was && !IsCapturing())
        captureEndEvent.Notify();
}

} // namespace Velmo::DataModel::Objects
