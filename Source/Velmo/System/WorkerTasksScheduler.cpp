#include "Velmo/System/WorkerTasksScheduler.h"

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
    if (onProgress)
        onProgress->Execute();
}

CWorkerTasksScheduler::CWorkerTasksScheduler(CWorkerThreadsPool* pool)
    : pool(pool), onProgress(this, &CWorkerTasksScheduler::OnProgress)
{
}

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
    task->onProgress = &onProgress;
    tasks.push_back(task);
    pending.reserve(tasks.size());
    ready.reserve(tasks.size());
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
    pending.assign(tasks.begin(), tasks.end());
    const size_t count = tasks.size();
    size_t moved = 0;
    int ranHere = 0;
    bool firstPass = true;
    while (moved < count)
    {
        if (moved > 0)
            progressEvent.Wait(-1);
        for (ScheduledWorkerTask*& task : pending)
        {
            if (task && task->finished.load() == task->prerequisites)
            {
                ready.push_back(task);
                task = nullptr;
            }
        }
        if (firstPass)
        {
            for (ScheduledWorkerTask* task : ready)
            {
                if (task->enabled && task->poolTask)
                    task->poolTask->Signal();
                else
                {
                    for (ScheduledWorkerTask* dependent : task->dependents)
                        dependent->PrerequisiteFinished();
                }
            }
            firstPass = false;
        }
        // Help with every ready task that no worker has picked yet.
        for (ScheduledWorkerTask* task : ready)
        {
            if (task->enabled && task->poolTask && task->poolTask->RunIfSignalled())
                ++ranHere;
        }
        moved += ready.size();
        ready.clear();
    }
    for (ScheduledWorkerTask* task : tasks)
    {
        if (task->enabled && task->poolTask)
            task->poolTask->Wait();
    }
    for (ScheduledWorkerTask* task : tasks)
        task->finished.store(0);
    return ranHere;
}

void CWorkerTasksScheduler::OnProgress()
{
    progressEvent.Set();
}

} // namespace Velmo::System
