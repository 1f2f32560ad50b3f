/*
 * Turns a widget's positions and gestures into writes and captures on the bound param. The control
 * keeps its own captured flag, so a gesture can begin without a param and carry over from one
 * param to the next. Positions are clamped here and converted to values by the inherited viewer
 * mapping.
 */
#include "Velmo/DataModel/Controls/ParamControl.h"

#include <algorithm>
#include <cmath>

namespace Velmo::DataModel::Controls
{

CParamControl::CParamControl(IWritableParamObject* param)
{
    SetParam(param);
}

CParamControl::~CParamControl()
{
    // A gesture left open would leave the host with a capture that never ends.
    EndCapture();
}

void CParamControl::SetParam(IWritableParamObject* param)
{
    // A gesture under way moves to the new param: the old one gets its end, the new one its begin.
    // The control's own flag and events stay untouched, since for the widget the gesture goes on.
    if (captured && writableParam)
        writableParam->EndCapture();
    writableParam = param;
    if (captured && writableParam)
        writableParam->BeginCapture();
    CBaseParamViewer::SetParam(param);
}

void CParamControl::SetPosition(double position)
{
    // NaN has to be turned away here, because it would pass through the min and max below
    // unchanged.
    if (!enabled || !writableParam || std::isnan(position))
        return;
    position = std::max(std::min(position, 1.0), 0.0);
    writableParam->SetValue(PositionToValue(position));
}

void CParamControl::ResetToDefault()
{
    if (!enabled || !writableParam)
        return;
    writableParam->SetValue(writableParam->GetInfo().GetDefault());
}

void CParamControl::SetFineMode(bool fine)
{
    if (fine == fineMode)
        return;
    fineMode = fine;
    const int count = GetPositionsCount();
    if (fineFactor == 0 || count <= 0)
        return;
    if (fine)
    {
        // Multiplying the intervals rather than the positions keeps each coarse position on the
        // finer grid: 101 positions and a factor of 10 give 100 * 10 + 1 = 1001, and turning fine
        // mode off gives 1000 / 10 + 1 = 101 again. The wide type prevents overflow before the
        // cap.
        const long long finer = (long long)(count - 1) * fineFactor + 1;
        const int requested = finer > 2147483647 ? 2147483647 : int(finer);
        SetPositionsCount(requested);
        // If the count was not accepted as requested, the old one is restored and fine mode stays
        // off.
        if (GetPositionsCount() != requested)
        {
            SetPositionsCount(count);
            fineMode = false;
        }
    }
    else
        SetPositionsCount((count - 1) / fineFactor + 1);
}

void CParamControl::BeginCapture()
{
    if (captured)
        return;
    // Set before anything is called, so a nested begin from the param or a listener returns at
    // once.
    captured = true;
    if (writableParam)
        writableParam->BeginCapture();
    captureBeginEvent.Notify();
}

void CParamControl::EndCapture()
{
    if (!captured)
        return;
    captured = false;
    if (writableParam)
        writableParam->EndCapture();
    captureEndEvent.Notify();
}

void CParamControl::Enable(bool enable)
{
    if (enable == enabled)
        return;
    enabled = enable;
    enableChangedEvent.Notify();
}

} // namespace Velmo::DataModel::Controls
