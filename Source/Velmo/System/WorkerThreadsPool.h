#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/WorkerTask.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace Velmo::System
{

// Long-lived worker threads that run registered tasks when they are
// signalled. Workers are created as tasks are registered, one per task up to
// the thread count, and joined when the last task goes. Pending tasks are
// served in rotation, not in signal order. Triggering a task is an atomic
// exchange and, only when a worker sleeps, one wake-up; nothing is allocated
// and no lock is taken then. An idle worker spins briefly before it sleeps, so
// work that follows closely is picked up without a wake-up. Workers of a
// time-critical pool (priority 1) also learn the period of work that arrives
// regularly, as audio blocks do, and wake by their own timer shortly before the
// next is due, spinning through a bounded window around it: the thread that
// signals then pays no wake-up either.
//
// Thread rules: tasks are created and destroyed by their owners on any
// thread, but a task's command must not create or destroy tasks of the same
// pool. A task never runs on two threads at once, whether picked by a worker
// or run through RunIfSignalled. In a pool of 0 threads a signalled task runs
// where it is run or waited for (RunIfSignalled, Wait). Every task must be
// destroyed before its pool. Not copyable.
class CWorkerThreadsPool
{
public:
    // A negative count means the processor count. Starts no thread.
    CWorkerThreadsPool(int threadCount, float priority);
    CWorkerThreadsPool(const CWorkerThreadsPool&) = delete;
    CWorkerThreadsPool& operator=(const CWorkerThreadsPool&) = delete;
    virtual ~CWorkerThreadsPool();

    // Null for a null command. The caller owns the task; destroying it
    // unregisters it (after a run in progress).
    virtual IPoolWorkerTask* CreateTask(Core::ICommand* command, int ownership);
    virtual IWaitablePoolWorkerTask* CreateWaitableTask(Core::ICommand* command, int ownership);

    // Returns once no task is being added or removed.
    void Synchronize();

    int GetThreadCount() const { return threadCount; }
    int GetWorkerCount();
    int GetTaskCount();

    // Process-wide pools, created on first use. Shared: processor count - 1
    // threads (at least 0) at time-critical priority, for audio processing.
    static CWorkerThreadsPool* GetSharedInstance();
    // Background: processor count threads at normal priority.
    static CWorkerThreadsPool* GetBackgroundInstance();

private:
    class CWorkerTask;
    class CWaitableWorkerTask;
    class CPoolWorkerThread;

    struct TaskArray
    {
        explicit TaskArray(int capacity) : items(capacity) {}
        std::vector<CWorkerTask*> items; // fixed capacity
        int size = 0;
    };

    void AddTask(CWorkerTask* task);
    void RemoveTask(CWorkerTask* task);
    // Picks one signalled task that is not running and runs it; false when
    // there was none.
    bool RunOneTask();
    // After a run: releases the task and wakes a worker again when the task
    // was signalled meanwhile (a worker may have passed it over).
    void FinishRun(CWorkerTask* task);
    void StopWorkers();
    // Takes arrayLock, spinning a while before it blocks.
    void LockArrayBriefly();
    // New work: wakes one sleeping worker, if any; spinning ones see it anyway.
    void WakeOne();
    // A worker's loop until its running flag drops.
    void ServeTasks(const std::atomic<bool>& running);
    // Spins until `wakeCount` leaves `seen` (true) or the clock passes `end` (false).
    bool SpinUntil(uint32_t seen, int64_t end) const;
    // Sleeps while `wakeCount` holds `seen`, at most `timeoutNanoseconds` (negative: no
    // limit); true when it changed.
    bool Sleep(const std::atomic<bool>& running, uint32_t seen, int64_t timeoutNanoseconds);
    static int64_t NowNanoseconds();

    // When work came to a worker after it had gone idle (steady clock, ns), and whether
    // that happens regularly.
    struct CArrivals
    {
        void Add(int64_t time);
        // The interval of the recent arrivals when they are regular; 0 otherwise.
        int64_t Period() const;
        std::array<int64_t, 4> intervals{};
        int64_t count = 0;
        int64_t last = 0;
    };
    static constexpr int64_t MinPeriod = 200000;    // 0.2 ms
    static constexpr int64_t MaxPeriod = 50000000;  // 50 ms
    static constexpr int64_t MinLead = 20000;       // 20 us

    int cursor = -1;              // under arrayLock
    TaskArray* tasks = nullptr;   // under arrayLock for readers, writerLock for writers
    CCriticalSection arrayLock;
    CCriticalSection writerLock;
    std::vector<CPoolWorkerThread*> workers; // under writerLock
    // Bumped on every wake-up; idle workers watch it while they spin and
    // sleep on it while it is unchanged.
    std::atomic<uint32_t> wakeCount{0};
    std::atomic<int> sleepers{0};
    // When a task was last signalled; only kept by anticipating pools.
    std::atomic<int64_t> lastSignalTime{0};
    int threadCount;
    float priority;
    bool anticipating;
};

} // namespace Velmo::System
