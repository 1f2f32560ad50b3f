/*
 * Carries an object's changes to the proxy's own listeners at timer ticks. After Start, the
 * object's events set atomic flags and request a tick; OnTimer then compares objectCaptured with
 * captured and publishes the difference around the derived proxy's value step. Stop undoes Start.
 */
#include "Velmo/DataModel/TimerProxyCore.h"

namespace Velmo::DataModel
{

namespace
{
template <class Proxy>
Core::ICommand* Listen(Proxy* proxy, Core::IEventProvider& event, void (Proxy::*method)())
{
    Core::ICommand* command = new Core::TCommand<Proxy>(proxy, method);
    event.AddListener(command);
    return command;
}
} // namespace

CTimerProxyCore::CTimerProxyCore(System::ITimerProvider* timerProvider)
    : timerProvider(timerProvider), lifetime(new Core::TCommand<CTimerProxyCore>(this, &CTimerProxyCore::OnTimer))
{
    lifetime.SetTicksOnRequest(true);
}

CTimerProxyCore::~CTimerProxyCore()
{
    Stop();
}

void CTimerProxyCore::Start(Core::IValueChangedEventProvider& value, Core::IConstCapture& capture)
{
    objectValue = &value;
    objectCapture = &capture;
    captureBeginListener = Listen(this, capture.GetCaptureBeginEvent(), &CTimerProxyCore::OnObjectCaptureBegin);
    captureEndListener = Listen(this, capture.GetCaptureEndEvent(), &CTimerProxyCore::OnObjectCaptureEnd);
    valueListener = Listen(this, value.GetValueChangedEvent(), &CTimerProxyCore::OnObjectValueChanged);
    const bool capturing = capture.IsCapturing();
    // Both flags get the same state, so the first tick sees no difference and does not announce a
    // capture that was already running.
    captured.store(capturing);
    objectCaptured.store(capturing);
    // Last, so that no tick finds the proxy half made.
    RegisterTimer(refreshTimeMs.load(std::memory_order_relaxed));
}

void CTimerProxyCore::Stop()
{
    lifetime.Withdraw();
    // The pointers are cleared as things are removed, so the base destructor's Stop, coming after
    // the derived proxy's, does not remove a listener or the timer command twice.
    if (objectCapture != nullptr)
    {
        objectCapture->GetCaptureBeginEvent().RemoveListener(captureBeginListener, true);
        objectCapture->GetCaptureEndEvent().RemoveListener(captureEndListener, true);
        objectCapture = nullptr;
    }
    if (objectValue != nullptr)
    {
        objectValue->GetValueChangedEvent().RemoveListener(valueListener, true);
        objectValue = nullptr;
    }
    if (timerCommand != nullptr)
    {
        timerProvider->RemoveTimer(timerCommand, true);
        timerCommand = nullptr;
    }
}

void CTimerProxyCore::RegisterTimer(int periodMs)
{
    // Without a timer provider the proxy never ticks.
    if (timerProvider == nullptr)
        return;
    timerCommand = lifetime.CreateTimerCommand();
    timerProvider->AddTimer(periodMs, timerCommand);
}

void CTimerProxyCore::SetRefreshTime(int milliseconds)
{
    // A period of 0 or less would make the timer spin.
    if (milliseconds <= 0)
        milliseconds = minimumRefreshTimeMs;
    // Before Start there is no command to replace; the period is just stored, and Start registers
    // with it.
    if (timerCommand != nullptr)
    {
        timerProvider->RemoveTimer(timerCommand, true);
        RegisterTimer(milliseconds);
    }
    refreshTimeMs.store(milliseconds, std::memory_order_relaxed);
}

bool CTimerProxyCore::SetPaused(bool paused)
{
    active.store(!paused, std::memory_order_relaxed);
    // What accumulated while paused goes out at the next tick.
    if (!paused)
        lifetime.RequestTick();
    return !paused;
}

void CTimerProxyCore::UpdateValue()
{
    // The same lock as in OnTimer, so a direct call and a tick on another thread take turns in
    // DeliverValue.
    Detail::CTimerProxyLockScope scope(lock);
    if (updatesEnabled.load(std::memory_order_relaxed))
        DeliverValue();
}

void CTimerProxyCore::EnableUpdate(bool enable)
{
    Detail::CTimerProxyLockScope scope(lock);
    updatesEnabled.store(enable, std::memory_order_relaxed);
    // Ticks that ran while updates were off used up their requests without delivering the value,
    // so a new one is needed.
    if (enable)
        lifetime.RequestTick();
}

void CTimerProxyCore::OnTimer()
{
    // The request behind this tick is already used up, but the pending flags keep their state for
    // the tick that SetPaused requests on resuming.
    if (!active.load(std::memory_order_relaxed))
        return;
    Detail::CTimerProxyLockScope scope(lock);
    // Only the state at the tick counts: a capture that begins and ends between two ticks leaves
    // both flags false and is not announced.
    const bool current = objectCaptured.load(std::memory_order_relaxed);
    const bool previous = captured.exchange(current, std::memory_order_relaxed);
    if (current != previous && current)
        captureBeginEvent.Notify();
    if (updatesEnabled.load(std::memory_order_relaxed))
        DeliverValue();
    // Sent after the value step, so listeners get a gesture's last value before they are told it
    // is over.
    if (current != previous && !captured.load(std::memory_order_relaxed))
        captureEndEvent.Notify();
}

} // namespace Velmo::DataModel
