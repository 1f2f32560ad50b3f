#pragma once

#include <atomic>

#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/RefreshTime.h"
#include "Velmo/Core/Value.h"
#include "Velmo/DataModel/ProxyValueUpdate.h"
#include "Velmo/DataModel/TimerProxyLifetime.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/TimerProvider.h"

namespace Velmo::DataModel
{

namespace Detail
{
// Holds a timer proxy's lock for a scope.
class CTimerProxyLockScope
{
public:
    explicit CTimerProxyLockScope(Core::ILock& lock) : lock(lock) { lock.Lock(); }
    ~CTimerProxyLockScope() { lock.Unlock(); }
    CTimerProxyLockScope(const CTimerProxyLockScope&) = delete;
    CTimerProxyLockScope& operator=(const CTimerProxyLockScope&) = delete;

private:
    Core::ILock& lock;
};
} // namespace Detail

// What every timer proxy of a capture object does apart from its value: it listens to the
// object's value and capture notifications (on whatever thread they run, they only set
// flags), registers a tick with the timer provider (every 50 ms unless changed), and on
// each tick, under its lock, republishes a changed capture state around the value step of
// the derived proxy: capture begin, value, capture end. While paused a tick does nothing;
// while updates are off it still delivers capture changes and the value waits. A tick that
// nothing notified since the last one costs a flag test.
//
// Thread rules: ticks, and the proxy's notifications of changes made on the object, run on
// the timer provider's thread; SetPaused, IsPaused and EnableUpdate from any thread;
// SetRefreshTime and destruction from any thread on which the timer provider allows
// AddTimer and RemoveTimer. The most-derived proxy calls Start last in its constructor and
// Stop first in its destructor; Stop waits for a tick running elsewhere, and no tick runs
// afterwards. The object and the timer provider outlive the proxy; without a timer
// provider the proxy never ticks. Not copyable.
class CTimerProxyCore : public virtual Core::IValueChangedEventProvider,
                        public virtual Core::IConstCapture,
                        public virtual Core::IRefreshTime,
                        public virtual IProxyValueUpdate
{
public:
    static constexpr int defaultRefreshTimeMs = 50;
    // Periods of 0 or less are raised to this.
    static constexpr int minimumRefreshTimeMs = 10;

    CTimerProxyCore(const CTimerProxyCore&) = delete;
    CTimerProxyCore& operator=(const CTimerProxyCore&) = delete;

    Core::IEventProvider& GetValueChangedEvent() override { return valueChangedEvent; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }
    // The capture state as the proxy's listeners know it.
    bool IsCapturing() const override { return captured.load(std::memory_order_relaxed); }

    // Delivers a pending value change (under the lock, listeners included); nothing while
    // updates are off.
    void UpdateValue() override;
    // While off, ticks still deliver capture changes; a value change waits.
    void EnableUpdate(bool enable) override;

    // Re-registers the tick with the new period.
    void SetRefreshTime(int milliseconds) override;
    int GetRefreshTime() const override { return refreshTimeMs.load(std::memory_order_relaxed); }

    // While paused, ticks do nothing and changes accumulate; returns whether the proxy is
    // active now.
    bool SetPaused(bool paused);
    bool IsPaused() const { return !active.load(std::memory_order_relaxed); }

    // The tick.
    void OnTimer();

protected:
    explicit CTimerProxyCore(System::ITimerProvider* timerProvider);
    ~CTimerProxyCore() override;

    // Listens to the object and takes its capture state without notifying, then registers
    // the tick.
    void Start(Core::IValueChangedEventProvider& objectValue, Core::IConstCapture& objectCapture);
    // Withdraws the tick and lets go of the object. Idempotent.
    void Stop();
    // The derived proxy's value step of a tick, under the lock and only while updates are on.
    virtual void DeliverValue() = 0;
    // Off: every tick runs, for a derived proxy that reads its object on each one. On (the
    // default): a tick runs only after a notification of the object, a resume or a
    // re-enabled update left something to publish.
    void SetTicksOnNotification(bool on)
    {
        lifetime.SetTicksOnRequest(on);
        lifetime.RequestTick();
    }

    Core::CEventProvider valueChangedEvent;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    // Written by the object's thread, read by the timer's.
    std::atomic<bool> valueChangePending{false};
    std::atomic<bool> captured{false};
    std::atomic<bool> objectCaptured{false};
    System::CCriticalSection lock;

private:
    void OnObjectCaptureBegin()
    {
        objectCaptured.store(true, std::memory_order_relaxed);
        lifetime.RequestTick();
    }
    void OnObjectCaptureEnd()
    {
        objectCaptured.store(false, std::memory_order_relaxed);
        lifetime.RequestTick();
    }
    void OnObjectValueChanged()
    {
        valueChangePending.store(true, std::memory_order_relaxed);
        lifetime.RequestTick();
    }
    void RegisterTimer(int periodMs);

    System::ITimerProvider* const timerProvider;
    Core::IValueChangedEventProvider* objectValue = nullptr;
    Core::IConstCapture* objectCapture = nullptr;
    Core::ICommand* timerCommand = nullptr;
    Core::ICommand* valueListener = nullptr;
    Core::ICommand* captureBeginListener = nullptr;
    Core::ICommand* captureEndListener = nullptr;
    std::atomic<bool> active{true};
    std::atomic<int> refreshTimeMs{defaultRefreshTimeMs};
    std::atomic<bool> updatesEnabled{true};
    CTimerProxyLifetime lifetime;
};

} // namespace Velmo::DataModel
