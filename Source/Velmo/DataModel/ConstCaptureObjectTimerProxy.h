#pragma once

#include <atomic>
#include <type_traits>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectFactory.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/CaptureObjectKind.h"
#include "Velmo/DataModel/CaptureObjectTimerProxyInterfaces.h"
#include "Velmo/DataModel/TimerProxyLifetime.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/TimerProvider.h"

namespace Velmo::DataModel
{

namespace Detail
{
// The proxy's copy of the object's value: a copy handed out by the object
// (a text to free with delete[], or a clone), or nothing. A held null (an
// object without a value) still counts as filled.
template <class T>
class TTimerProxyCache
{
public:
    using Copy = Core::TValueFactoryResult<T>;

    TTimerProxyCache() = default;
    TTimerProxyCache(const TTimerProxyCache&) = delete;
    TTimerProxyCache& operator=(const TTimerProxyCache&) = delete;
    ~TTimerProxyCache() { Free(); }

    bool IsEmpty() const { return !filled; }
    Copy Get() const { return held; }
    // Takes ownership of `copy`.
    void Hold(Copy copy)
    {
        Free();
        held = copy;
        filled = true;
    }
    void Clear()
    {
        Free();
        held = nullptr;
        filled = false;
    }

private:
    void Free()
    {
        if constexpr (std::is_reference_v<T>)
            delete held;
        else
            delete[] held;
    }

    Copy held = nullptr;
    bool filled = false;
};

// Holds the proxy's lock for a scope.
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

// Read-only timer proxy of a capture object of kind (T, Info) whose value is a
// text or an object (string, curve, surface, custom property). The object's
// notifications, on whatever thread they run, only set flags; a timer of the
// timer provider (every 50 ms unless changed) turns them into the proxy's own
// notifications, in the order capture begin, value changed, capture end. Any
// number of value changes between two ticks gives one notification, without
// comparing values; the first GetValue after it fetches a fresh copy.
//
// Thread rules: the ticks, and with them every notification of a change made
// on the object, run on the timer provider's thread; readers of the value and
// the proxy's listeners belong on that thread too (GetValue fills the copy
// without the lock). EnableUpdate, SetPaused and IsPaused may be used from
// any thread; SetRefreshTime and destruction from any thread on which the
// timer provider allows AddTimer and RemoveTimer. Destruction waits for a
// tick running on another thread, and no tick runs afterwards; the object's
// own notifications must be over by then (its thread-safe event providers see
// to that). The object and the timer provider outlive the proxy. Listeners
// must not destroy the proxy. A derived class that overrides OnTimer
// withdraws `lifetime` first in its own destructor. Not copyable.
template <class T, class Info>
class TConstCaptureObjectTimerProxy : public virtual TIConstCaptureObjectTimerProxy<TIConstCaptureObject<T, Info>>
{
public:
    using ValueType = T;
    using Object = TIConstCaptureObjectFactory<T, Info>;
    using Kind = TCaptureObjectKind<Info>;

    // Periods of 0 or less are raised to this.
    static constexpr int minimumRefreshTimeMs = 10;
    static constexpr int defaultRefreshTimeMs = 50;

    // Registers on the object and with the timer provider; takes the object's
    // capture state without notifying.
    TConstCaptureObjectTimerProxy(Object* object, System::ITimerProvider* timerProvider);
    TConstCaptureObjectTimerProxy(const TConstCaptureObjectTimerProxy&) = delete;
    TConstCaptureObjectTimerProxy& operator=(const TConstCaptureObjectTimerProxy&) = delete;
    ~TConstCaptureObjectTimerProxy() override;

    Core::IEventProvider& GetValueChangedEvent() override { return valueChangedEvent; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }

    // The proxy's copy, fetched from the object when the last tick or write
    // emptied it; valid until the next tick that delivers a change, or the
    // next write. An object of a reference kind without a value reads as its
    // descriptor's default.
    ValueType GetValue() const override;
    // The capture state as the proxy's listeners know it.
    bool IsCapturing() const override { return captured.load(std::memory_order_relaxed); }
    // The object's own descriptor and text, current at once.
    const Info& GetInfo() const override { return static_cast<const Object*>(object)->GetInfo(); }
    Info& GetInfo() override { return object->GetInfo(); }
    char* GetValueAsText() const override { return object->GetValueAsText(); }

    // Delivers a pending value change (under the lock, listeners included).
    void UpdateValue() override;
    // While off, ticks still deliver capture changes; a value change waits.
    void EnableUpdate(bool enable) override;

    // Re-registers the timer with the new period.
    void SetRefreshTime(int milliseconds) override;
    int GetRefreshTime() const override { return refreshTimeMs.load(std::memory_order_relaxed); }

    // While paused, ticks do nothing and changes accumulate; returns whether
    // the proxy is active now.
    bool SetPaused(bool paused);
    bool IsPaused() const { return !active.load(std::memory_order_relaxed); }

    // The tick.
    virtual void OnTimer();

protected:
    using Self = TConstCaptureObjectTimerProxy<T, Info>;

    // Listeners on the object: flag stores only, no lock, no notification.
    void OnObjectCaptureBegin() { objectCaptured.store(true, std::memory_order_relaxed); }
    void OnObjectCaptureEnd() { objectCaptured.store(false, std::memory_order_relaxed); }
    void OnObjectValueChanged() { valueChangePending.store(true, std::memory_order_relaxed); }

    // Null and nothing created when `proxy` is null.
    static Core::ICommand* RegisterListener(Self* proxy, Core::IEventProvider& event, void (Self::*method)());
    static Core::ICommand* RegisterTimer(Self* proxy, System::ITimerProvider* timerProvider, int periodMs);

