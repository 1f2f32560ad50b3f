#include "Velmo/System/WorkerThreadsPool.h"

#include "Velmo/Core/Ownership.h"
#include "Velmo/System/CommandThread.h"
#include "Velmo/System/ProcessorCount.h"
#include "Velmo/System/WaitableEvent.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace Velmo::System
{

class CWorkerThreadsPool::CWorkerTask : public virtual IPoolWorkerTask,
                                        public virtual IWorkerTask,
                                        public virtual Core::ICommand
{
public:
    CWorkerTask(CWorkerThreadsPool* pool, Core::ICommand* command, int ownership)
        : pool(pool), command(command, ownership)
    {
    }

    ~CWorkerTask() override
    {
        if (!unregistered)
            pool->RemoveTask(this);
    }

    void Signal() override
    {
        if (signalled.exchange(1) == 0)
            pool->WakeOne();
    }

    bool RunIfSignalled() override
    {
        if (signalled.exchange(0) != 1)
            return false;
        // Waits for a worker that is still running the previous signal.
        WaitAndClaim();
        Execute();
        pool->FinishRun(this);
        return true;
    }

    void Execute() override
    {
        if (command.object)
            command.object->Execute();
    }

    // Takes the run flag, waiting while another thread holds it.
    void WaitAndClaim()
    {
        for (int spins = 0; busy.exchange(true, std::memory_order_acquire); ++spins)
            Backoff(spins);
    }

    // Short runs finish soon: spin first, then yield, then sleep.
    static void Backoff(int spins)
    {
        if (spins < 64)
            CpuRelax();
        else if (spins < 256)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }

    static void CpuRelax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    CWorkerThreadsPool* pool;
    int index = -1;
    std::atomic<int> signalled{0};
    Core::TOwnership<Core::ICommand> command;
    // Held while the task runs, wherever; a task never runs on two threads at once.
    std::atomic<bool> busy{false};
    bool unregistered = false; // touched only by the destroying thread
};

class CWorkerThreadsPool::CWaitableWorkerTask : public CWorkerTask, public virtual IWaitablePoolWorkerTask
{
public:
    CWaitableWorkerTask(CWorkerThreadsPool* pool, Core::ICommand* command, int ownership)
        : CWorkerTask(pool, command, ownership)
    {
    }

    ~CWaitableWorkerTask() override
    {
        // Before doneEvent goes: a worker may still be running this task.
        pool->RemoveTask(this);
    }

    void Signal() override { CWorkerTask::Signal(); }
    bool RunIfSignalled() override { return CWorkerTask::RunIfSignalled(); }

    void Wait() override
    {
        // Without workers nobody else would ever run it.
        if (pool->workerCount.load(std::memory_order_acquire) == 0)
            RunIfSignalled();
        doneEvent.Wait(-1);
    }

    void Execute() override
    {
        CWorkerTask::Execute();
        doneEvent.Set();
    }

    CWaitableEvent doneEvent{false};
};

class CWorkerThreadsPool::CPoolWorkerThread : public Core::ICommand
{
public:
    explicit CPoolWorkerThread(CWorkerThreadsPool* pool) : thread(this, 0, false), pool(pool) {}

    ~CPoolWorkerThread() override
    {
        thread.Wait(-1);
    }

    void Execute() override { pool->ServeTasks(running); }

    CCommandThread thread;
    std::atomic<bool> running{false};
    CWorkerThreadsPool* pool;
};

CWorkerThreadsPool::CWorkerThreadsPool(int threadCount, float priority)
    : idleSpinCap(0),
      threadCount(threadCount < 0 ? GetProcessorCount() : threadCount), priority(priority)
{
    workers.reserve(static_cast<size_t>(this->threadCount));
}

CWorkerThreadsPool::~CWorkerThreadsPool()
{
    writerLock.Lock();
    StopWorkers(workers);
    arrayLock.Lock();
    delete tasks;
    tasks = nullptr;
    arrayLock.Unlock();
    writerLock.Unlock();
}

IPoolWorkerTask* CWorkerThreadsPool::CreateTask(Core::ICommand* command, int ownership)
{
    if (!command)
        return nullptr;
    CWorkerTask* task = new CWorkerTask(this, command, ownership);
    AddTask(task);
    return task;
}

IWaitablePoolWorkerTask* CWorkerThreadsPool::CreateWaitableTask(Core::ICommand* command, int ownership)
{
    if (!command)
        return nullptr;
    CWaitableWorkerTask* task = new CWaitableWorkerTask(this, command, ownership);
    AddTask(task);
    return task;
}

int CWorkerThreadsPool::GetWorkerCount()
{
    writerLock.Lock();
    const int count = static_cast<int>(workers.size());
    writerLock.Unlock();
    return count;
}

int CWorkerThreadsPool::GetTaskCount()
{
    arrayLock.Lock();
    const int count = tasks ? tasks->size : 0;
    arrayLock.Unlock();
    return count;
}

CWorkerThreadsPool* CWorkerThreadsPool::GetSharedInstance()
{
    static CWorkerThreadsPool pool(std::max(GetProcessorCount() - 1, 0), 1.0f);
    return &pool;
}

CWorkerThreadsPool* CWorkerThreadsPool::GetBackgroundInstance()
{
    static CWorkerThreadsPool pool(GetProcessorCount(), 0.5f);
    return &pool;
}

void CWorkerThreadsPool::AddTask(CWorkerTask* task)
{
    TaskArray* replaced = nullptr;
    writerLock.Lock();
    const int index = tasks ? tasks->size : 0;
    task->index = index;
    if (!tasks || index + 1 > static_cast<int>(tasks->items.size()))
    {
        // Readers keep using the old array until the switch under arrayLock.
        TaskArray* grown = new TaskArray(2 * index + 2);
        if (tasks)
            std::copy(tasks->items.begin(), tasks->items.begin() + index, grown->items.begin());
        grown->items[index] = task;
        grown->size = index + 1;
        arrayLock.Lock();
        replaced = tasks;
        tasks = grown;
        arrayLock.Unlock();
    }
    else
    {
        arrayLock.Lock();
        tasks->items[index] = task;
        tasks->size = index + 1;
        arrayLock.Unlock();
    }

    const int taskCount = index + 1;
    if (static_cast<int>(workers.size()) < taskCount && taskCount <= threadCount)
    {
        CPoolWorkerThread* worker = new CPoolWorkerThread(this);
        worker->running.store(true);
        // A refused thread is not kept: the next task tries again, and until one starts
        // waiters run their tasks themselves.
        if (worker->thread.Start(priority))
        {
            workers.push_back(worker);
            workerCount.store(static_cast<int>(workers.size()), std::memory_order_release);
        }
        else
            delete worker;
    }
    writerLock.Unlock();
    delete replaced;
}

void CWorkerThreadsPool::RemoveTask(CWorkerTask* task)
{
    TaskArray* detached = nullptr;
    writerLock.Lock();
    arrayLock.Lock();
    if (tasks && task->index >= 0 && task->index < tasks->size && tasks->items[task->index] == task)
    {
        if (tasks->size >= 2)
        {
            for (int i = task->index; i + 1 < tasks->size; ++i)
            {
                tasks->items[i] = tasks->items[i + 1];
                tasks->items[i]->index = i;
            }
            --tasks->size;
        }
        else
        {
            detached = tasks;
            tasks = nullptr;
        }
    }
    task->index = -1;
    task->unregistered = true;
    arrayLock.Unlock();
    writerLock.Unlock();

    // Waits for a run in progress; then for the runner to leave FinishRun,
    // which still reads the task under arrayLock. Outside the writer lock: the
    // run may wait on a thread that is adding or removing a task.
    task->WaitAndClaim();
    arrayLock.Lock();
    arrayLock.Unlock();
    delete detached;

    // Without tasks the workers end; joined outside the lock for the same reason.
    std::vector<CPoolWorkerThread*> stopped;
    writerLock.Lock();
    if (!tasks)
    {
        stopped.swap(workers);
        workers.reserve(static_cast<size_t>(threadCount));
        workerCount.store(0, std::memory_order_release);
    }
    writerLock.Unlock();
    StopWorkers(stopped);
}

void CWorkerThreadsPool::LockArrayBriefly()
{
    // Scans and finishes hold the lock for a few loads only: spinning beats sleeping in the
    // mutex, whose wake-up costs more than the whole hold.
    for (int spin = 0; spin < 2000; ++spin)
    {
        if (arrayLock.TryLock())
            return;
        CWorkerTask::CpuRelax();
    }
    arrayLock.Lock();
}

bool CWorkerThreadsPool::RunOneTask()
{
    CWorkerTask* picked = nullptr;
    LockArrayBriefly();
    if (tasks)
    {
        const int count = tasks->size;
        for (int looked = 0; looked < count; ++looked)
        {
            cursor = cursor + 1 >= count ? 0 : cursor + 1;
            CWorkerTask* task = tasks->items[cursor];
            if (task->signalled.load(std::memory_order_relaxed) == 0)
                continue;
            // A task running elsewhere keeps its signal; its runner wakes a
            // worker again when it finishes.
            if (task->busy.exchange(true, std::memory_order_acquire))
                continue;
            if (task->signalled.exchange(0) == 1)
            {
                picked = task;
                break;
            }
            task->busy.store(false, std::memory_order_release);
        }
    }
    arrayLock.Unlock();

    if (!picked)
        return false;
    picked->Execute();
    FinishRun(picked);
    return true;
}

void CWorkerThreadsPool::FinishRun(CWorkerTask* task)
{
    LockArrayBriefly();
    task->busy.store(false, std::memory_order_release);
    const bool signalledAgain = task->signalled.load() == 1;
    arrayLock.Unlock();
    if (signalledAgain)
        WakeOne();
}

void CWorkerThreadsPool::StopWorkers(std::vector<CPoolWorkerThread*>& stopped)
{
    if (stopped.empty())
        return;
    for (CPoolWorkerThread* worker : stopped)
        worker->running.store(false);
    wakeCount.fetch_add(1);
    wakeCount.notify_all();
    for (CPoolWorkerThread* worker : stopped)
        delete worker;
    stopped.clear();
}

void CWorkerThreadsPool::WakeOne()
{
    // Paired with the sleeper's increment of `sleepers` and its read of
    // `wakeCount` (both sequentially consistent): either the sleeper sees the
    // new count and stays awake, or this sees the sleeper and wakes it.
    wakeCount.fetch_add(1);
    if (sleepers.load() > 0)
        wakeCount.notify_one();
}

void CWorkerThreadsPool::SetIdleSpinCap(int microseconds)
{
    idleSpinCap.store(std::max(microseconds, 0), std::memory_order_relaxed);
}

void CWorkerThreadsPool::ServeTasks(const std::atomic<bool>& running)
{
    using Clock = std::chrono::steady_clock;
    // Spinning before sleeping: enough to catch the next wave of a task graph without a
    // wake-up, short against an audio block.
    constexpr int BriefSpin = 5;
    // Whether the worker ran a task since it last waited.
    bool worked = false;
    while (running.load())
    {
        const uint32_t seen = wakeCount.load();
        if (RunOneTask())
        {
            worked = true;
            continue;
        }
        // After work, the next block of a paced caller may come within the cap: waiting for
        // it awake costs the caller no wake-up. Otherwise a brief spin.
        const int cap = idleSpinCap.load(std::memory_order_relaxed);
        const auto spinEnd = Clock::now() + std::chrono::microseconds(worked ? std::max(cap, BriefSpin) : BriefSpin);
        worked = false;
        bool woken = false;
        for (int spin = 1; !woken; ++spin)
        {
            CWorkerTask::CpuRelax();
            woken = wakeCount.load(std::memory_order_relaxed) != seen;
            if (spin % 64 == 0 && Clock::now() > spinEnd)
                break;
        }
        if (woken)
            continue;
        sleepers.fetch_add(1);
        if (running.load() && wakeCount.load() == seen)
            wakeCount.wait(seen);
        sleepers.fetch_sub(1);
    }
}

} // namespace Velmo::System
