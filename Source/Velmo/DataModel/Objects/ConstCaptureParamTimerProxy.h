#pragma once

#include <atomic>

#include "Velmo/DataModel/CaptureObjectTimerProxyInterfaces.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/TimerProxyCore.h"

namespace Velmo::DataModel::Objects
{

// Read-only timer proxy of a param. It keeps the value itself (read at construction and
// on every tick that has something to publish); ticks, pause, refresh period and the
// republishing of captures are the timer proxy core's.
//
// Event mode (the default): the param is read only after it notified a change, and
// every notified change is republished, even one undone before the tick. Polling mode
// (SetPolling(true)), for sources without a change event: every tick reads the param
// and only a real difference is published (NaN never counts as one).
//
// Thread rules: as for the timer proxy core; GetValue and the proxy's listeners belong
// on the timer's thread, SetPolling on any. Not copyable.
class CConstCaptureParamTimerProxy : public DataModel::CTimerProxyCore,
                                     public virtual TIConstCaptureObjectTimerProxy<IConstCaptureParam>
{
public:
    CConstCaptureParamTimerProxy(IConstCaptureParam* object, System::ITimerProvider* timerProvider);
    ~CConstCaptureParamTimerProxy() override { Stop(); }

    // The kept value; never reads the param.
    double GetValue() const override { return value.load(std::memory_order_relaxed); }
    const IConstParamInfo& GetInfo() const override
    {
        return static_cast<const IConstCaptureParam*>(object)->GetInfo();
    }
    IConstParamInfo& GetInfo() override { return object->GetInfo(); }
    char* GetValueAsText() const override { return object->GetValueAsText(); }

    void SetPolling(bool poll)
    {
        polling.store(poll, std::memory_order_relaxed);
        SetTicksOnNotification(!poll);
    }
    bool IsPolling() const { return polling.load(std::memory_order_relaxed); }

protected:
    // Publishes a value change that the param left pending (or, when polling, a real
    // difference).
    void DeliverValue() override;

    std::atomic<double> value{0.0};
    IConstCaptureParam* const object;
    std::atomic<bool> polling{false};
};

// Writable timer proxy of a param: writes and captures go to the param at once on the
// caller's thread and are announced there. Thread rules as for the read-only proxy.
class CCaptureParamTimerProxy : public CConstCaptureParamTimerProxy,
                                public virtual TICaptureObjectTimerProxy<IConstCaptureParam, ICaptureParam>
{
public:
    CCaptureParamTimerProxy(ICaptureParam* writableObject, System::ITimerProvider* timerProvider);
    // Stops the ticks before any part of the proxy goes.
    ~CCaptureParamTimerProxy() override { Stop(); }

    // Keeps what the param holds after the write (it may convert or refuse the value);
    // announced when that differs from the kept value or a change was pending.
    void SetValue(double newValue) override;
    // The change that the text caused is published at once unless the proxy is paused.
    void SetValueFromText(const char* text) override;
    void BeginCapture() override;
    void EndCapture() override;

private:
    ICaptureParam* const writableObject;
};

} // namespace Velmo::DataModel::Objects
