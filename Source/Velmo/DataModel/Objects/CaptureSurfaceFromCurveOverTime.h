#pragma once

#include "Velmo/DataModel/Objects/ConstCurveInfo.h"
#include "Velmo/DataModel/Objects/HistoryRecorder.h"
#include "Velmo/DataModel/Objects/SurfaceInfo.h"
#include "Velmo/Math/SweptCurvesFunction.h"

namespace Velmo::DataModel::Objects
{

// A surface whose value is the recent history of a curve: evaluated at
// (x, y), x being seconds relative to the newest sample (minus the history
// length to 0), it gives the value at y of the curve as it was then,
// interpolated linearly between recorded curves. Each tick keeps a clone of
// the source's curve. 10 s of history sampled every 100 ms to begin with.
// Disconnecting makes the default curve the constant 0; disconnecting and a
// new history length notify the listeners.
class CCaptureSurfaceFromCurveOverTime
    : public THistoryRecorder<CCaptureSurfaceFromCurveOverTime, const Math::IBinaryFunction&, IConstSurfaceInfo,
                              CSurfaceInfo, TIConstCaptureObject<const Math::IFunction&, IConstCurveInfo>,
                              Math::CSweptCurvesFunction>
{
public:
    CCaptureSurfaceFromCurveOverTime(TSource* source, System::ITimerProvider* timerProvider);

private:
    friend THistoryRecorder;
    void ApplySourceInfo();
    void ResetDefault();
};

} // namespace Velmo::DataModel::Objects
