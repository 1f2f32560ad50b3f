#pragma once

#include <cstdint>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/RefreshTime.h"
#include "Velmo/DataModel/BaseCaptureObjectLink.h"
#include "Velmo/System/PreciseCPUWatch.h"
#include "Velmo/System/TimerProvider.h"

namespace Velmo::DataModel
{

// A link that moves its target towards the source's value gradually: each
// change of the source starts an animation from the target's present value
// to the source's value over `duration` milliseconds, one step per tick of
// the timer provider. Progress is measured on a stopwatch, so the motion
// follows real time however irregular the ticks are. Derived classes prepare
// an animation and perform its steps.
//
// One gesture on the source becomes one gesture on the target that lasts
// until the target has arrived. The last step (progress 1) always ends the
// animation and delivers a pending end of capture, also when the target
// cannot take the final value exactly.
//
// Thread rules: used only on the thread on which the timer provider runs its
// commands, which must also be the thread of the source's and target's
// notifications. The tick stays registered from construction to destruction;
// the provider is not owned and must outlive the link. Not copyable.
template <class TSource, class TTarget>
class TCaptureObjectTimeLink : public TBaseCaptureObjectLink<TSource, TTarget>, public virtual Core::IRefreshTime
{
    using Base = TBaseCaptureObjectLink<TSource, TTarget>;

public:
    // Reads the counter of the stopwatch, in ticks of CPreciseCPUWatch::CounterFrequency.
    using CounterFunction = int64_t (*)();

    static constexpr int MinRefreshTimeMs = 1;

    TCaptureObjectTimeLink(System::ITimerProvider* timerProvider, TSource* source = nullptr, TTarget* target = nullptr)
        : Base(source, target), timerProvider(timerProvider), timerCommand(this, &TCaptureObjectTimeLink::OnTimer)
    {
        SetRefreshTime(50);
    }

    ~TCaptureObjectTimeLink() override
    {
        if (timerProvider)
            timerProvider->RemoveTimer(&timerCommand, false);
        animating = false;
    }

    // Duration of one animation. Switching to 0 or less while an animation
    // runs (and the link is not paused) ends it at once at the final value.
    virtual void SetDuration(int ms)
    {
        const double newDuration = ms;
        if (newDuration == durationMs)
            return;
        const double oldDuration = durationMs;
        durationMs = newDuration;
        if (newDuration <= 0 && oldDuration > 0 && !this->paused)
            OnTimer();
    }
    double GetDuration() const { return durationMs; }

    // A period below MinRefreshTimeMs is raised to it, so that the provider
    // never gets a period of 0 or less. The tick is registered again only
    // when the period changes.
    void SetRefreshTime(int ms) override
    {
        if (ms < MinRefreshTimeMs)
            ms = MinRefreshTimeMs;
        if (ms == refreshTimeMs)
            return;
        refreshTimeMs = ms;
        if (!timerProvider)
            return;
        timerProvider->RemoveTimer(&timerCommand, false);
        timerProvider->AddTimer(ms, &timerCommand);
    }
    int GetRefreshTime() const override { return refreshTimeMs; }

    bool IsAnimating() const { return animating; }
    // True while a step writes the target: the changes it causes are the
    // animation's own.
    bool IsInStep() const { return inStep; }
    bool IsEndCapturePending() const { return endCapturePending; }

    // Replaces the counter that times the animations (a virtual clock in
    // tests); the measurement overhead of the real counter no longer applies.
    void SetCounterFunction(CounterFunction function)
    {
        readCounter = function ? function : &System::CPreciseCPUWatch::ReadCounter;
        stopwatch.overhead = function ? 0 : stopwatch.overhead;
    }

protected:
    // Captures source and target values; false when there is nothing to animate.
    virtual bool PrepareAnimation() = 0;
    // Moves the target to `progress` (0 to 1) of the way; true while the
    // target has not arrived.
    virtual bool AnimationStep(double progress) = 0;

    // Starts an animation (the source changed, or the link re-synchronises).
    // A restart begins from the target's present value with a full duration.
    void Update() override
    {
        stopwatch.running = true;
        stopwatch.startCount = readCounter();
        animating = PrepareAnimation();
        if (!animating)
            DeliverPendingEndCapture();
        if (durationMs <= 0)
            OnTimer();
    }

    // A capture still held on the target (its end waiting for the arrival)
    // is carried over to the new gesture, which will end it: the target is
    // never released while the source is held.
    void OnSourceBeginCapture() override
    {
        endCapturePending = false;
        if (this->targetCaptured || !this->enabled || this->paused || !this->target)
            return;
        this->targetCaptured = true;
        if (this->captureEnabled)
            this->target->BeginCapture();
    }

    // During an animation the end waits until the target has arrived.
    void OnSourceEndCapture() override
    {
        if (!this->targetCaptured)
            return;
        if (!this->target)
        {
            // The target went away while held: nothing is left to release.
            this->targetCaptured = false;
            endCapturePending = false;
            return;
        }
        if (animating)
        {
            endCapturePending = true;
            return;
        }
        Base::OnSourceEndCapture();
    }

    // Disabling has already ended the target's capture.
    void OnDisabled() override { endCapturePending = false; }

    void OnTimer()
    {
        if (!animating)
            return;
        const int64_t now = stopwatch.running ? readCounter() : stopwatch.stopCount;
        int64_t elapsed = now - stopwatch.overhead - stopwatch.startCount;
        if (elapsed < 0)
            elapsed = 0;
        double progress = 1.0;
        if (durationMs > 0)
            progress = static_cast<double>(elapsed) * 1000.0 / static_cast<double>(stopwatch.frequency) / durationMs;
        if (!(progress < 1.0))
            progress = 1.0;
        if (progress < 0.0)
            progress = 0.0;
        const bool last = progress == 1.0;
        if (last)
            animating = false;
        inStep = true;
        const bool goingOn = AnimationStep(progress);
        inStep = false;
        if (last)
        {
            // The step's notifications may have started a new animation.
            if (!animating)
                DeliverPendingEndCapture();
            return;
        }
        if (goingOn)
            return;
        animating = false;
        DeliverPendingEndCapture();
    }

    System::CPreciseCPUWatch stopwatch;
    bool animating = false;
    bool inStep = false;
    bool endCapturePending = false;
    System::ITimerProvider* timerProvider;
    double durationMs = 250.0;
    int refreshTimeMs = 0;
    Core::TCommand<TCaptureObjectTimeLink> timerCommand;

private:
    // Ends the target's capture only when the link still holds it: a capture
    // ended meanwhile (the link was disabled) is not ended twice.
    void DeliverPendingEndCapture()
    {
        if (!endCapturePending)
            return;
        endCapturePending = false;
        if (!this->targetCaptured)
            return;
        this->targetCaptured = false;
        if (this->captureEnabled && this->target)
            this->target->EndCapture();
    }

    CounterFunction readCounter = &System::CPreciseCPUWatch::ReadCounter;
};

} // namespace Velmo::DataModel
