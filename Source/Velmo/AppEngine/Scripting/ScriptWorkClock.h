#pragma once

#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace Velmo::AngelScriptEngine
{

// The processor time of the threads that do one engine's script work: what its time budgets
// measure, so that a busy machine, which stretches the wall clock, does not stop scripts that
// do no more than an idle one lets them do. The engine's owner and the helper that compiles on
// its large stack work in turn (one waits while the other works), so the clock sums the two;
// a helper is lent to other engines between, so only its time spent for this one counts.
// Threads are set by themselves; any thread may read. Not copyable.
//
// A budget measured on it keeps a wall-clock backstop WallClockFactor times as long, so that a
// run that is blocked in a call or starved by the machine still ends.
class CScriptWorkClock
{
public:
    static constexpr int WallClockFactor = 20;

    CScriptWorkClock() = default;
    CScriptWorkClock(const CScriptWorkClock&) = delete;
    CScriptWorkClock& operator=(const CScriptWorkClock&) = delete;

    // The calling thread becomes the owner's thread.
    void SetOwnerThread();
    // The calling thread works for the engine as its helper until EndHelperWork (called on it).
    void BeginHelperWork();
    void EndHelperWork();
    // The owner's processor time and the helpers' work for the engine together (a thread not
    // set counts nothing).
    std::chrono::nanoseconds Read() const;

    // The calling thread's processor time.
    static std::chrono::nanoseconds ThisThread();
    // The wall-clock backstop of a budget of `work`.
    template <class Duration>
    static Duration Backstop(Duration work)
    {
        return work * WallClockFactor;
    }

private:
    static std::chrono::nanoseconds ReadClock(clockid_t clock);
    // The work of the helper at work now since it began (none without one); helperLock held.
    std::chrono::nanoseconds HelperWork() const;

    std::atomic<bool> hasOwner{false};
    std::atomic<clockid_t> owner{0};
    mutable std::mutex helperLock; // the helper's fields, read together
    bool hasHelper = false;
    clockid_t helper{0};
    std::chrono::nanoseconds helperStart{0}; // the helper's clock when its work began
    std::chrono::nanoseconds helperDone{0};  // the helpers' work that has ended
};

} // namespace Velmo::AngelScriptEngine
