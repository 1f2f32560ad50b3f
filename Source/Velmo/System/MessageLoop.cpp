/*
 * Runs queued commands and periodic timers on one thread. Callers append a record under queueLock
 * and set wakeEvent; Run takes records from the front, in turn with ready timers, and sleeps for
 * the time ScanTimers works out once both lists are empty. A synchronous caller waits on a request
 * on its own stack, which the loop completes as its last step. Timers live in a map keyed by
 * command, and due ones also in readyTimers, both under timerLock.
 */
#include "Velmo/System/MessageLoop.h"

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/System/PreciseCPUWatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmo::System
{

namespace
{
int64_t Now()
{
    return CPreciseCPUWatch::ReadCounter();
}

constexpr double TicksPerMs = CPreciseCPUWatch::CounterFrequency * 0.001;
}

CMessageLoop::CMessageLoop()
    : wakeEvent(false),
      startedEvent(false),
      loopThread(new Core::TCommand<CMessageLoop>(this, &CMessageLoop::Run), 1, false),
      timerSerializer(static_cast<ITimerProvider*>(this), true)
{
}

CMessageLoop::~CMessageLoop()
{
    // Stop comes first because Clear deletes timer records that a running loop would still use.
    Stop();
    Clear();
}

bool CMessageLoop::Start(float priority)
{
    // After a Stop, loopActive stays true until the old thread has ended, so running must be
    // tested as well.
    if (loopActive.load() && running.load())
        return true;
    // A loop stopped from one of its commands may still be ending: never two
    // loop threads at once, and the ending thread cannot restart itself.
    if (IsInvokerThread())
        return false;
    loopThread.Wait(-1);
    // Set before the thread starts: Run copies it into acceptingRequests and tests it at once, so
    // setting it later could end the new loop immediately.
    running.store(true);
    if (!loopThread.Start(priority))
    {
        // No thread will ever set the started event: waiting for it would never end.
        running.store(false);
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "message loop: its thread did not start");
        return false;
    }
    // Once this returns, Run has set acceptingRequests, so an InvokeAndWait right after Start is
    // not refused for being early.
    startedEvent.Wait(-1);
    return true;
}

void CMessageLoop::Stop()
{
    if (!loopActive.load())
        return;
    {
        // Changing the flags under queueLock leaves no gap for synchronous callers: a request
        // queued earlier is still run or released by the loop, a later one is refused.
        queueLock.Lock();
        running.store(false);
        acceptingRequests = false;
        wakeEvent.Set();
        queueLock.Unlock();
    }
    if (!IsInvokerThread() && loopThreadId.load() != 0)
        loopThread.Wait(-1);
}

bool CMessageLoop::InvokeAndWait(Core::ICommand* command, int ownership)
{
    if (!command)
        return false;
    // Queuing here would deadlock, since the only thread that serves the queue would be the one
    // waiting.
    if (IsInvokerThread())
    {
        command->Execute();
        if (ownership == 1)
            delete command;
        return true;
    }

    CSynchronousRequest request;
    queueLock.Lock();
    if (!acceptingRequests)
    {
        queueLock.Unlock();
        // Ownership 1 hands the command over even when it is refused, so the caller must not use
        // it afterwards.
        if (ownership == 1)
            delete command;
        return false;
    }
    commandQueue.push_back(new QueuedCommand(command, ownership, &request));
    // The loop thread may be waiting inside another invoker's call instead of on wakeEvent; this
    // signal gets it to serve the request from there.
    if (loopSignal)
        loopSignal->Set();
    wakeEvent.Set();
    queueLock.Unlock();
    // Nothing of the loop is touched after this: it may be destroyed as soon
    // as the request completes.
    return request.Wait();
}

bool CMessageLoop::InvokeAsync(Core::ICommand* command, int ownership)
{
    if (!command)
        return false;
    queueLock.Lock();
    commandQueue.push_back(new QueuedCommand(command, ownership, nullptr));
    // loopSignal is left alone, because ServeSynchronousRequest passes over records that have no
    // request.
    wakeEvent.Set();
    queueLock.Unlock();
    return true;
}

bool CMessageLoop::IsInvokerThread()
{
    return loopThread.IsCurrentThread();
}

void CMessageLoop::AddTimer(int periodMs, Core::ICommand* command)
{
    AddTimer(static_cast<double>(periodMs), command);
}

