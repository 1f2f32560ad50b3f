/*
 * Keeps timers in an unsorted list with absolute due times on a virtual clock. Adding sets the due
 * time from the current clock, and advancing picks the earliest due timer again after each
 * command. Firing by hand leaves clock and due times alone.
 */
#include "Support/ManualTimerProvider.h"

#include <algorithm>

namespace Velmo::Tests
{

void CManualTimerProvider::AddTimer(int periodMs, Core::ICommand* command)
{
    // Counted before the null check, so a null command counts too.
    ++addCount;
    if (!command)
        return;
    if (periodMs <= 0)
        periodMs = 1;
    for (Timer& timer : timers)
    {
        if (timer.command == command)
        {
            // The entry keeps its order number, so re-adding does not change its place among ties.
            timer.periodMs = periodMs;
            timer.dueMs = now + periodMs;
            return;
        }
    }
    timers.push_back(Timer{command, periodMs, now + periodMs, nextOrder++});
}

void CManualTimerProvider::RemoveTimer(Core::ICommand* command, bool destroy)
{
    ++removeCount;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [command](const Timer& timer) { return timer.command == command; }),
                 timers.end());
    // Deletes the command even when it had no timer.
    if (destroy && command)
        delete command;
}

void CManualTimerProvider::Advance(int64_t ms)
{
    // A negative step counts as 0, which still runs timers already due.
    const int64_t target = now + std::max<int64_t>(ms, 0);
    for (;;)
    {
        // The earliest due timer; the list may change while a command runs.
        Timer* next = nullptr;
        for (Timer& timer : timers)
        {
            if (timer.dueMs <= target &&
                (!next || timer.dueMs < next->dueMs || (timer.dueMs == next->dueMs && timer.order < next->order)))
                next = &timer;
        }
        if (!next)
            break;
        now = next->dueMs;
        // Rescheduled before Execute, which may change the list and leave `next` dangling. With
        // period 10 from 0, Advance(25) fires at 10 and 20, leaving 30 due.
        next->dueMs += next->periodMs;
        Core::ICommand* command = next->command;
        command->Execute();
    }
    now = target;
}

bool CManualTimerProvider::Fire(Core::ICommand* command)
{
    if (!Find(command))
        return false;
    command->Execute();
    return true;
}

int CManualTimerProvider::GetPeriod(Core::ICommand* command) const
{
    const Timer* timer = Find(command);
    return timer ? timer->periodMs : -1;
}

const CManualTimerProvider::Timer* CManualTimerProvider::Find(Core::ICommand* command) const
{
    for (const Timer& timer : timers)
    {
        if (timer.command == command)
            return &timer;
    }
    return nullptr;
}

} // namespace Velmo::Tests
