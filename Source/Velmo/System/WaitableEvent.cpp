#include "Velmo/System/WaitableEvent.h"

#include <chrono>
#include <cmath>
#include <cstdint>

namespace Velmo::System
{

CWaitableEvent::CWaitableEvent(bool initiallySignalled) : signalled(initiallySignalled) {}

CWaitableEvent::~CWaitableEvent() = default;

bool CWaitableEvent::Set()
{
    std::lock_guard<std::mutex> guard(mutex);
    signalled = true;
    condition.notify_one();
    return true;
}

bool CWaitableEvent::WaitWithoutLimit()
{
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [this] { return signalled; });
    signalled = false;
    return true;
}

template <class Duration>
bool CWaitableEvent::WaitFor(Duration limit)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (!condition.wait_for(lock, limit, [this] { return signalled; }))
        return false;
    signalled = false;
    return true;
}

bool CWaitableEvent::Wait(int milliseconds)
{
    if (milliseconds < 0)
        return WaitWithoutLimit();
    return WaitFor(std::chrono::milliseconds(milliseconds));
}

bool CWaitableEvent::Wait(double milliseconds)
{
    if (std::isnan(milliseconds))
        milliseconds = 0.0; // no meaningful limit: only test the flag
    if (milliseconds < 0.0)
        return WaitWithoutLimit();

    // A limit near the range of the clock's signed 64-bit nanosecond count
    // would overflow into the past once added to the current time and so end
    // the wait at once. Such a limit (here: beyond about 190 years, leaving
    // room for the clock's own reading) cannot expire anyway and is treated
    // as no limit at all.
    constexpr double MaxNanoseconds = 6e18;
    const double nanoseconds = milliseconds * 1e6;
    if (nanoseconds >= MaxNanoseconds)
        return WaitWithoutLimit();
    return WaitFor(std::chrono::nanoseconds(std::llround(nanoseconds)));
}

} // namespace Velmo::System