void CMessageLoop::AddTimer(double periodMs, Core::ICommand* command)
{
    if (!command)
        return;
    // A period of 0 would make the loop spin a core.
    if (!(periodMs > 0.0))
        periodMs = 1.0;
    // With 1000 ticks per millisecond, 2.5 ms gives 2500 ticks, while 0.0001 ms rounds down to 0
    // and is raised to 1. From 9.0e18 ticks the period is capped, because a larger double may not
    // fit an int64_t.
    const double ticks = std::floor(TicksPerMs * periodMs);
    const int64_t periodTicks = ticks >= 9.0e18 ? std::numeric_limits<int64_t>::max() / 2
                                                : std::max<int64_t>(static_cast<int64_t>(ticks), 1);

    timerLock.Lock();
    auto found = timers.find(command);
    if (found != timers.end())
    {
        PreciseTimer* timer = found->second;
        timer->periodTicks = periodTicks;
        timer->startTicks = Now();
        timer->watchRunning = true;
        // A timer's watch stands still exactly while the timer is in readyTimers. Restarting the
        // watch without erasing the entry would let a later scan queue the timer twice.
        auto ready = std::find(readyTimers.begin(), readyTimers.end(), timer);
        if (ready != readyTimers.end())
            readyTimers.erase(ready);
    }
    else
    {
        PreciseTimer* timer = new PreciseTimer;
        timer->startTicks = Now();
        timer->periodTicks = periodTicks;
        timer->command = command;
        timers.emplace(command, timer);
    }
    timerLock.Unlock();
    // The loop may be sleeping past the new due time; waking it makes it scan again.
    wakeEvent.Set();
}

void CMessageLoop::RemoveTimer(Core::ICommand* command, bool destroy)
{
    PreciseTimer* freeNow = nullptr;
    const PreciseTimer* waitForRun = nullptr;
    timerLock.Lock();
    auto found = timers.find(command);
    if (found != timers.end())
    {
        PreciseTimer* timer = found->second;
        timers.erase(found);
        auto ready = std::find(readyTimers.begin(), readyTimers.end(), timer);
        if (ready != readyTimers.end())
            readyTimers.erase(ready);
        if (timer->running)
        {
            // The loop frees it when the command returns. Called from the
            // command itself (or from what it runs), there is nothing to wait for.
            timer->removed = true;
            if (!IsInvokerThread())
                waitForRun = timer;
        }
        else
            freeNow = timer;
    }
    timerLock.Unlock();

    delete freeNow;
    if (waitForRun)
    {
        // Waits with timerLock released, since the loop needs that lock to finish the run. The
        // record may already be deleted by then, so only its address is compared.
        std::unique_lock<std::mutex> guard(runMutex);
        runDone.wait(guard, [&] { return runningTimer != waitForRun; });
    }
    if (destroy && command)
        delete command;
}

void CMessageLoop::Run()
{
    CSynchronousServerScope serving(this);
    queueLock.Lock();
    loopThreadId.store(CThread::GetCurrentThreadId());
    loopActive.store(true);
    loopSignal = &CThreadSignal::Current();
    acceptingRequests = running.load();
    queueLock.Unlock();
    startedEvent.Set();

    while (running.load())
    {
        // Queued commands and ready timers alternate until both are empty;
        // a Stop from a command ends the loop after that command.
        while (running.load())
        {
            const bool ranCommand = RunNextQueued();
            // readyTimers is refilled only by ScanTimers, after both lists have run empty. The
            // running test keeps a timer from starting after a command has called Stop.
            const bool ranTimer = running.load() && RunNextReadyTimer();
            if (!ranCommand && !ranTimer)
                break;
        }
        if (!running.load())
            break;
        waitMilliseconds = ScanTimers();
        wakeEvent.Wait(waitMilliseconds);
    }

    ReleaseWaitingCallers();
    // Without the reset, the next Start would pass on this run's signal before its own thread is
    // ready.
    startedEvent.Reset();
    loopActive.store(false);
}

bool CMessageLoop::RunNextQueued()
{
    queueLock.Lock();
    if (commandQueue.empty())
    {
        queueLock.Unlock();
        return false;
    }
    QueuedCommand* record = commandQueue.front();
    commandQueue.pop_front();
    queueLock.Unlock();

    if (record->command.object)
        record->command.object->Execute();
    // The pointer is copied out before the record goes. Complete comes last because it lets the
    // caller return, which ends the request's life and may be followed by the loop's destruction.
    CSynchronousRequest* request = record->request;
    delete record; // destroys an owned command
    if (request)
        request->Complete(true);
    return true;
}

