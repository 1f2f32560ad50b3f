#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/Core/RefreshTime.h"
#include "Velmo/System/TimerProvider.h"

#include <atomic>

namespace Velmo::System
{

// Coalesces any number of triggers (Execute) into at most one run of the
// target per timer tick; typically a listener of value-changed events.
//
// Thread rules: Execute from any thread; the target runs on the provider's
// thread. A trigger racing with a tick is never lost: the target runs after
// the pending flag is cleared. Not copyable.
class CTimerCommandAdapter : public virtual Core::ICommand, public virtual Core::IRefreshTime
{
public:
    // Registers a 50 ms timer with the provider.
    CTimerCommandAdapter(ITimerProvider* timerProvider, Core::ICommand* target, int ownership);
    CTimerCommandAdapter(const CTimerCommandAdapter&) = delete;
    CTimerCommandAdapter& operator=(const CTimerCommandAdapter&) = delete;
    ~CTimerCommandAdapter() override;

    // Marks a run as pending.
    void Execute() override;
    // On the provider's thread: runs the target once when a run is pending.
    virtual void OnTimer();

    // Re-registers the timer with the new period, even when unchanged.
    void SetRefreshTime(int milliseconds) override;
    int GetRefreshTime() const override { return refreshMs; }

private:
    std::atomic<bool> pending{false};
    ITimerProvider* timerProvider;
    Core::TOwnership<Core::ICommand> target;
    Core::ICommand* timerCommand = nullptr; // owned, registered with the provider
    bool enabled = true;
    int refreshMs = 50;
};

} // namespace Velmo::System
