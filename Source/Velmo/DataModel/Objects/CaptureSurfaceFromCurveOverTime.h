#pragma once

#include <cstdint>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/RefreshTime.h"
#include "Velmo/DataModel/CaptureObjectWrapper.h"
#include "Velmo/DataModel/DestroyNotifier.h"
#include "Velmo/DataModel/DestroyWatch.h"
#include "Velmo/DataModel/Objects/ConstCurveInfo.h"
#include "Velmo/DataModel/Objects/SurfaceInfo.h"
#include "Velmo/Math/SweptCurvesFunction.h"
#include "Velmo/System/PreciseCPUWatch.h"
#include "Velmo/System/TimerProvider.h"

namespace Velmo::DataModel::Objects
{

// A surface whose value is the recent history of a curve: evaluated at
// (x, y), x being seconds relative to the newest sample (minus the history
// length to 0), it gives the value at y of the curve as it was then,
// interpolated linearly between recorded curves. Each tick keeps a clone of
// the source's curve and notifies the listeners. Sample times are seconds
// since construction in double precision.
//
// Thread rules: one thread, the one on which the timer provider runs its
// commands and on which the source notifies. Neither source nor provider is
// owned; a source destroyed while connected is let go as by Disconnect (when
// it announces its destruction). Never captured. Not copyable.
class CCaptureSurfaceFromCurveOverTime
    : public virtual TIConstCaptureObjectWrapper<const Math::IBinaryFunction&, IConstSurfaceInfo>,
      public virtual Core::IRefreshTime,
      public virtual IDestroyNotifier
{
public:
    using TSource = TIConstCaptureObject<const Math::IFunction&, IConstCurveInfo>;
    using CounterFunction = int64_t (*)();

    // 10 s of history sampled every 100 ms.
    CCaptureSurfaceFromCurveOverTime(TSource* source, System::ITimerProvider* timerProvider);
    CCaptureSurfaceFromCurveOverTime(const CCaptureSurfaceFromCurveOverTime&) = delete;
    CCaptureSurfaceFromCurveOverTime& operator=(const CCaptureSurfaceFromCurveOverTime&) = delete;
    ~CCaptureSurfaceFromCurveOverTime() override;

    const Math::IBinaryFunction& GetValue() const override { return history; }
    const IConstSurfaceInfo& GetInfo() const override { return info; }
    CSurfaceInfo& GetInfo() override { return info; }
    // A copy of the descriptor's name.
    char* GetValueAsText() const override;
    Core::IEventProvider& GetValueChangedEvent() override { return valueChangedEvent; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }
    bool IsCapturing() const override { return false; }
    Core::IEventProvider& GetDestroyEvent() override { return destroyEvent; }

    // Records `source` from now on (null: nothing); the samples stay.
    void Connect(TSource* source);
    // Stops recording; the samples stay, the default curve becomes the
    // constant 0; notifies.
    void Disconnect() override;

    // As CCurveFromParamOverTime's.
    void SetRefreshTime(int ms) override;
    int GetRefreshTime() const override { return static_cast<int>(refreshTimeMs); }
    // History length; discards the history and notifies.
    void SetHistoryLength(int ms);

    bool IsPaused() const { return !running; }
    void SetPaused(bool paused) { running = !paused; }

    TSource* GetSource() const { return source; }
    const Math::CSweptCurvesFunction& GetHistory() const { return history; }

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
    Math::CSweptCurvesFunction history;
    CSurfaceInfo info;
    double refreshTimeMs = 100.0;
    bool running = true;
    System::CPreciseCPUWatch stopwatch;
    CounterFunction readCounter = &System::CPreciseCPUWatch::ReadCounter;
    Core::TCommand<CCaptureSurfaceFromCurveOverTime> onSourceInfoChanged;
    Core::TCommand<CCaptureSurfaceFromCurveOverTime> onSourceDestroyed;
    CDestroyWatch sourceWatch;
};

} // namespace Velmo::DataModel::Objects
