#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace Velmo::System
{

namespace Detail
{
struct ThreadState;
}

// A thread that runs `entry(user)` once per start.
//
// Thread rules: only Start writes the fields; other threads may ask
// IsCurrentThread once Start has returned (the id is also visible to the new
// thread itself from its first instruction). The destructor neither stops nor
// waits for the thread: owners wait for it to end first. Not copyable.
class CThread
{
public:
    using EntryFunction = bool (*)(void* user);

    // Wait statuses, with the values of the classic wait API.
    static constexpr uint32_t WaitEnded = 0;
    static constexpr uint32_t WaitTimeout = 258;
    static constexpr uint32_t WaitFailed = 0xFFFFFFFFu;

    // The seven levels of the priority scale. A priority p in [0, 1] selects
    // the level trunc(clamp(p, 0, 1) * 6), so only exactly 1 is time critical.
    enum EPriorityLevel : int
    {
        PriorityDefault = -1, // the priority was left as the system gave it
        PriorityIdle = 0,
        PriorityLowest = 1,
        PriorityBelowNormal = 2,
        PriorityNormal = 3,
        PriorityAboveNormal = 4,
        PriorityHighest = 5,
        PriorityTimeCritical = 6,
    };

    CThread(EntryFunction entry, void* user, bool start);
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Forgets any previous thread, creates a new one that runs at once and,
    // when priority >= 0 (NaN counts as negative), applies its level. False
    // (with a log line) when the system refuses the thread, as under a memory
    // or thread-count limit: the object is then as if never started.
    virtual bool Start(float priority);
    // Stops tracking the thread; see the definition for what this can and
    // cannot do on this platform.
    virtual void Terminate();
    // Waits for the thread to end; -1 waits without limit. Returns WaitEnded,
    // WaitTimeout, or WaitFailed when there is no thread to wait for.
    virtual uint32_t Wait(int milliseconds);
    // 0 until the first start.
    virtual uint32_t GetThreadId() const;
    virtual bool IsCurrentThread() const;
    virtual ~CThread();

    // The level a priority selects; PriorityDefault for negative or NaN.
    static int PriorityToLevel(float priority);
    // Level requested by the last start (PriorityDefault when none was given).
    int GetPriorityLevel() const;

    // Id of the calling thread in the same id space as GetThreadId (never 0).
    static uint32_t GetCurrentThreadId();
    // Waits without limit for the thread of that id, started by a CThread, to
    // end. Returns at once for unknown or ended threads, and for the calling
    // thread itself (which could never see its own end).
    static void WaitForThreadId(uint32_t threadId);

private:
    std::shared_ptr<Detail::ThreadState> handle;
    void* user;
    EntryFunction entry;
    std::atomic<uint32_t> threadId{0};
    int priorityLevel = PriorityDefault;
};

} // namespace Velmo::System
