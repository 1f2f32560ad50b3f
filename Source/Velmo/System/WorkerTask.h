#pragma once

namespace Velmo::System
{

// A unit of work that is triggered and then run once by whoever picks it up.
class IWorkerTask
{
public:
    // Any thread. Signals that arrive before the task is picked run it once.
    virtual void Signal() = 0;
    virtual ~IWorkerTask() = default;
};

// A task registered with a worker pool.
class IPoolWorkerTask : public virtual IWorkerTask
{
public:
    // Any thread: when the task is signalled, takes the signal and runs the
    // task on the calling thread; true when it ran.
    virtual bool RunIfSignalled() = 0;
};

class IWaitablePoolWorkerTask : public virtual IPoolWorkerTask, public virtual IWorkerTask
{
public:
    // Waits until a run has finished since the last Wait.
    virtual void Wait() = 0;
};

} // namespace Velmo::System
