#include "Velmo/AppEngine/Scripting/ScriptWorkClock.h"

#include <pthread.h>

namespace Velmo::AngelScriptEngine
{

namespace
{
bool ThisThreadClock(clockid_t& clock)
{
    return pthread_getcpuclockid(pthread_self(), &clock) == 0;
}
} // namespace

void CScriptWorkClock::SetOwnerThread()
{
    clockid_t clock{};
    const bool known = ThisThreadClock(clock);
    owner = clock;
    hasOwner = known;
}

void CScriptWorkClock::SetHelperThread()
{
    clockid_t clock{};
    const bool known = ThisThreadClock(clock);
    helper = clock;
    hasHelper = known;
}

std::chrono::nanoseconds CScriptWorkClock::Read() const
{
    std::chrono::nanoseconds total{0};
    if (hasOwner)
        total += ReadClock(owner);
    if (hasHelper)
        total += ReadClock(helper);
    return total;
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
