/*
 * Turns a param's value into a position and tells listeners when it moves. Value changes and
 * configuration changes both lead to Update, so a new mapping moves the position even while the
 * value stands still. SetParam swaps the three param listeners, copies the capture state and the
 * descriptor, then calls Update.
 */
#include "Velmo/DataModel/Controls/BaseParamViewer.h"

namespace Velmo::DataModel::Controls
{

CBaseParamViewer::CBaseParamViewer(IParamObject* newParam)
{
    GetConfigChangedEvent().AddListener(configCommand);
    SetParam(newParam);
}

CBaseParamViewer::~CBaseParamViewer()
{
    Unsubscribe();
    GetConfigChangedEvent().RemoveListener(configCommand);
}

void CBaseParamViewer::Unsubscribe()
{
    if (!param)
        return;
    param->GetValueChangedEvent().RemoveListener(valueCommand);
    param->GetCaptureBeginEvent().RemoveListener(captureBeginCommand);
    param->GetCaptureEndEvent().RemoveListener(captureEndCommand);
}

void CBaseParamViewer::SetParam(IParamObject* newParam)
{
    Unsubscribe();
    param = newParam;
    if (param)
    {
        param->GetValueChangedEvent().AddListener(valueCommand);
        param->GetCaptureBeginEvent().AddListener(captureBeginCommand);
        param->GetCaptureEndEvent().AddListener(captureEndCommand);
        // The new param may already be in a capture whose begin event has passed, so its state is
        // read here instead of awaited.
        if (param->IsCapturing())
            captureState.BeginCapture();
        else
            captureState.EndCapture();
        SetParamInfo(&param->GetInfo());
    }
    else
    {
        captureState.EndCapture();
        SetParamInfo(nullptr);
    }
    // Without a param this returns at once and the last position stays.
    Update();
}

void CBaseParamViewer::Update()
{
    if (!param)
        return;
    const double newPosition = ValueToPosition(param->GetValue(), true);
    // A NaN from a broken mapping never becomes a position.
    if (newPosition != newPosition || newPosition == position)
        return;
    position = newPosition;
    positionChangedEvent.Notify();
}

bool CBaseParamViewer::IsValueOutOfRange() const
{
    if (!param)
        return false;
    const double value = param->GetValue();
    const Objects::IConstParamInfo& info = param->GetInfo();
    // The limits themselves are in range: with 0 to 10, a value of 10 gives false and 10.5 gives
    // true.
    return value < info.GetMin() || value > info.GetMax();
}

bool CBaseParamViewer::IsValueInView() const
{
    if (!param)
        return false;
    const double p = ValueToPosition(param->GetValue(), false);
    // A NaN fails both comparisons and so counts as not in view.
    return p >= 0.0 && p <= 1.0;
}

double CBaseParamViewer::GetStartPosition(bool reversed) const
{
    return reversed ? GetMaxPosition(false) : GetMinPosition(false);
}

double CBaseParamViewer::GetEndPosition(bool reversed) const
{
    return reversed ? GetMinPosition(false) : GetMaxPosition(false);
}

double CBaseParamViewer::GetOriginPosition(bool reversed) const
{
    const Objects::IConstParamInfo* info = GetParamInfo();
    if (!info)
        return 0.0;
    // The origin is zero when the range contains it, otherwise the minimum: -60 to 12 gives 0, 20
    // to 100 gives 20.
    const double origin = info->GetMin() <= 0.0 && info->GetMax() >= 0.0 ? 0.0 : info->GetMin();
    const double p = ValueToPosition(origin, true);
    // Reversing mirrors the position, so 0.25 becomes 0.75.
    return reversed ? 1.0 - p : p;
}

} // namespace Velmo::DataModel::Controls
