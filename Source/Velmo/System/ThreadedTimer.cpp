/*
 * Hands timers to a synchronizer built over its own message loop, which Enable starts and stops.
 */
#include "Velmo/System/ThreadedTimer.h"

namespace Velmo::System
{

CThreadedTimer::CThreadedTimer(IThreadInvoker* target, bool enabled)
    : synchronizer(static_cast<ITimerProvider*>(&loop), target), enabled(enabled)
{
    if (enabled)
        loop.Start(-1.0f);
}

CThreadedTimer::~CThreadedTimer()
{
    // Members are destroyed in reverse order, synchronizer before loop, so the loop is stopped
    // first.
    loop.Stop();
}

void CThreadedTimer::AddTimer(int periodMs, Core::ICommand* command)
{
    synchronizer.AddTimer(periodMs, command);
}

void CThreadedTimer::RemoveTimer(Core::ICommand* command, bool destroy)
{
    synchronizer.RemoveTimer(command, destroy);
}

void CThreadedTimer::Enable(bool on)
{
    // Only a real change passes: Enable(true) when already on notifies nobody.
    if (enabled.exchange(on) == on)
        return;
    if (!on)
        loop.Stop();
    else if (!loop.IsActive())
        loop.Start(-1.0f);
    enableChanged.Notify();
}

} // namespace Velmo::System
