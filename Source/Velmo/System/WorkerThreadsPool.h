#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/WorkerTask.h"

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
// work that follows closely is picked up without a wake-up. After running a
// task, a worker spins up to the pool's spin cap instead: a caller that comes
// back within it (the next block of an audio callback) pays for no wake-up.
// The cap is 0 (brief spins only) unless the owner sets one.
//
// Thread rules: tasks are created and destroyed by their owners on any
// thread, but a task's command must not create or destroy tasks of the same
// pool. A task never runs on two threads at once, whether picked by a worker
// or run through RunIfSignalled. In a pool of 0 threads a signalled task runs
// where it is run or waited for (RunIfSignalled, Wait); so does it while no
// worker thread could be started (the system refused them). Every task must be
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

    int GetThreadCount() const { return threadCount; }

    // Longest spin of a worker after a task, in microseconds; 0 (the default) keeps spins
    // brief. A host that wants its workers awake between blocks sets about one block period
    // (AwakeBetweenBlocksSpinCap covers 256 samples at 44.1 kHz): each worker then holds its
    // core at its priority while audio runs, so it is not the default.
    static constexpr int AwakeBetweenBlocksSpinCap = 6000;
    void SetIdleSpinCap(int microseconds);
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
    // Ends and joins the given workers; the vector is left empty.
    void StopWorkers(std::vector<CPoolWorkerThread*>& stopped);
    // Takes arrayLock, spinning a while before it blocks.
    void LockArrayBriefly();
    // New work: wakes one sleeping worker, if any; spinning ones see it anyway.
    void WakeOne();
    // A worker's loop until its running flag drops.
    void ServeTasks(const std::atomic<bool>& running);

    int cursor = -1;              // under arrayLock
    TaskArray* tasks = nullptr;   // under arrayLock for readers, writerLock for writers
    CCriticalSection arrayLock;
    CCriticalSection writerLock;
    std::vector<CPoolWorkerThread*> workers; // under writerLock; only workers whose thread started
    // workers.size(), readable without the lock: a waiter with no worker to run its task
    // runs it itself.
    std::atomic<int> workerCount{0};
    // Bumped on every wake-up; idle workers watch it while they spin and
    // sleep on it (futex) while it is unchanged.
    std::atomic<uint32_t> wakeCount{0};
    std::atomic<int> sleepers{0};
    std::atomic<int> idleSpinCap;
    int threadCount;
    float priority;
};

} // namespace Velmo::System
