/*
 * Turns notifications from a MIDI CC source into events on a timer's thread. The source's
 * listeners set pending flags and request a tick; OnTimer takes the flags, copies the fields and
 * then notifies. Getters return the copied fields, so between ticks they can lag behind the
 * source.
 */
#include "Velmo/Audio/Plugin/ConstMIDICCMessageTimerProxy.h"

namespace Velmo::Audio::Plugin
{

CConstMIDICCMessageTimerProxy::CConstMIDICCMessageTimerProxy(IConstMIDICCMessage& source,
                                                             System::ITimerProvider* timerProvider)
    : source(source),
      timerProvider(timerProvider),
      changedListener(this, &CConstMIDICCMessageTimerProxy::OnSourceChanged),
      updatedListener(this, &CConstMIDICCMessageTimerProxy::OnSourceUpdated),
      lifetime(new Core::TCommand<CConstMIDICCMessageTimerProxy>(this, &CConstMIDICCMessageTimerProxy::OnTimer))
{
    // A tick has work only after the source announced some.
    lifetime.SetTicksOnRequest(true);
    CopySource();
    source.GetChangedEvent().AddListener(changedListener);
    source.GetUpdatedEvent().AddListener(updatedListener);
    // Without a provider no tick is scheduled, and the copy stays as taken above unless OnTimer is
    // called directly.
    if (timerProvider != nullptr)
    {
        timerCommand = lifetime.CreateTimerCommand();
        timerProvider->AddTimer(defaultRefreshTimeMs, timerCommand);
    }
}

CConstMIDICCMessageTimerProxy::~CConstMIDICCMessageTimerProxy()
{
    lifetime.Withdraw();
    source.GetChangedEvent().RemoveListener(changedListener);
    source.GetUpdatedEvent().RemoveListener(updatedListener);
    if (timerProvider != nullptr)
        timerProvider->RemoveTimer(timerCommand, true);
}

void CConstMIDICCMessageTimerProxy::CopySource()
{
    channel = source.GetChannel();
    number = source.GetNumber();
    value = source.GetValue();
}

void CConstMIDICCMessageTimerProxy::SetRefreshTime(int milliseconds)
{
    // A period of 0 or less would make the timer spin.
    if (milliseconds <= 0)
        milliseconds = minimumRefreshTimeMs;
    refreshTimeMs = milliseconds;
    if (timerProvider == nullptr)
        return;
    // The period is passed only to AddTimer, so a new one means replacing the timer.
    timerProvider->RemoveTimer(timerCommand, true);
    timerCommand = lifetime.CreateTimerCommand();
    timerProvider->AddTimer(milliseconds, timerCommand);
}

void CConstMIDICCMessageTimerProxy::OnTimer()
{
    // Flags are cleared before the copy, so a notification arriving meanwhile stays pending for
    // another tick instead of being lost. Several notifications between two ticks collapse into
    // one event of each kind.
    const bool changed = changePending.exchange(false, std::memory_order_relaxed);
    const bool updated = updatePending.exchange(false, std::memory_order_relaxed);
    if (!changed && !updated)
        return;
    // Copied before either event, so listeners of both read the new fields.
    CopySource();
    if (changed)
        changedEvent.Notify();
    if (updated)
        updatedEvent.Notify();
}

} // namespace Velmo::Audio::Plugin
