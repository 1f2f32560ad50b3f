/*
 * Turns any burst of triggers into one target run per tick. Execute only raises an atomic flag;
 * the provider ticks timerCommand, which calls OnTimer, and that takes the flag and runs the
 * target.
 */
#include "Velmo/System/TimerCommandAdapter.h"

namespace Velmo::System
{

CTimerCommandAdapter::CTimerCommandAdapter(ITimerProvider* timerProvider, Core::ICommand* target,
                                           int ownership)
    : timerProvider(timerProvider), target(target, ownership)
{
    timerCommand = new Core::TCommand<CTimerCommandAdapter>(this, &CTimerCommandAdapter::OnTimer);
    if (timerProvider)
        timerProvider->AddTimer(refreshMs, timerCommand);
}

CTimerCommandAdapter::~CTimerCommandAdapter()
{
    if (timerProvider)
        timerProvider->RemoveTimer(timerCommand, true);
    else
        delete timerCommand;
}

void CTimerCommandAdapter::Execute()
{
    pending.store(true);
}

void CTimerCommandAdapter::OnTimer()
{
    if (enabled && pending.exchange(false) && target.object)
        target.object->Execute();
}

void CTimerCommandAdapter::SetRefreshTime(int milliseconds)
{
    // RemoveTimer with true destroys the old command, and without a provider it is deleted here,
    // so a new one is needed either way.
    if (timerProvider)
        timerProvider->RemoveTimer(timerCommand, true);
    else
        delete timerCommand;
    timerCommand = new Core::TCommand<CTimerCommandAdapter>(this, &CTimerCommandAdapter::OnTimer);
    if (timerProvider)
        timerProvider->AddTimer(milliseconds, timerCommand);
    refreshMs = milliseconds;
}

} // namespace Velmo::System
