/*
 * Guards one flag with a mutex and a condition variable; Wait never clears the flag, so only Reset
 * does.
 */
#include "Velmo/System/Event.h"

#include <chrono>

namespace Velmo::System
{

CEvent::CEvent(bool initiallySignalled) : signalled(initiallySignalled) {}

CEvent::~CEvent() = default;

bool CEvent::Set()
{
    std::lock_guard<std::mutex> guard(mutex);
    signalled = true;
    condition.notify_all();
    return true;
}

void CEvent::Reset()
{
    std::lock_guard<std::mutex> guard(mutex);
    signalled = false;
}

bool CEvent::Wait(int milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Tested before sleeping and after every wake-up, so an earlier Set counts and a spurious
    // wake-up does not.
    auto isSet = [this] { return signalled; };
    if (milliseconds < 0)
    {
        condition.wait(lock, isSet);
        return true;
    }
    return condition.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet);
}

} // namespace Velmo::System
