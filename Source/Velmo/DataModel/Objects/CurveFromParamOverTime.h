#pragma once

#include <cstdint>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/RefreshTime.h"
#include "Velmo/DataModel/CaptureObjectWrapper.h"
#include "Velmo/DataModel/DestroyNotifier.h"
#include "Velmo/DataModel/DestroyWatch.h"
#include "Velmo/DataModel/Objects/CurveInfo.h"
#include "Velmo/Math/SweptValues.h"
#include "Velmo/System/PreciseCPUWatch.h"
#include "Velmo/System/TimerProvider.h"

namespace Velmo::DataModel::Objects
{

// A curve whose value is the recent history of a double param: evaluated at
// x, seconds from minus the history length to 0 relative to the newest
// sample, it gives the param's value at that time, interpolated linearly.
// The source is sampled on every tick of the timer provider and the listeners
// are notified after each sample. Sample times are seconds since
// construction, kept in double precision, so that the history keeps working
// however long the object lives.
//
// Thread rules: one thread, the one on which the timer provider runs its
// commands and on which the source notifies. Neither source nor provider is
// owned; a source destroyed while connected is let go as by Disconnect (when
// it announces its destruction). Never captured. Not copyable.
class CCurveFromParamOverTime : public virtual TIConstCaptureObjectWrapper<const Math::IFunction&, IConstCurveInfo>,
                                public virtual Core::IRefreshTime,
                                public virtual IDestroyNotifier
{
public:
    using TSource = TIConstCaptureObject<double, IConstParamInfo>;
    using CounterFunction = int64_t (*)();

    // 10 s of history sampled every 50 ms.
    CCurveFromParamOverTime(TSource* source, System::ITimerProvider* timerProvider);
    CCurveFromParamOverTime(const CCurveFromParamOverTime&) = delete;
    CCurveFromParamOverTime& operator=(const CCurveFromParamOverTime&) = delete;
    ~CCurveFromParamOverTime() override;

    const Math::IFunction& GetValue() const override { return history; }
    const IConstCurveInfo& GetInfo() const override { return info; }
    CCurveInfo& GetInfo() override { return info; }
    // A copy of the descriptor's name.
    char* GetValueAsText() const override;
    Core::IEventProvider& GetValueChangedEvent() override { return valueChangedEvent; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }
    bool IsCapturing() const override { return false; }
    Core::IEventProvider& GetDestroyEvent() override { return destroyEvent; }

    // Records `source` from now on (null: nothing); the samples stay.
    void Connect(TSource* source);
    // Stops recording; the samples stay, the default value becomes 0.
    void Disconnect() override;

    // Sampling period; below 2 ms it counts as 1 ms, the provider receiving
    // the value given. Discards the history.
    void SetRefreshTime(int ms) override;
    int GetRefreshTime() const override { return static_cast<int>(refreshTimeMs); }
    // History length; discards the history.
    void SetHistoryLength(int ms);

    bool IsPaused() const { return !running; }
    // While paused nothing is sampled and nobody notified; time goes on.
    void SetPaused(bool paused) { running = !paused; }

    TSource* GetSource() const { return source; }
    const Math::CSweptValues& GetHistory() const { return history; }

    // Replaces the counter that times the samples (a virtual clock in tests)
    // and starts the time of the samples again from 0.
    void SetCounterFunction(CounterFunction function);

private:
    void OnTimer();
    void OnSourceInfoChanged();

    TSource* source = nullptr;
    System::ITimerProvider* timerProvider;
    Core::ICommand* timerCommand = nullptr;
    Core::CEventProvider valueChangedEvent;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    Core::CEventProvider destroyEvent;
    Math::CSweptValues history;
    CCurveInfo info;
    double refreshTimeMs = 50.0;
    bool running = true;
    System::CPreciseCPUWatch stopwatch;
    CounterFunction readCounter = &System::CPreciseCPUWatch::ReadCounter;
    Core::TCommand<CCurveFromParamOverTime> onSourceInfoChanged;
    Core::TCommand<CCurveFromParamOverTime> onSourceDestroyed;
    CDestroyWatch sourceWatch;
};

namespace Detail
{
// The time axis of a history of `ms` milliseconds: continuous, "time" in
// "s", from -ms/1000 to 0, default 0.
CParamInfo MakeHistoryTimeAxis(int ms);
// Slots of a history of `durationMs` sampled every `refreshTimeMs` (before
// the history's own rounding); 0 for a negative length.
unsigned HistoryCapacity(double durationMs, double refreshTimeMs);
// Seconds on `stopwatch` read with `readCounter`, in double precision.
double HistorySampleTime(const System::CPreciseCPUWatch& stopwatch, int64_t (*readCounter)());
} // namespace Detail

} // namespace Velmo::DataModel::Objects
