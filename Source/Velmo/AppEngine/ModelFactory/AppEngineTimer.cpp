/*
 * Keeps the timer registered with its provider while enabled, and registers it anew when the
 * period changes.
 */
#include "Velmo/AppEngine/ModelFactory/AppEngineTimer.h"

#include <algorithm>

#include "Velmo/System/TimerProvider.h"

namespace Velmo::AppEngine
{

CAppEngineTimer::CAppEngineTimer(System::ITimerProvider* timerProvider) : timerProvider(timerProvider) {}

CAppEngineTimer::~CAppEngineTimer()
{
    // Silenced first, so listeners hear nothing from a timer being destroyed.
    enabledChanged.EnableNotifications(false);
    if (enabled && timerProvider != nullptr)
        timerProvider->RemoveTimer(this, false);
    enabled = false;
}

int CAppEngineTimer::ClampPeriod(int milliseconds)
{
    return std::clamp(milliseconds, MinPeriodMs, MaxPeriodMs);
}

void CAppEngineTimer::Enable(bool on)
{
    if (on == enabled)
        return;
    enabled = on;
    if (timerProvider != nullptr)
    {
        // Without an earlier SetRefreshTime the period is still 0, which is registered as 1 ms.
        if (on)
            timerProvider->AddTimer(ClampPeriod(periodMs), this);
        else
            timerProvider->RemoveTimer(this, false);
    }
    enabledChanged.Notify();
}

void CAppEngineTimer::SetRefreshTime(int milliseconds)
{
    const int period = ClampPeriod(milliseconds);
    // Compared after clamping: at 1 ms, a request for -5 also becomes 1 and leaves the running
    // registration alone.
    if (period == periodMs)
        return;
    periodMs = period;
    if (enabled && timerProvider != nullptr)
    {
        timerProvider->RemoveTimer(this, false);
        timerProvider->AddTimer(periodMs, this);
    }
}

} // namespace Velmo::AppEngine
