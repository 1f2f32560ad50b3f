/*
 * Mirrors a param's value in an atomic that readers take without touching the param. Timer ticks
 * refresh it through DeliverValue, while the writable proxy passes writes and captures straight to
 * the param and announces them on the caller's thread. Both paths share the pending flag and the
 * kept value.
 */
#include "Velmo/DataModel/Objects/ConstCaptureParamTimerProxy.h"

namespace Velmo::DataModel::Objects
{

namespace
{
// NaN on either side never counts as a change.
bool Differs(double a, double b)
{
    return a < b || a > b;
}
} // namespace

CConstCaptureParamTimerProxy::CConstCaptureParamTimerProxy(IConstCaptureParam* object,
                                                           System::ITimerProvider* timerProvider)
    : CTimerProxyCore(timerProvider), value(object->GetValue()), object(object)
{
    Start(*object, *object);
}

void CConstCaptureParamTimerProxy::DeliverValue()
{
    const bool poll = polling.load(std::memory_order_relaxed);
    // The exchange stands first so that polling clears the flag too; clearing before the read
    // leaves a later change pending for the next tick.
    if (!valueChangePending.exchange(false, std::memory_order_relaxed) && !poll)
        return;
    const double read = object->GetValue();
    const bool changed = Differs(read, value.load(std::memory_order_relaxed));
    value.store(read, std::memory_order_relaxed);
    if (changed || !poll)
        valueChangedEvent.Notify();
}

CCaptureParamTimerProxy::CCaptureParamTimerProxy(ICaptureParam* writableObject, System::ITimerProvider* timerProvider)
    : CConstCaptureParamTimerProxy(writableObject, timerProvider), writableObject(writableObject)
{
}

void CCaptureParamTimerProxy::SetValue(double newValue)
{
    const double before = value.load(std::memory_order_relaxed);
    // Sampled before the write, which may itself raise the flag. With 0.2 kept and an unpublished
    // move to 0.5, SetValue(0.2) ends at 0.2 yet still notifies.
    const bool wasPending = valueChangePending.load(std::memory_order_relaxed);
    writableObject->SetValue(newValue);
    // What the param kept: it may have converted or refused the value.
    const double kept = writableObject->GetValue();
    value.store(kept, std::memory_order_relaxed);
    valueChangePending.store(false, std::memory_order_relaxed);
    if (Differs(kept, before) || wasPending)
        valueChangedEvent.Notify();
}

void CCaptureParamTimerProxy::SetValueFromText(const char* text)
{
    writableObject->SetValueFromText(text);
    OnTimer();
}

void CCaptureParamTimerProxy::BeginCapture()
{
    // A repeated begin still reaches the param, but listeners hear only the first.
    const bool wasCaptured = captured.exchange(true);
    writableObject->BeginCapture();
    if (!wasCaptured)
        captureBeginEvent.Notify();
}

void CCaptureParamTimerProxy::EndCapture()
{
    const bool wasCaptured = captured.exchange(false);
    writableObject->EndCapture();
    if (wasCaptured)
        captureEndEvent.Notify();
}

} // namespace Velmo::DataModel::Objects
