#include "Velmo/System/WorkerTasksScheduler.h"

#include <chrono>

namespace Velmo::System
{

ScheduledWorkerTask::ScheduledWorkerTask(Core::ICommand* command, int ownership) : command(command, ownership) {}

ScheduledWorkerTask::~ScheduledWorkerTask()
{
    delete poolTask;
}

void ScheduledWorkerTask::Execute()
{
    if (!enabled)
        return;
    if (command.object)
        command.object->Execute();
    for (ScheduledWorkerTask* dependent : dependents)
        dependent->PrerequisiteFinished();
    if (scheduler)
        scheduler->OnProgress(true);
}

void ScheduledWorkerTask::PrerequisiteFinished()
{
    if (finished.fetch_add(1) + 1 != prerequisites)
        return;
    if (enabled && poolTask)
        poolTask->Signal();
    else
    {
        // Skipped: its dependents go on as if it had finished.
        for (ScheduledWorkerTask* dependent : dependents)
            dependent->PrerequisiteFinished();
    }
    if (scheduler)
        scheduler->OnProgress(false);
}

CWorkerTasksScheduler::CWorkerTasksScheduler(CWorkerThreadsPool* pool) : pool(pool) {}

CWorkerTasksScheduler::~CWorkerTasksScheduler()
{
    for (ScheduledWorkerTask* task : tasks)
        delete task;
}

ScheduledWorkerTask* CWorkerTasksScheduler::AddTask(Core::ICommand* command, int ownership)
{
    ScheduledWorkerTask* task = new ScheduledWorkerTask(command, ownership);
    if (pool)
        task->poolTask = pool->CreateWaitableTask(task, 0);
    task->scheduler = this;
    tasks.push_back(task);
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
        if (task->enabled && task->poolTask)
            ++runs;
    remaining.store(runs);

    // Start every task without prerequisites; skipped ones release their
    // dependents at once.
    for (ScheduledWorkerTask* task : tasks)
    {
        if (task->prerequisites != 0)
            continue;
        if (task->enabled && task->poolTask)
            task->poolTask->Signal();
        else
            for (ScheduledWorkerTask* dependent : task->dependents)
                dependent->PrerequisiteFinished();
    }

    // The calling thread works first: every ready task that no worker has
    // picked yet runs here, in task order; it sleeps only when none is left.
    int ranHere = 0;
    while (remaining.load() > 0)
    {
        const uint32_t seen = progress.load();
        bool ran = false;
        for (ScheduledWorkerTask* task : tasks)
            if (task->enabled && task->poolTask && task->poolTask->RunIfSignalled())
            {
                ++ranHere;
                ran = true;
            }
        if (!ran && remaining.load() > 0)
            WaitForProgress(seen);
    }
    for (ScheduledWorkerTask* task : tasks)
        task->finished.store(0);
    return ranHere;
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
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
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