    Core::CEventProvider valueChangedEvent;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    // Written by the object's thread, read by the timer's.
    std::atomic<bool> valueChangePending{false};
    std::atomic<bool> captured{false};
    std::atomic<bool> objectCaptured{false};
    mutable Detail::TTimerProxyCache<T> value;
    Object* const object;
    System::ITimerProvider* const timerProvider;
    Core::ICommand* timerCommand = nullptr;
    Core::ICommand* valueListener = nullptr;
    Core::ICommand* captureBeginListener = nullptr;
    Core::ICommand* captureEndListener = nullptr;
    std::atomic<bool> active{true};
    std::atomic<int> refreshTimeMs{defaultRefreshTimeMs};
    System::CCriticalSection lock;
    std::atomic<bool> updatesEnabled{true};
    CTimerProxyLifetime lifetime;
};

template <class T, class Info>
TConstCaptureObjectTimerProxy<T, Info>::TConstCaptureObjectTimerProxy(Object* object,
                                                                      System::ITimerProvider* timerProvider)
    : object(object), timerProvider(timerProvider), lifetime(new Core::TCommand<Self>(this, &Self::OnTimer))
{
    captureBeginListener = RegisterListener(this, object->GetCaptureBeginEvent(), &Self::OnObjectCaptureBegin);
    captureEndListener = RegisterListener(this, object->GetCaptureEndEvent(), &Self::OnObjectCaptureEnd);
    valueListener = RegisterListener(this, object->GetValueChangedEvent(), &Self::OnObjectValueChanged);
    value.Clear();
    const bool capturing = object->IsCapturing();
    captured.store(capturing);
    objectCaptured.store(capturing);
    // Last, so that no tick finds the proxy half made.
    timerCommand = RegisterTimer(this, timerProvider, defaultRefreshTimeMs);
}

template <class T, class Info>
TConstCaptureObjectTimerProxy<T, Info>::~TConstCaptureObjectTimerProxy()
{
    lifetime.Withdraw();
    object->GetCaptureBeginEvent().RemoveListener(captureBeginListener, true);
    object->GetCaptureEndEvent().RemoveListener(captureEndListener, true);
    object->GetValueChangedEvent().RemoveListener(valueListener, true);
    timerProvider->RemoveTimer(timerCommand, true);
    timerCommand = nullptr;
}

template <class T, class Info>
auto TConstCaptureObjectTimerProxy<T, Info>::GetValue() const -> ValueType
{
    if (value.IsEmpty())
        value.Hold(object->GetValue());
    if constexpr (std::is_reference_v<T>)
    {
        const auto* held = value.Get();
        return held ? *held : Kind::GetDefault(GetInfo());
    }
    else
        return value.Get();
}

template <class T, class Info>
void TConstCaptureObjectTimerProxy<T, Info>::UpdateValue()
{
    Detail::CTimerProxyLockScope scope(lock);
    if (!updatesEnabled.load(std::memory_order_relaxed))
        return;
    if (!valueChangePending.exchange(false, std::memory_order_relaxed))
        return;
    value.Clear();
    valueChangedEvent.Notify();
}

template <class T, class Info>
void TConstCaptureObjectTimerProxy<T, Info>::EnableUpdate(bool enable)
{
    Detail::CTimerProxyLockScope scope(lock);
    updatesEnabled.store(enable, std::memory_order_relaxed);
}

template <class T, class Info>
void TConstCaptureObjectTimerProxy<T, Info>::SetRefreshTime(int milliseconds)
{
    // A period of 0 or less would make the timer spin.
    if (milliseconds <= 0)
        milliseconds = minimumRefreshTimeMs;
    timerProvider->RemoveTimer(timerCommand, true);
    timerCommand = RegisterTimer(this, timerProvider, milliseconds);
    refreshTimeMs.store(milliseconds, std::memory_order_relaxed);
}

template <class T, class Info>
bool TConstCaptureObjectTimerProxy<T, Info>::SetPaused(bool paused)
{
    active.store(!paused, std::memory_order_relaxed);
    return !paused;
}

template <class T, class Info>
void TConstCaptureObjectTimerProxy<T, Info>::OnTimer()
{
    if (!active.load(std::memory_order_relaxed))
        return;
    const bool current = objectCaptured.load(std::memory_order_relaxed);
    const bool previous = captured.exchange(current, std::memory_order_relaxed);
    if (current != previous && current)
        captureBeginEvent.Notify();
    UpdateValue();
    if (current != previous && !captured.load(std::memory_order_relaxed))
        captureEndEvent.Notify();
}

template <class T, class Info>
Core::ICommand* TConstCaptureObjectTimerProxy<T, Info>::RegisterListener(Self* proxy, Core::IEventProvider& event,
                                                                         void (Self::*method)())
{
    if (!proxy)
        return nullptr;
    Core::ICommand* command = new Core::TCommand<Self>(proxy, method);
    event.AddListener(command);
    return command;
}

template <class T, class Info>
Core::ICommand* TConstCaptureObjectTimerProxy<T, Info>::RegisterTimer(Self* proxy,
                                                                      System::ITimerProvider* timerProvider,
                                                                      int periodMs)
{
    if (!proxy)
        return nullptr;
    Core::ICommand* command = proxy->lifetime.CreateTimerCommand();
    timerProvider->AddTimer(periodMs, command);
    return command;
}

extern template class TConstCaptureObjectTimerProxy<const char*, Objects::IConstStringInfo>;
extern template class TConstCaptureObjectTimerProxy<const Math::IFunction&, Objects::IConstCurveInfo>;
extern template class TConstCaptureObjectTimerProxy<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
extern template class TConstCaptureObjectTimerProxy<const Objects::IDynamicPropertyValue&,
                                                    Objects::IConstCustomPropertyInfo>;

} // namespace Velmo::DataModel
