#pragma once

#include <atomic>

#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectTimerProxyInterfaces.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/TimerProxyLifetime.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/TimerProvider.h"

namespace Velmo::DataModel::Objects
{

// Read-only timer proxy of a param. It keeps the value itself (read at construction and
// on every tick that has something to publish) and republishes the param's changes and
// captures on the timer provider's thread, every 50 ms unless changed.
//
// Event mode (the default): the param is read only after it notified a change, and
// every notified change is republished, even one undone before the tick. Polling mode
// (SetAlwaysPoll(true)), for sources without a change event: every tick reads the param
// and only a real difference is published (NaN never counts as one).
//
// Thread rules: the param's listeners only set flags; ticks, GetValue and the proxy's
// listeners belong on the timer's thread; SetPaused, IsPaused and EnableUpdate from any
// thread. Destruction waits for a tick running elsewhere. The param and the timer
// provider outlive the proxy. Not copyable.
class CConstCaptureParamTimerProxy : public virtual TIConstCaptureObjectTimerProxy<IConstCaptureParam>
{
public:
    static constexpr int defaultRefreshTimeMs = 50;
    static constexpr int minimumRefreshTimeMs = 10;

    CConstCaptureParamTimerProxy(IConstCaptureParam* object, System::ITimerProvider* timerProvider);
    CConstCaptureParamTimerProxy(const CConstCaptureParamTimerProxy&) = delete;
    CConstCaptureParamTimerProxy& operator=(const CConstCaptureParamTimerProxy&) = delete;
    ~CConstCaptureParamTimerProxy() override;

    // The kept value; never reads the param.
    double GetValue() const override { return value.load(std::memory_order_relaxed); }
    Core::IEventProvider& GetValueChangedEvent() override { return valueChangedEvent; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }
    bool IsCapturing() const override { return captured.load(std::memory_order_relaxed); }
    const IConstParamInfo& GetInfo() const override
    {
        return static_cast<const IConstCaptureParam*>(object)->GetInfo();
    }
    IConstParamInfo& GetInfo() override { return object->GetInfo(); }
    char* GetValueAsText() const override { return object->GetValueAsText(); }

    // Publishes, under the lock, what the param left pending: capture begin, value
    // changed, capture end, in that order. A disabled proxy publishes nothing.
    void UpdateValue() override;
    void EnableUpdate(bool enable) override;

    void SetRefreshTime(int milliseconds) override;
    int GetRefreshTime() const override { return refreshTimeMs.load(std::memory_order_relaxed); }

    // While paused, ticks do nothing and changes accumulate; returns whether the proxy is
    // active now.
    bool SetPaused(bool paused);
    bool IsPaused() const { return !active.load(std::memory_order_relaxed); }
    void SetAlwaysPoll(bool poll) { polling.store(poll, std::memory_order_relaxed); }
    bool IsAlwaysPoll() const { return polling.load(std::memory_order_relaxed); }

    // The tick.
    virtual void OnTimer();

protected:
    void OnObjectCaptureBegin() { objectCaptured.store(true, std::memory_order_relaxed); }
    void OnObjectCaptureEnd() { objectCaptured.store(false, std::memory_order_relaxed); }
    void OnObjectValueChanged() { valueChangePending.store(true, std::memory_order_relaxed); }

    Core::CEventProvider valueChangedEvent;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    std::atomic<bool> captured{false};
    std::atomic<bool> objectCaptured{false};
    std::atomic<bool> valueChangePending{false};
    std::atomic<double> value{0.0};
    IConstCaptureParam* const object;
    System::ITimerProvider* const timerProvider;
    Core::ICommand* valueListener = nullptr;
    Core::ICommand* timerCommand = nullptr;
    Core::ICommand* captureBeginListener = nullptr;
    Core::ICommand* captureEndListener = nullptr;
    std::atomic<bool> active{true};
    std::atomic<int> refreshTimeMs{defaultRefreshTimeMs};
    System::CCriticalSection lock;
    std::atomic<bool> updatesEnabled{true};
    std::atomic<bool> polling{false};
    CTimerProxyLifetime lifetime;
};

// Writable timer proxy of a param: writes and captures go to the param at once on the
// caller's thread and are announced there. Thread rules as for the read-only proxy.
class CCaptureParamTimerProxy : public CConstCaptureParamTimerProxy,
                                public virtual TICaptureObjectTimerProxy<IConstCaptureParam, ICaptureParam>
{
public:
    CCaptureParamTimerProxy(ICaptureParam* writableObject, System::ITimerProvider* timerProvider);

    // Announced when the value differs from the kept one or a change was pending.
    void SetValue(double newValue) override;
    // The change that the text caused is published at once unless the proxy is paused.
    void SetValueFromText(const char* text) override;
    void BeginCapture() override;
    void EndCapture() override;

private:
    ICaptureParam* const writableObject;
};

} // namespace Velmo::DataModel::Objects
