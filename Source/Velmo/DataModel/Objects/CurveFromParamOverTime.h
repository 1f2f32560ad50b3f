#pragma once

#include "Velmo/DataModel/Objects/CurveInfo.h"
#include "Velmo/DataModel/Objects/HistoryRecorder.h"
#include "Velmo/Math/SweptValues.h"

namespace Velmo::DataModel::Objects
{

// A curve whose value is the recent history of a double param: evaluated at
// x, seconds from minus the history length to 0 relative to the newest
// sample, it gives the param's value at that time, interpolated linearly.
// 10 s of history sampled every 50 ms to begin with. Disconnecting makes the
// default value 0 without notifying.
class CCurveFromParamOverTime
    : public THistoryRecorder<CCurveFromParamOverTime, const Math::IFunction&, IConstCurveInfo, CCurveInfo,
                              TIConstCaptureObject<double, IConstParamInfo>, Math::CSweptValues>
{
public:
    CCurveFromParamOverTime(TSource* source, System::ITimerProvider* timerProvider);

private:
    friend THistoryRecorder;
    void ApplySourceInfo();
    void ResetDefault() { history.SetDefaultValue(0.0); }
};

} // namespace Velmo::DataModel::Objects
