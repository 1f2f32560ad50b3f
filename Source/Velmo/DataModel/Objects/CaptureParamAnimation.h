#pragma once

#include "Velmo/Core/Connect.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/RefreshTime.h"
#include "Velmo/DataModel/CaptureObjectWrapper.h"
#include "Velmo/DataModel/DestroyNotifier.h"
#include "Velmo/DataModel/DestroyWatch.h"
#include "Velmo/DataModel/DisconnectAndPause.h"
#include "Velmo/DataModel/Objects/CaptureParamTimeLink.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"

namespace Velmo::DataModel::Objects
{

// A param placed in front of another param, its target: it shows the
// target's descriptor and value, and whatever is written to it reaches the
// target through an embedded time link, so that the target glides to the
// written value. Switched off, writes reach the target at once. A change of
// the target made by anyone but the animation is mirrored without animating.
//
// Thread rules: one thread, the one on which the timer provider runs its
// commands and on which the target notifies. The target is not owned; when it
// is destroyed while connected the animator lets go of it as by Disconnect
// (without ending a capture on the dying object). Not copyable.
class CCaptureParamAnimation : public virtual TICaptureObjectWrapper<double, IConstParamInfo>,
                               public virtual Core::TIConnect<TICaptureObject<double, IConstParamInfo>>,
                               public virtual Core::IEnable,
                               public virtual IDisconnectAndPause,
                               public virtual Core::IRefreshTime,
                               public virtual IDestroyNotifier
{
public:
    using TParam = TICaptureObject<double, IConstParamInfo>;

    explicit CCaptureParamAnimation(System::ITimerProvider* timerProvider, TParam* target = nullptr);
    CCaptureParamAnimation(const CCaptureParamAnimation&) = delete;
    CCaptureParamAnimation& operator=(const CCaptureParamAnimation&) = delete;
    // Announces the destruction, then disconnects.
    ~CCaptureParamAnimation() override;

    double GetValue() const override { return value; }
    // A NaN is no change and is not stored.
    void SetValue(double x) override;
    Core::IEventProvider& GetValueChangedEvent() override { return valueChangedEvent; }

    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }
    bool IsCapturing() const override { return captured; }
    void BeginCapture() override;
    void EndCapture() override;

    const IConstParamInfo& GetInfo() const override { return info; }
    CParamInfo& GetInfo() override { return info; }
    char* GetValueAsText() const override;
    // Parsed with the descriptor's converter and limited to its range.
    void SetValueFromText(const char* text) override;

    // Copies the target's descriptor and value, then animates it.
    void Connect(TParam& target) override;
    // Leaves the target; descriptor and value keep their last contents.
    void Disconnect() override;

    bool IsEnabled() const override { return enabled; }
    Core::IEventProvider& GetEnableChangedEvent() override { return enabledChangedEvent; }
    // Off ends a running animation at once; while off writes are immediate.
    void Enable(bool on) override;

    void Pause(bool paused) override { link.Pause(paused); }
    void SetRefreshTime(int ms) override { link.SetRefreshTime(ms); }
    int GetRefreshTime() const override { return link.GetRefreshTime(); }

    void SetDuration(int ms);
    int GetDuration() const { return durationMs; }
    // Param type forced on the copied descriptor, 0 to 3; any other value
    // keeps the target's type. Applies from the next (re)connection or
    // change of the target's descriptor.
    void SetTypeOverride(int type) { typeOverride = type; }

    TParam* GetTarget() const { return link.GetTarget(); }
    CCaptureParamTimeLink& GetLink() { return link; }

    Core::IEventProvider& GetDestroyEvent() override { return destroyEvent; }

private:
    void OnTargetValueChanged();
    void OnTargetInfoChanged();
    void OnTargetDestroyed();
    void CopyTargetInfo(const IConstParamInfo& targetInfo);
    void LeaveTarget();

    CParamInfo info;
    int typeOverride = -1;
    double value = 0.0;
    bool captured = false;
    bool enabled = true;
    int durationMs = 250;
    Core::CEventProvider valueChangedEvent;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    Core::CEventProvider enabledChangedEvent;
    Core::CEventProvider destroyEvent;
    CCaptureParamTimeLink link;
    Core::TCommand<CCaptureParamAnimation> onTargetValueChanged;
    Core::TCommand<CCaptureParamAnimation> onTargetInfoChanged;
    Core::TCommand<CCaptureParamAnimation> onTargetDestroyed;
    CDestroyWatch targetWatch;
    // The target whose events the animator listens to.
    TParam* listenedTarget = nullptr;
    bool settingValue = false;
};

} // namespace Velmo::DataModel::Objects
