#pragma once

#include <atomic>

#include "Velmo/Audio/Plugin/MIDICCMessage.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/RefreshTime.h"
#include "Velmo/DataModel/TimerProxyLifetime.h"
#include "Velmo/System/TimerProvider.h"

namespace Velmo::Audio::Plugin
{

// A read-only copy of a MIDI CC message for a GUI: the source's changed and updated
// notifications (on the audio thread) only set flags; every timer period (50 ms unless
// changed) the copy takes the source's fields and republishes them on the timer's
// thread, through its changed event when the source changed and its updated event when
// it was set.
//
// Thread rules: readers and listeners belong on the timer provider's thread;
// destruction waits for a tick running elsewhere. The source and the timer provider
// outlive the copy. Not copyable.
class CConstMIDICCMessageTimerProxy : public virtual IConstMIDICCMessage, public virtual Core::IRefreshTime
{
public:
    static constexpr int defaultRefreshTimeMs = 50;
    static constexpr int minimumRefreshTimeMs = 10;

    // Takes the source's fields at once, without notifying.
    CConstMIDICCMessageTimerProxy(IConstMIDICCMessage& source, System::ITimerProvider* timerProvider);
    CConstMIDICCMessageTimerProxy(const CConstMIDICCMessageTimerProxy&) = delete;
    CConstMIDICCMessageTimerProxy& operator=(const CConstMIDICCMessageTimerProxy&) = delete;
    ~CConstMIDICCMessageTimerProxy() override;

    int GetChannel() const override { return channel; }
    int GetNumber() const override { return number; }
    int GetValue() const override { return value; }
    Core::IEventProvider& GetChangedEvent() override { return changedEvent; }
    Core::IEventProvider& GetUpdatedEvent() override { return updatedEvent; }

    void SetRefreshTime(int milliseconds) override;
    int GetRefreshTime() const override { return refreshTimeMs; }

    // The tick.
    void OnTimer();

private:
    void OnSourceChanged()
    {
        changePending.store(true, std::memory_order_relaxed);
        lifetime.RequestTick();
    }
    void OnSourceUpdated()
    {
        updatePending.store(true, std::memory_order_relaxed);
        lifetime.RequestTick();
    }
    void CopySource();

    IConstMIDICCMessage& source;
    System::ITimerProvider* const timerProvider;
    Core::CEventProvider changedEvent;
    Core::CEventProvider updatedEvent;
    Core::TCommand<CConstMIDICCMessageTimerProxy> changedListener;
    Core::TCommand<CConstMIDICCMessageTimerProxy> updatedListener;
    std::atomic<bool> changePending{false};
    std::atomic<bool> updatePending{false};
    int channel = 0;
    int number = 0;
    int value = 0;
    int refreshTimeMs = defaultRefreshTimeMs;
    Core::ICommand* timerCommand = nullptr;
    DataModel::CTimerProxyLifetime lifetime;
};

} // namespace Velmo::Audio::Plugin
