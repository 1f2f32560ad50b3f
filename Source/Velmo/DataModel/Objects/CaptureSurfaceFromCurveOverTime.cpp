/*
 * Turns a curve sampled over time into a surface: the curve's x axis becomes the surface's y and
 * its y axis the z, which leaves the surface's x for time.
 */
#include "Velmo/DataModel/Objects/CaptureSurfaceFromCurveOverTime.h"

#include "Velmo/Math/ConstantFunction.h"

namespace Velmo::DataModel::Objects
{

CCaptureSurfaceFromCurveOverTime::CCaptureSurfaceFromCurveOverTime(TSource* source,
                                                                   System::ITimerProvider* timerProvider)
    : THistoryRecorder(timerProvider, true)
{
    Start(source, 100);
}

void CCaptureSurfaceFromCurveOverTime::ApplySourceInfo()
{
    const IConstCurveInfo& sourceInfo = source->GetInfo();
    // A source whose y default is 5 gives a default curve that is 5 everywhere.
    history.SetDefaultFunction(Math::CConstantFunction(sourceInfo.GetYInfo().GetDefault()));
    info.SetYInfo(&sourceInfo.GetXInfo());
    info.SetZInfo(&sourceInfo.GetYInfo());
}

void CCaptureSurfaceFromCurveOverTime::ResetDefault()
{
    history.SetDefaultFunction(Math::CConstantFunction(0.0));
}

} // namespace Velmo::DataModel::Objects
