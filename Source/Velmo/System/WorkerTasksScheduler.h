#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/System/WorkerThreadsPool.h"

#include <atomic>
#include <cstdint>
#include <memory>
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

    // A prerequisite of this task has finished (or was skipped); returns how
    // many tasks became ready to run through it.
    int PrerequisiteFinished();
    // Makes the task (or, when skipped, its dependents) ready in the current
    // run; returns how many tasks became ready.
    int Release();

    bool enabled = true;
    CWorkerTasksScheduler* scheduler = nullptr;
    Core::TOwnership<Core::ICommand> command;
    int prerequisites = 0;
    std::vector<ScheduledWorkerTask*> dependents;
    // Touched by every thread of a run: a cache line of their own.
    // The run in which the task became ready, and the one in which a thread
    // claimed it; a task runs when the first equals the current run and its
    // claimer moved the second there.
    alignas(64) std::atomic<uint64_t> readyRun{0};
    std::atomic<uint64_t> claimedRun{0};
    std::atomic<int> finished{0};
};

// Runs a directed acyclic graph of tasks once per Run as a fork-join on a
// worker pool: a task starts when every task it depends on has finished. The
// calling thread works first: it claims and runs ready tasks itself and wakes
// only as many pool helpers as there is other ready work (none for a chain).
// Helpers claim ready tasks with an atomic exchange and leave when none is
// left; whoever finishes a task that makes others ready wakes helpers for
// them. Run returns when all enabled tasks have run; completion is one atomic
// count that the caller waits on (briefly spinning, then sleeping). A pool
// without threads (or none) works: the caller then runs everything.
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
    class CHelper;

    // A task of this run has finished, or waiting ones became ready.
    void OnProgress(bool finished);
    // Waits until the progress count differs from `seen`.
    void WaitForProgress(uint32_t seen);
    // Claims and runs ready tasks of the current run until none is left;
    // returns how many ran here. `slot`: 0 for the caller, 1 + index for helpers.
    int RunReadyTasks(int slot);
    // Wakes up to `count` helpers for ready work other threads could share.
    void WakeHelpers(int count);
    // What a helper does on a worker: runs ready tasks while a run is on.
    void Help(int slot);
    // Before the task list changes: waits until no helper is looking at it.
    void WaitForIdleHelpers();

    std::vector<ScheduledWorkerTask*> tasks;
    CWorkerThreadsPool* pool;
    // Pool tasks that run RunReadyTasks on workers, at most one per pool thread.
    std::vector<std::unique_ptr<CHelper>> helperCommands;
    std::vector<IPoolWorkerTask*> helpers; // owned
    std::atomic<uint32_t> nextHelper{0};
    // A helper looks at the task list only while it counts itself here and a run is on.
    std::atomic<int> activeHelpers{0};
    std::atomic<bool> inRun{false};
    // Counts runs; tasks carry the run they are ready in.
    std::atomic<uint64_t> currentRun{0};
    alignas(64) std::atomic<int> remaining{0}; // enabled tasks of this run not finished yet
    // Bumped on every finish and every newly ready task; the caller sleeps on it.
    std::atomic<uint32_t> progress{0};
    std::atomic<bool> callerSleeping{false};
};

} // namespace Velmo::System
