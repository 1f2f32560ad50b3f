#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Destroy.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/RefreshTime.h"

namespace Velmo::System
{
class ITimerProvider;
}

namespace Velmo::AppEngine
{

// The periodic event of a TIMER element: while enabled, its command is registered with the
// timer provider and every tick notifies the tick event. Periods are kept within
// MinPeriodMs .. MaxPeriodMs (skins may write 0, negative or huge values).
//
// One thread, the timer provider's; no lock. Not copyable.
class CAppEngineTimer : public virtual Core::IRefreshTime,
                        public virtual Core::IEnable,
                        public virtual Core::ICommand,
                        public virtual Core::IDestroy
{
public:
    static constexpr int MinPeriodMs = 1;
    static constexpr int MaxPeriodMs = 3600 * 1000;

    // `timerProvider` is not owned and may be null (the timer then never ticks).
    explicit CAppEngineTimer(System::ITimerProvider* timerProvider);
    CAppEngineTimer(const CAppEngineTimer&) = delete;
    CAppEngineTimer& operator=(const CAppEngineTimer&) = delete;
    ~CAppEngineTimer() override;

    void SetRefreshTime(int milliseconds) override;
    int GetRefreshTime() const override { return periodMs; }
    bool IsEnabled() const override { return enabled; }
    Core::IEventProvider& GetEnableChangedEvent() override { return enabledChanged; }
    void Enable(bool on) override;
    void Execute() override { tick.Notify(); }
    Core::IEventProvider& GetTickEvent() { return tick; }

    static int ClampPeriod(int milliseconds);

private:
    Core::CEventProvider enabledChanged;
    Core::CEventProvider tick;
    System::ITimerProvider* timerProvider;
    int periodMs = 0;
    bool enabled = false;
};

} // namespace Velmo::AppEngine
