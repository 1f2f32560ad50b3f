#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/System/WorkerThreadsPool.h"

#include <atomic>
#include <vector>

namespace Velmo::System
{

class CWorkerTasksScheduler;

// One node of a scheduler's task graph: its command, the tasks that wait for
// it, and how many tasks it waits for. Owned by its scheduler.
class ScheduledWorkerTask : public virtual Core::ICommand
{
public:
    ScheduledWorkerTask(Core::ICommand* command, int ownership);
    ScheduledWorkerTask(const ScheduledWorkerTask&) = delete;
    ScheduledWorkerTask& operator=(const ScheduledWorkerTask&) = delete;
    ~ScheduledWorkerTask() override;

    // Runs the command (when enabled), then starts every dependent whose
    // prerequisites have all finished. On a worker or in Run.
    void Execute() override;

    bool IsEnabled() const { return enabled; }

private:
    friend class CWorkerTasksScheduler;

    // A prerequisite of this task has finished (or was skipped).
    void PrerequisiteFinished();

    bool enabled = true;
    IWaitablePoolWorkerTask* poolTask = nullptr; // owned
    CWorkerTasksScheduler* scheduler = nullptr;
    Core::TOwnership<Core::ICommand> command;
    int prerequisites = 0;
    std::vector<ScheduledWorkerTask*> dependents;
    std::atomic<int> finished{0};
};

// Runs a directed acyclic graph of tasks once per Run on a worker pool: a
// task starts when every task it depends on has finished; the calling thread
// runs ready tasks that no worker has picked yet, and Run returns when all
// have run. A pool without threads works: the caller then runs everything.
// Completion is one atomic count that the caller waits on (briefly spinning,
// then sleeping), not an event per task.
//
// Thread rules: no lock of its own; one thread at a time sets it up and calls
// Run. Run allocates nothing. Not copyable.
class CWorkerTasksScheduler
{
public:
    explicit CWorkerTasksScheduler(CWorkerThreadsPool* pool);
    CWorkerTasksScheduler(const CWorkerTasksScheduler&) = delete;
    CWorkerTasksScheduler& operator=(const CWorkerTasksScheduler&) = delete;
    ~CWorkerTasksScheduler();

    CWorkerThreadsPool* GetPool() const { return pool; }

    // The scheduler owns the new task.
    ScheduledWorkerTask* AddTask(Core::ICommand* command, int ownership);
    // `after` starts only once `before` has finished.
    void AddDependency(ScheduledWorkerTask* before, ScheduledWorkerTask* after);
    void ClearDependencies();

    // Runs every task once; returns how many the calling thread ran itself.
    int Run();

private:
    friend class ScheduledWorkerTask;

    // A task of this run has finished, or a waiting one became ready.
    void OnProgress(bool finished);
    // Waits until the progress count differs from `seen`.
    void WaitForProgress(uint32_t seen);

    std::vector<ScheduledWorkerTask*> tasks;
    CWorkerThreadsPool* pool;
    // Enabled tasks of the current run that have not finished yet.
    std::atomic<int> remaining{0};
    // Bumped on every finish and every newly ready task; the caller sleeps on it.
    std::atomic<uint32_t> progress{0};
    std::atomic<bool> callerSleeping{false};
};

} // namespace Velmo::System
