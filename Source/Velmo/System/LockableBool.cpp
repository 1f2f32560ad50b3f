#include "Velmo/System/LockableBool.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Velmo::System
{

// The kernel waits on the state word itself.
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);

void CLockableBool::WaitFree()
{
    // Whoever releases next sees Awaited and wakes a sleeper; a thread that takes the lock
    // here leaves it Awaited too, since others may still sleep on it.
    while (state.exchange(Awaited, std::memory_order_acquire) != Free)
        syscall(SYS_futex, reinterpret_cast<int*>(&state), FUTEX_WAIT_PRIVATE, int(Awaited), nullptr, nullptr, 0);
}

void CLockableBool::WakeOne()
{
    syscall(SYS_futex, reinterpret_cast<int*>(&state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace Velmo::System
