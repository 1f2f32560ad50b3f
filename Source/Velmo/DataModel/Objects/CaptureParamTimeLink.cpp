#include "Velmo/DataModel/Objects/CaptureParamTimeLink.h"

namespace Velmo::DataModel::Objects
{

CCaptureParamTimeLink::CCaptureParamTimeLink(System::ITimerProvider* timerProvider,
                                             TIConstCaptureObject<double, IConstParamInfo>* source,
                                             TICaptureObject<double, IConstParamInfo>* target)
    : TParamTimeLinkBase(timerProvider, source, target)
{
}

bool CCaptureParamTimeLink::PrepareAnimation()
{
    if (!source || !target)
        return false;
    startValue = target->GetValue();
    endValue = source->GetValue();
    return startValue != endValue;
}

bool CCaptureParamTimeLink::AnimationStep(double progress)
{
    if (!target)
        return true;
    if (target->GetValue() == endValue)
        return false;
    // start + (end - start) * 1 may miss end in the last place.
    target->SetValue(progress >= 1.0 ? endValue : startValue + (endValue - startValue) * progress);
    // A listener of the write may have removed the target.
    if (!target)
        return true;
    return target->GetValue() != endValue;
}

} // namespace Velmo::DataModel::Objects
