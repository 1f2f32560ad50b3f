#pragma once

#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/CaptureObjectTimeLink.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"

namespace Velmo::DataModel::Objects
{

using TParamTimeLinkBase =
    TCaptureObjectTimeLink<TIConstCaptureObject<double, IConstParamInfo>, TICaptureObject<double, IConstParamInfo>>;

// A time link between two double params: the target travels in a straight
// line from its value at the source's change to the source's value. The last
// step writes the source's value itself. Thread rules as the time link's.
class CCaptureParamTimeLink : public TParamTimeLinkBase
{
public:
    CCaptureParamTimeLink(System::ITimerProvider* timerProvider,
                          TIConstCaptureObject<double, IConstParamInfo>* source = nullptr,
                          TICaptureObject<double, IConstParamInfo>* target = nullptr);

    double GetStartValue() const { return startValue; }

protected:
    bool PrepareAnimation() override;
    // A target that rounds or clamps is judged by what it holds.
    bool AnimationStep(double progress) override;

    double startValue = 0.0;
    double endValue = 0.0;
};

} // namespace Velmo::DataModel::Objects