bool CMessageLoop::ServeSynchronousRequest()
{
    queueLock.Lock();
    // Takes the oldest synchronous record even past older asynchronous ones, which keep their
    // order: from A, S, B it runs S and leaves A, B.
    auto found = std::find_if(commandQueue.begin(), commandQueue.end(),
                              [](const QueuedCommand* record) { return record->request != nullptr; });
    if (found == commandQueue.end())
    {
        queueLock.Unlock();
        return false;
    }
    QueuedCommand* record = *found;
    commandQueue.erase(found);
    queueLock.Unlock();

    record->command.object->Execute();
    CSynchronousRequest* request = record->request;
    delete record;
    request->Complete(true);
    return true;
}

bool CMessageLoop::RunNextReadyTimer()
{
    timerLock.Lock();
    if (readyTimers.empty())
    {
        timerLock.Unlock();
        return false;
    }
    PreciseTimer* timer = readyTimers.front();
    readyTimers.pop_front();
    // The watch restarts before the command runs: with a 10 ms period, a 4 ms run leaves 6 ms to
    // wait, and a 25 ms run leaves one tick due, not two.
    timer->startTicks = Now();
    timer->watchRunning = true;
    timer->running = true;
    Core::ICommand* command = timer->command;
    {
        // Set while timerLock is still held, so a remover that sees the timer running also finds
        // it in runningTimer and waits.
        std::lock_guard<std::mutex> guard(runMutex);
        runningTimer = timer;
    }
    timerLock.Unlock();

    command->Execute();

    timerLock.Lock();
    timer->running = false;
    // Read in the same locked step that clears running. After that a remover frees the record
    // itself, so the loop touches it again only if it was already marked removed.
    const bool removed = timer->removed;
    timerLock.Unlock();
    if (removed)
        delete timer;
    {
        std::lock_guard<std::mutex> guard(runMutex);
        runningTimer = nullptr;
    }
    runDone.notify_all();
    return true;
}

double CMessageLoop::ScanTimers()
{
    // The result is the sleep in milliseconds: -1 without timers, 0 when a timer is ready,
    // otherwise the time to the nearest due one.
    timerLock.Lock();
    if (timers.empty())
    {
        timerLock.Unlock();
        return -1.0;
    }
    const int64_t now = Now();
    int64_t nextDue = std::numeric_limits<int64_t>::max();
    for (auto& entry : timers)
    {
        PreciseTimer* timer = entry.second;
        // A timer already waiting in readyTimers counts as 0 elapsed, so its full period remains
        // and it is not queued again.
        const int64_t elapsed = timer->watchRunning ? std::max<int64_t>(now - timer->startTicks, 0) : 0;
        int64_t remaining = timer->periodTicks - elapsed;
        if (remaining <= 0)
        {
            // Due: the watch stands at zero until the command starts.
            timer->watchRunning = false;
            readyTimers.push_back(timer);
            remaining = 0;
        }
        nextDue = std::min(nextDue, now + remaining);
    }
    const bool anyReady = !readyTimers.empty();
    timerLock.Unlock();
    if (anyReady)
        return 0.0;
    // The clock is read again so that the time spent scanning is taken off the sleep.
    const int64_t wait = std::max<int64_t>(nextDue - Now(), 0);
    return static_cast<double>(wait) / TicksPerMs;
}

void CMessageLoop::ReleaseWaitingCallers()
{
    std::list<QueuedCommand*> released;
    queueLock.Lock();
    // Refusing new requests in the same locked step as the sweep means none can be queued behind
    // it and wait on an ended loop.
    acceptingRequests = false;
    loopSignal = nullptr;
    for (auto it = commandQueue.begin(); it != commandQueue.end();)
    {
        if ((*it)->request)
        {
            released.push_back(*it);
            it = commandQueue.erase(it);
        }
        else
            ++it;
    }
    queueLock.Unlock();

    for (QueuedCommand* record : released)
    {
        CSynchronousRequest* request = record->request;
        delete record;
        request->Complete(false);
    }
}

// Drops the remaining commands without running them. The entries of readyTimers point at records
// owned by the map, so only the map's are deleted; the timers' commands are not owned and stay.
void CMessageLoop::Clear()
{
    std::list<QueuedCommand*> dropped;
    queueLock.Lock();
    dropped.swap(commandQueue);
    queueLock.Unlock();
    for (QueuedCommand* record : dropped)
    {
        CSynchronousRequest* request = record->request;
        delete record;
        if (request)
            request->Complete(false);
    }

    timerLock.Lock();
    for (auto& entry : timers)
        delete entry.second;
    timers.clear();
    readyTimers.clear();
    timerLock.Unlock();
}

} // namespace Velmo::System
