#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/WorkerTask.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace Velmo::System
{

// Long-lived worker threads that run registered tasks when they are
// signalled. Workers are created as tasks are registered, one per task up to
// the thread count, and joined when the last task goes. Pending tasks are
// served in rotation, not in signal order. Triggering a task is an atomic
// exchange plus one semaphore release; nothing is allocated then.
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
    void RunOneTask();
    // After a run: releases the task's run lock and wakes a worker again when
    // the task was signalled meanwhile (a worker may have passed it over).
    void FinishRun(CWorkerTask* task);
    void StopWorkers();
    void ReleaseSemaphore();
    void AcquireSemaphore();

    int cursor = -1;              // under arrayLock
    TaskArray* tasks = nullptr;   // under arrayLock for readers, writerLock for writers
    CCriticalSection arrayLock;
    CCriticalSection writerLock;
    std::vector<CPoolWorkerThread*> workers; // under writerLock
    std::mutex semaphoreMutex;
    std::condition_variable semaphoreCondition;
    int semaphoreCount = 0;
    int threadCount;
    float priority;
};

} // namespace Velmo::System
