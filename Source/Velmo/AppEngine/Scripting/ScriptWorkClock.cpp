/*
 * Sums the processor time of an owner thread and of helper threads, counting a helper only between
 * its begin and end calls. Finished stretches collect in helperDone, and a running one is measured
 * against its starting value at each read.
 */
#include "Velmo/AppEngine/Scripting/ScriptWorkClock.h"

#include <pthread.h>

#include <algorithm>

namespace Velmo::AngelScriptEngine
{

namespace
{
// Yields a clock id that other threads can read too, unlike CLOCK_THREAD_CPUTIME_ID, which means
// whichever thread asks.
bool ThisThreadClock(clockid_t& clock)
{
    return pthread_getcpuclockid(pthread_self(), &clock) == 0;
}
} // namespace

void CScriptWorkClock::SetOwnerThread()
{
    clockid_t clock{};
    const bool known = ThisThreadClock(clock);
    // Stored before hasOwner, so a reader that sees the flag set for the first time also finds the
    // clock.
    owner = clock;
    hasOwner = known;
}

void CScriptWorkClock::BeginHelperWork()
{
    clockid_t clock{};
    const bool known = ThisThreadClock(clock);
    const std::lock_guard<std::mutex> hold(helperLock);
    helper = clock;
    hasHelper = known;
    helperStart = known ? ReadClock(clock) : std::chrono::nanoseconds{0};
}

void CScriptWorkClock::EndHelperWork()
{
    const std::lock_guard<std::mutex> hold(helperLock);
    // Added before hasHelper is cleared, since HelperWork returns 0 without it.
    helperDone += HelperWork();
    hasHelper = false;
}

std::chrono::nanoseconds CScriptWorkClock::Read() const
{
    std::chrono::nanoseconds total{0};
    if (hasOwner)
        total += ReadClock(owner);
    // Keeps EndHelperWork from moving a stretch into helperDone between the two reads.
    const std::lock_guard<std::mutex> hold(helperLock);
    return total + helperDone + HelperWork();
}

std::chrono::nanoseconds CScriptWorkClock::HelperWork() const
{
    if (!hasHelper)
        return std::chrono::nanoseconds{0};
    // An ended helper's clock reads 0, which would make the difference negative.
    return std::max(std::chrono::nanoseconds{0}, ReadClock(helper) - helperStart);
}

std::chrono::nanoseconds CScriptWorkClock::ThisThread()
{
    return ReadClock(CLOCK_THREAD_CPUTIME_ID);
}

std::chrono::nanoseconds CScriptWorkClock::ReadClock(clockid_t clock)
{
    // A thread that has ended has no clock any more: it works no more.
    timespec now{};
    if (clock_gettime(clock, &now) != 0)
        return std::chrono::nanoseconds{0};
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace Velmo::AngelScriptEngine
