#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "Velmo/Core/Lock.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define VELMO_TSAN_MUTEX(call) call
#else
#define VELMO_TSAN_MUTEX(call) ((void)0)
#endif

namespace Velmo::System
{

// A flag with its own recursive lock. Holders take the lock around every change of `value`
// that must stay consistent with the guarded state; a watcher may read `value` without the
// lock (it is atomic) to decide whether trying the lock is worth it.
//
// The lock means what CCriticalSection's does (recursive, any thread, not held by another
// thread at destruction), but a holder that takes it once per audio block pays a few
// instructions instead of a library mutex call each way: taking and releasing a free lock
// is one atomic exchange each, and only a thread that finds it held sleeps in the kernel
// (it waits on the state word; the release that finds a sleeper wakes one). Thread
// sanitizer builds see it as a recursive mutex through its annotations.
class CLockableBool : public virtual Core::ILock
{
public:
    explicit CLockableBool(bool initialValue = false) : value(initialValue)
    {
        VELMO_TSAN_MUTEX(__tsan_mutex_create(this, __tsan_mutex_write_reentrant));
    }
    CLockableBool(const CLockableBool&) = delete;
    CLockableBool& operator=(const CLockableBool&) = delete;
    ~CLockableBool() override { VELMO_TSAN_MUTEX(__tsan_mutex_destroy(this, 0)); }

    // Enters only when that is possible at once; tells whether it did.
    bool TryLock()
    {
        VELMO_TSAN_MUTEX(__tsan_mutex_pre_lock(this, __tsan_mutex_try_lock));
        const bool taken = Enter(false);
        VELMO_TSAN_MUTEX(
            __tsan_mutex_post_lock(this, __tsan_mutex_try_lock | (taken ? 0 : __tsan_mutex_try_lock_failed), 0));
        return taken;
    }
    void Lock() override
    {
        VELMO_TSAN_MUTEX(__tsan_mutex_pre_lock(this, 0));
        Enter(true);
        VELMO_TSAN_MUTEX(__tsan_mutex_post_lock(this, 0, 0));
    }
    void Unlock() override
    {
        VELMO_TSAN_MUTEX(__tsan_mutex_pre_unlock(this, 0));
        if (--depth == 0)
        {
            owner.store(0, std::memory_order_relaxed);
            if (state.exchange(Free, std::memory_order_release) == Awaited)
                WakeOne();
        }
        VELMO_TSAN_MUTEX(__tsan_mutex_post_unlock(this, 0));
    }

    std::atomic<bool> value;

private:
    enum : int
    {
        Free = 0,
        Held = 1,
        // Held, and a thread may be asleep waiting for it.
        Awaited = 2
    };

    bool Enter(bool wait)
    {
        const uintptr_t self = uintptr_t(pthread_self());
        // Only this thread ever stores its own id, and clears it before releasing.
        if (owner.load(std::memory_order_relaxed) == self)
        {
            ++depth;
            return true;
        }
        int expected = Free;
        if (!state.compare_exchange_strong(expected, Held, std::memory_order_acquire, std::memory_order_relaxed))
        {
            if (!wait)
                return false;
            WaitFree();
        }
        owner.store(self, std::memory_order_relaxed);
        depth = 1;
        return true;
    }
    // Out of line: marks the lock awaited and sleeps until a release lets this thread in.
    void WaitFree();
    void WakeOne();

    std::atomic<int> state{Free};
    std::atomic<uintptr_t> owner{0};
    // Written and read by the holder only.
    int depth = 0;
};

} // namespace Velmo::System

#undef VELMO_TSAN_MUTEX
