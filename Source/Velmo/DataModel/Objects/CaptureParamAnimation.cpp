/*
 * Acts as a param of its own in front of a target param. SetValue changes the animator's value and
 * notifies; the link, which has the animator as source, is what passes values on to the target
 * using its timer and duration. In the other direction, listeners on the target copy its value and
 * descriptor back into the animator. The settingValue flag and the link's IsInStep keep these two
 * paths from feeding each other.
 */
#include "Velmo/DataModel/Objects/CaptureParamAnimation.h"

#include "Velmo/Core/Value.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

namespace Velmo::DataModel::Objects
{

CCaptureParamAnimation::CCaptureParamAnimation(System::ITimerProvider* timerProvider, TParam* target)
    : info(2, 0.0, 0.0, 0.0), link(timerProvider),
      onTargetValueChanged(this, &CCaptureParamAnimation::OnTargetValueChanged),
      onTargetInfoChanged(this, &CCaptureParamAnimation::OnTargetInfoChanged),
      onTargetDestroyed(this, &CCaptureParamAnimation::OnTargetDestroyed), targetWatch(onTargetDestroyed)
{
    link.Enable(true);
    if (target)
        Connect(*target);
}

CCaptureParamAnimation::~CCaptureParamAnimation()
{
    // Listeners hear of the destruction while the animator is still connected and its members are
    // intact.
    destroyEvent.Notify();
    Disconnect();
}

void CCaptureParamAnimation::SetValue(double x)
{
    // The notification below can make the link write to the target, whose change event then
    // arrives in OnTargetValueChanged; the flag makes that handler ignore it.
    settingValue = true;
    if (!Core::Detail::FloatEquals(value, x))
    {
        value = x;
        valueChangedEvent.Notify();
    }
    settingValue = false;
}

void CCaptureParamAnimation::BeginCapture()
{
    // Captures are not counted: after two begins, a single EndCapture ends the capture and a
    // second one does nothing.
    if (captured)
        return;
    captured = true;
    captureBeginEvent.Notify();
}

void CCaptureParamAnimation::EndCapture()
{
    if (!captured)
        return;
    captured = false;
    captureEndEvent.Notify();
}

char* CCaptureParamAnimation::GetValueAsText() const
{
    return CCaptureParam::ValueAsText(info, value);
}

void CCaptureParamAnimation::SetValueFromText(const char* text)
{
    double x = value;
    if (CCaptureParam::ValueFromText(info, text, x))
        SetValue(x);
}

void CCaptureParamAnimation::Connect(TParam& target)
{
    Disconnect();
    CopyTargetInfo(target.GetInfo());
    link.SetTarget(&target);
    // The link does not listen to the animator yet, so nothing moves.
    SetValue(target.GetValue());
    link.Connect(this);
    listenedTarget = &target;
    target.GetValueChangedEvent().AddListener(onTargetValueChanged);
    target.GetInfo().GetInfoChangedEvent().AddListener(onTargetInfoChanged);
    targetWatch.Watch(&target);
}

void CCaptureParamAnimation::Disconnect()
{
    LeaveTarget();
    link.Disconnect();
}

void CCaptureParamAnimation::Enable(bool on)
{
    if (on == enabled)
        return;
    enabled = on;
    // Switching off gives the link a duration of 0 but keeps durationMs. SetDuration(200) while
    // off is only remembered, and Enable(true) then hands 200 to the link.
    link.SetDuration(on ? durationMs : 0);
    enabledChangedEvent.Notify();
}

void CCaptureParamAnimation::SetDuration(int ms)
{
    durationMs = ms;
    if (enabled)
        link.SetDuration(ms);
}

void CCaptureParamAnimation::OnTargetValueChanged()
{
    TParam* target = link.GetTarget();
    // Without the IsInStep test, a value the link writes during a step would be copied back over
    // the one set on the animator.
    if (!target || settingValue || link.IsInStep())
        return;
    SetValue(target->GetValue());
}

void CCaptureParamAnimation::OnTargetInfoChanged()
{
    if (TParam* target = link.GetTarget())
        CopyTargetInfo(target->GetInfo());
}

// The dying target's events still exist while it announces its destruction;
// it gets no end of capture.
void CCaptureParamAnimation::OnTargetDestroyed()
{
    LeaveTarget();
    link.SetTarget(nullptr);
    link.Connect(nullptr);
}

void CCaptureParamAnimation::CopyTargetInfo(const IConstParamInfo& targetInfo)
{
    info.CopyFrom(&targetInfo);
    // Applied after each copy, since CopyFrom brings in the target's type again. An override
    // outside 0 to 3, such as -1, leaves the target's type in place.
    if (typeOverride >= 0 && typeOverride <= 3)
        info.SetType(typeOverride);
}

void CCaptureParamAnimation::LeaveTarget()
{
    targetWatch.Release();
    // Null means nothing is listened to, so Disconnect may run repeatedly or before the first
    // Connect.
    if (!listenedTarget)
        return;
    listenedTarget->GetValueChangedEvent().RemoveListener(onTargetValueChanged);
    listenedTarget->GetInfo().GetInfoChangedEvent().RemoveListener(onTargetInfoChanged);
    listenedTarget = nullptr;
}

} // namespace Velmo::DataModel::Objects
