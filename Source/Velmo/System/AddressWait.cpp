/*
 * Passes both calls straight to the futex system call and drops its result, so a waiter learns
 * nothing from the return and has to read the value again.
 */
#include "Velmo/System/AddressWait.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Velmo::System
{

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "futex word must be a plain 32-bit word");

void WaitOnAddress(const std::atomic<uint32_t>& value, uint32_t expected, int64_t timeoutNanoseconds)
{
    timespec limit{};
    timespec* timeout = nullptr;
    if (timeoutNanoseconds >= 0)
    {
        // The kernel wants seconds and a remainder: 1500000000 becomes 1 s and 500000000 ns.
        limit.tv_sec = time_t(timeoutNanoseconds / 1000000000);
        limit.tv_nsec = long(timeoutNanoseconds % 1000000000);
        timeout = &limit;
    }
    // The kernel compares the value with expected before sleeping, so a change made just before
    // this call is not missed.
    syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&value), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void WakeByAddress(std::atomic<uint32_t>& value, int count)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&value), FUTEX_WAKE_PRIVATE, count < 0 ? INT_MAX : count, nullptr,
            nullptr, 0);
}

} // namespace Velmo::System
