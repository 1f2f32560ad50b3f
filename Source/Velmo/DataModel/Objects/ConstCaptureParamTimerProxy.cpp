#include "Velmo/DataModel/Objects/ConstCaptureParamTimerProxy.h"

#include "Velmo/Core/Command.h"

namespace Velmo::DataModel::Objects
{

namespace
{
using Self = CConstCaptureParamTimerProxy;

Core::ICommand* Listen(Self* proxy, Core::IEventProvider& event, void (Self::*method)())
{
    Core::ICommand* command = new Core::TCommand<Self>(proxy, method);
    event.AddListener(command);
    return command;
}

// NaN on either side never counts as a change.
bool Differs(double a, double b)
{
    return a < b || a > b;
}
} // namespace

CConstCaptureParamTimerProxy::CConstCaptureParamTimerProxy(IConstCaptureParam* object,
                                                           System::ITimerProvider* timerProvider)
    : value(object->GetValue()),
      object(object),
      timerProvider(timerProvider),
      lifetime(new Core::TCommand<Self>(this, &Self::OnTimer))
{
    captureBeginListener = Listen(this, object->GetCaptureBeginEvent(), &Self::OnObjectCaptureBegin);
    captureEndListener = Listen(this, object->GetCaptureEndEvent(), &Self::OnObjectCaptureEnd);
    valueListener = Listen(this, object->GetValueChangedEvent(), &Self::OnObjectValueChanged);
    timerCommand = lifetime.CreateTimerCommand();
    timerProvider->AddTimer(defaultRefreshTimeMs, timerCommand);
    const bool capturing = object->IsCapturing();
    captured.store(capturing);
    objectCaptured.store(capturing);
}

CConstCaptureParamTimerProxy::~CConstCaptureParamTimerProxy()
{
    lifetime.Withdraw();
    object->GetCaptureBeginEvent().RemoveListener(captureBeginListener, true);
    object->GetCaptureEndEvent().RemoveListener(captureEndListener, true);
    object->GetValueChangedEvent().RemoveListener(valueListener, true);
    timerProvider->RemoveTimer(timerCommand, true);
}

void CConstCaptureParamTimerProxy::UpdateValue()
{
    lock.Lock();
    if (updatesEnabled.load(std::memory_order_relaxed))
    {
        const bool current = objectCaptured.load(std::memory_order_relaxed);
        const bool previous = captured.exchange(current, std::memory_order_relaxed);
        if (current != previous && current)
            captureBeginEvent.Notify();
        const bool poll = polling.load(std::memory_order_relaxed);
        if (valueChangePending.exchange(false, std::memory_order_relaxed) || poll)
        {
            const double read = object->GetValue();
            const bool changed = Differs(read, value.load(std::memory_order_relaxed));
            value.store(read, std::memory_order_relaxed);
            if (changed || !poll)
                valueChangedEvent.Notify();
        }
        if (current != previous && !captured.load(std::memory_order_relaxed))
            captureEndEvent.Notify();
    }
    lock.Unlock();
}

void CConstCaptureParamTimerProxy::EnableUpdate(bool enable)
{
    lock.Lock();
    updatesEnabled.store(enable, std::memory_order_relaxed);
    lock.Unlock();
}

void CConstCaptureParamTimerProxy::SetRefreshTime(int milliseconds)
{
    // A period of 0 or less would make the timer spin.
    if (milliseconds <= 0)
        milliseconds = minimumRefreshTimeMs;
    timerProvider->RemoveTimer(timerCommand, true);
    timerCommand = lifetime.CreateTimerCommand();
    timerProvider->AddTimer(milliseconds, timerCommand);
    refreshTimeMs.store(milliseconds, std::memory_order_relaxed);
}

bool CConstCaptureParamTimerProxy::SetPaused(bool paused)
{
    active.store(!paused, std::memory_order_relaxed);
    return !paused;
}

void CConstCaptureParamTimerProxy::OnTimer()
{
    if (active.load(std::memory_order_relaxed))
        UpdateValue();
}

CCaptureParamTimerProxy::CCaptureParamTimerProxy(ICaptureParam* writableObject, System::ITimerProvider* timerProvider)
    : CConstCaptureParamTimerProxy(writableObject, timerProvider), writableObject(writableObject)
{
}

void CCaptureParamTimerProxy::SetValue(double newValue)
{
    const bool changed = Differs(newValue, value.load(std::memory_order_relaxed));
    const bool wasPending = valueChangePending.load(std::memory_order_relaxed);
    value.store(newValue, std::memory_order_relaxed);
    writableObject->SetValue(newValue);
    valueChangePending.store(false, std::memory_order_relaxed);
    if (changed || wasPending)
        valueChangedEvent.Notify();
}

void CCaptureParamTimerProxy::SetValueFromText(const char* text)
{
    writableObject->SetValueFromText(text);
    OnTimer();
}

void CCaptureParamTimerProxy::BeginCapture()
{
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
