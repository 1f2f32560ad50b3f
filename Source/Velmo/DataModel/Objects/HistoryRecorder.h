#pragma once

#include <cmath>
#include <cstdint>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/RefreshTime.h"
#include "Velmo/CoreUtilities/StringFunctions.h"
#include "Velmo/DataModel/CaptureObjectWrapper.h"
#include "Velmo/DataModel/DestroyNotifier.h"
#include "Velmo/DataModel/DestroyWatch.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/System/PreciseCPUWatch.h"
#include "Velmo/System/TimerProvider.h"

namespace Velmo::DataModel::Objects
{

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

// A read-only object whose value is the recent history of a source object,
// sampled on every tick of a timer provider; the listeners are notified after
// each sample. Sample times are seconds since construction, in double
// precision, so that the history keeps working however long the object lives.
//
// Self supplies ApplySourceInfo() (descriptor and default from the
// source) and ResetDefault() (the history's default once the source is gone),
// and calls Start() at the end of its constructor.
//
// Thread rules: one thread, the one on which the timer provider runs its
// commands and on which the source notifies. Neither source nor provider is
// owned; a source destroyed while connected is let go as by Disconnect (when
// it announces its destruction). Never captured. Not copyable.
template <class Self, class Value, class ConstInfo, class Info, class Source, class History>
class THistoryRecorder : public virtual TIConstCaptureObjectWrapper<Value, ConstInfo>,
                         public virtual Core::IRefreshTime,
                         public virtual IDestroyNotifier
{
public:
    using TSource = Source;
    using CounterFunction = int64_t (*)();

    THistoryRecorder(const THistoryRecorder&) = delete;
    THistoryRecorder& operator=(const THistoryRecorder&) = delete;

    ~THistoryRecorder() override
    {
        destroyEvent.Notify();
        Release();
        DropTimer();
    }

    Value GetValue() const override { return history; }
    const ConstInfo& GetInfo() const override { return info; }
    Info& GetInfo() override { return info; }
    // A copy of the descriptor's name.
    char* GetValueAsText() const override { return CoreUtilities::DuplicateString(info.GetName()); }
    Core::IEventProvider& GetValueChangedEvent() override { return valueChangedEvent; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }
    bool IsCapturing() const override { return false; }
    Core::IEventProvider& GetDestroyEvent() override { return destroyEvent; }

    // Records `source` from now on (null: nothing); the samples stay.
    void Connect(Source* newSource)
    {
        Disconnect();
        source = newSource;
        if (!source)
            return;
        OnSourceInfoChanged();
        source->GetInfo().GetInfoChangedEvent().AddListener(onSourceInfoChanged);
        sourceWatch.Watch(source);
    }

    // Stops recording; the samples stay and the history falls back to its
    // empty default. Also the destroy listener: the dying source's descriptor
    // still exists while it announces its destruction.
    void Disconnect() override
    {
        Release();
        static_cast<Self*>(this)->ResetDefault();
        if (notifyOnReset)
            valueChangedEvent.Notify();
    }

    // Sampling period; below 2 ms it counts as 1 ms, the provider receiving
    // the value given. Discards the history.
    void SetRefreshTime(int ms) override
    {
        refreshTimeMs = ms >= 2 ? ms : 1;
        DropTimer();
        timerCommand = new Core::TCommand<THistoryRecorder>(this, &THistoryRecorder::OnTimer);
        if (timerProvider)
            timerProvider->AddTimer(ms, timerCommand);
        history.Reset(Detail::HistoryCapacity(std::trunc(history.GetDuration() * 1000.0), refreshTimeMs));
    }
    int GetRefreshTime() const override { return static_cast<int>(refreshTimeMs); }

    // History length; discards the history.
    void SetHistoryLength(int ms)
    {
        history.SetDuration(ms * 0.001);
        history.Reset(Detail::HistoryCapacity(ms, refreshTimeMs));
        const CParamInfo time = Detail::MakeHistoryTimeAxis(ms);
        info.SetXInfo(&time);
        if (notifyOnReset)
            valueChangedEvent.Notify();
    }

    bool IsPaused() const { return !running; }
    // While paused nothing is sampled and nobody notified; time goes on.
    void SetPaused(bool paused) { running = !paused; }

    Source* GetSource() const { return source; }
    const History& GetHistory() const { return history; }

    // Replaces the counter that times the samples (a virtual clock in tests)
    // and starts the time of the samples again from 0.
    void SetCounterFunction(CounterFunction function)
    {
        readCounter = function ? function : &System::CPreciseCPUWatch::ReadCounter;
        if (function)
            stopwatch.overhead = 0;
        stopwatch.running = true;
        stopwatch.startCount = readCounter();
    }

protected:
    // notifyOnReset: a disconnection and a new history length notify the
    // listeners.
    THistoryRecorder(System::ITimerProvider* timerProvider, bool notifyOnReset)
        : info("", ""), timerProvider(timerProvider), notifyOnReset(notifyOnReset),
          onSourceInfoChanged(this, &THistoryRecorder::OnSourceInfoChanged),
          onSourceDestroyed(this, &THistoryRecorder::Disconnect), sourceWatch(onSourceDestroyed)
    {
    }

    // Connects, starts the timer and sizes 10 s of history.
    void Start(Source* initialSource, int refreshMs)
    {
        if (initialSource)
            Connect(initialSource);
        SetRefreshTime(refreshMs);
        SetHistoryLength(10000);
        stopwatch.Start();
    }

    Source* source = nullptr;
    History history;
    Info info;

private:
    void OnSourceInfoChanged()
    {
        if (source)
            static_cast<Self*>(this)->ApplySourceInfo();
    }

    void OnTimer()
    {
        if (!running || !source)
            return;
        history.AddPoint(Detail::HistorySampleTime(stopwatch, readCounter), source->GetValue());
        valueChangedEvent.Notify();
    }

    void Release()
    {
        sourceWatch.Release();
        if (source)
            source->GetInfo().GetInfoChangedEvent().RemoveListener(onSourceInfoChanged);
        source = nullptr;
    }

    void DropTimer()
    {
        if (!timerCommand)
            return;
        if (timerProvider)
            timerProvider->RemoveTimer(timerCommand, true);
        else
            delete timerCommand;
        timerCommand = nullptr;
    }

    System::ITimerProvider* timerProvider;
    Core::ICommand* timerCommand = nullptr;
    Core::CEventProvider valueChangedEvent;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    Core::CEventProvider destroyEvent;
    double refreshTimeMs = 50.0;
    bool running = true;
    bool notifyOnReset;
    System::CPreciseCPUWatch stopwatch;
    CounterFunction readCounter = &System::CPreciseCPUWatch::ReadCounter;
    Core::TCommand<THistoryRecorder> onSourceInfoChanged;
    Core::TCommand<THistoryRecorder> onSourceDestroyed;
    CDestroyWatch sourceWatch;
};

} // namespace Velmo::DataModel::Objects
