#include "Velmo/System/WorkerTasksScheduler.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Velmo::System
{

namespace
{

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

// The command of a helper's pool task.
class CWorkerTasksScheduler::CHelper : public Core::ICommand
{
public:
    CHelper(CWorkerTasksScheduler& scheduler, int slot) : scheduler(scheduler), slot(slot) {}
    void Execute() override { scheduler.Help(slot); }

private:
    CWorkerTasksScheduler& scheduler;
    int slot;
};

ScheduledWorkerTask::ScheduledWorkerTask(Core::ICommand* command, int ownership) : command(command, ownership) {}

ScheduledWorkerTask::~ScheduledWorkerTask() = default;

void ScheduledWorkerTask::Execute()
{
    if (!enabled)
        return;
    if (command.object)
        command.object->Execute();
    int ready = 0;
    for (ScheduledWorkerTask* dependent : dependents)
        ready += dependent->PrerequisiteFinished();
    if (scheduler)
    {
        // This thread goes on with one of them; others may share the rest.
        if (ready > 1)
            scheduler->WakeHelpers(ready - 1);
        scheduler->OnProgress(true);
    }
}

int ScheduledWorkerTask::PrerequisiteFinished()
{
    if (finished.fetch_add(1) + 1 != prerequisites)
        return 0;
    return Release();
}

int ScheduledWorkerTask::Release()
{
    if (enabled && scheduler)
    {
        readyRun.store(scheduler->currentRun.load(std::memory_order_relaxed), std::memory_order_release);
        return 1;
    }
    // Skipped: its dependents go on as if it had finished.
    int ready = 0;
    for (ScheduledWorkerTask* dependent : dependents)
        ready += dependent->PrerequisiteFinished();
    return ready;
}

CWorkerTasksScheduler::CWorkerTasksScheduler(CWorkerThreadsPool* pool) : pool(pool) {}

CWorkerTasksScheduler::~CWorkerTasksScheduler()
{
    // Destroying a pool task waits for its run in progress: no helper is left afterwards.
    for (IPoolWorkerTask* helper : helpers)
        delete helper;
    helpers.clear();
    for (ScheduledWorkerTask* task : tasks)
        delete task;
}

ScheduledWorkerTask* CWorkerTasksScheduler::AddTask(Core::ICommand* command, int ownership)
{
    ScheduledWorkerTask* task = new ScheduledWorkerTask(command, ownership);
    task->scheduler = this;
    WaitForIdleHelpers();
    tasks.push_back(task);
    // One helper per pool thread, as long as there are tasks for them.
    if (pool && int(helpers.size()) < std::min(pool->GetThreadCount(), int(tasks.size())))
    {
        helperCommands.push_back(std::make_unique<CHelper>(*this, int(helpers.size()) + 1));
        if (IPoolWorkerTask* helper = pool->CreateTask(helperCommands.back().get(), 0))
            helpers.push_back(helper);
    }
    return task;
}

void CWorkerTasksScheduler::AddDependency(ScheduledWorkerTask* before, ScheduledWorkerTask* after)
{
    if (!before || !after)
        return;
    before->dependents.push_back(after);
    ++after->prerequisites;
}

void CWorkerTasksScheduler::ClearDependencies()
{
    for (ScheduledWorkerTask* task : tasks)
    {
        task->prerequisites = 0;
        task->dependents.clear();
    }
}

int CWorkerTasksScheduler::Run()
{
    int runs = 0;
    for (ScheduledWorkerTask* task : tasks)
        if (task->enabled)
            ++runs;
    remaining.store(runs);
    currentRun.store(currentRun.load(std::memory_order_relaxed) + 1);
    inRun.store(true);

    // Start every task without prerequisites; skipped ones release their dependents at once.
    int ready = 0;
    for (ScheduledWorkerTask* task : tasks)
        if (task->prerequisites == 0)
            ready += task->Release();
    // The calling thread works first: helpers only for what it cannot do at the same time.
    if (ready > 1)
        WakeHelpers(ready - 1);

    int ranHere = 0;
    while (remaining.load() > 0)
    {
        const uint32_t seen = progress.load();
        const int ran = RunReadyTasks(0);
        ranHere += ran;
        if (ran == 0 && remaining.load() > 0)
            WaitForProgress(seen);
    }
    inRun.store(false);
    for (ScheduledWorkerTask* task : tasks)
        task->finished.store(0, std::memory_order_relaxed);
    return ranHere;
}

int CWorkerTasksScheduler::RunReadyTasks(int slot)
{
    // A helper left over from an earlier run holds that run's number. Claims only move a
    // task's claimed run forward, so such a helper never takes a task of a later run, even
    // when it read the task as ready before the new run released it.
    const uint64_t run = currentRun.load();
    auto tryRun = [run](ScheduledWorkerTask* task)
    {
        if (task->readyRun.load(std::memory_order_acquire) != run)
            return false;
        uint64_t claimed = task->claimedRun.load(std::memory_order_relaxed);
        if (claimed >= run || !task->claimedRun.compare_exchange_strong(claimed, run))
            return false;
        task->Execute();
        return true;
    };
    // Every thread has tasks of its own (task i belongs to slot i % participants) and takes
    // those first, so that a task's data stays in one core's cache from run to run; then it
    // takes what others have not started, from the far end of the list.
    const int participants = int(helpers.size()) + 1;
    const int count = int(tasks.size());
    int ran = 0;
    for (bool found = true; found;)
    {
        found = false;
        for (int i = slot; i < count; i += participants)
            if (tryRun(tasks[size_t(i)]))
            {
                ++ran;
                found = true;
            }
        for (int i = count - 1; i >= 0; --i)
            if (i % participants != slot && tryRun(tasks[size_t(i)]))
            {
                ++ran;
                found = true;
            }
    }
    return ran;
}

void CWorkerTasksScheduler::WakeHelpers(int count)
{
    const int available = int(helpers.size());
    count = std::min(count, available);
    for (int i = 0; i < count; ++i)
        helpers[size_t(nextHelper.fetch_add(1, std::memory_order_relaxed) % uint32_t(available))]->Signal();
}

void CWorkerTasksScheduler::Help(int slot)
{
    // Paired with WaitForIdleHelpers: either the run is seen as over, or the count holds
    // the task list still.
    activeHelpers.fetch_add(1);
    if (inRun.load())
        RunReadyTasks(slot);
    activeHelpers.fetch_sub(1);
}

void CWorkerTasksScheduler::WaitForIdleHelpers()
{
    while (activeHelpers.load() != 0)
        std::this_thread::yield();
}

void CWorkerTasksScheduler::OnProgress(bool finished)
{
    if (finished)
        remaining.fetch_sub(1);
    progress.fetch_add(1);
    // Paired with WaitForProgress: it sets the flag before it reads `progress`.
    if (callerSleeping.load())
        progress.notify_all();
}

void CWorkerTasksScheduler::WaitForProgress(uint32_t seen)
{
    // Branch work is short: spin a little before sleeping.
    constexpr auto SpinTime = std::chrono::microseconds(50);
    const auto spinEnd = std::chrono::steady_clock::now() + SpinTime;
    for (int spin = 1; progress.load(std::memory_order_relaxed) == seen; ++spin)
    {
        CpuRelax();
        if (spin % 64 == 0 && std::chrono::steady_clock::now() > spinEnd)
        {
            callerSleeping.store(true);
            if (progress.load() == seen)
                progress.wait(seen);
            callerSleeping.store(false);
            return;
        }
    }
}

} // namespace Velmo::System
