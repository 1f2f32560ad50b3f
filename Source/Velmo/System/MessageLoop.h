#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/System/CommandThread.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/Event.h"
#include "Velmo/System/PointerHash.h"
#include "Velmo/System/SynchronousRequest.h"
#include "Velmo/System/ThreadInvoker.h"
#include "Velmo/System/TimerProvider.h"
#include "Velmo/System/TimerSerializer.h"
#include "Velmo/System/WaitableEvent.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>

namespace Velmo::System
{

// A thread of its own that runs a first-in first-out queue of commands and a
// set of high-resolution periodic timers. Queued commands and due timers
// alternate one by one; no loop lock is held while a command runs.
//
// Thread rules: any thread may invoke, add and remove timers, start and stop.
// A synchronous invoke from the loop thread runs at once. While the loop
// thread waits in a synchronous invoke of another invoker, it keeps running
// the synchronous requests addressed to this loop. A synchronous invoke on a
// loop that is not running, or that stops or is destroyed before it runs the
// command, returns false at once. Timers fire only while the loop runs; a
// timer's period is measured from the start of one run to the next due time,
// ticks that fall due while it is pending or running are dropped.
// Not copyable.
class CMessageLoop : public virtual IThreadInvoker,
                     public virtual ITimerProvider,
                     public virtual IPreciseTimerProvider,
                     private ISynchronousRequestServer
{
public:
    CMessageLoop();
    CMessageLoop(const CMessageLoop&) = delete;
    CMessageLoop& operator=(const CMessageLoop&) = delete;
    ~CMessageLoop() override;

    // Starts the loop thread (priority -1 keeps the default) and returns once
    // the loop runs; nothing when it runs already. False when called on the
    // loop thread itself, and at once (with a log line) when the system
    // refuses the thread: the loop then stays stopped.
    bool Start(float priority);
    // Ends the loop and waits for its thread, except when called on the loop
    // thread: then it returns at once and the loop ends after the current
    // command. Queued asynchronous commands stay for the next Start; waiting
    // synchronous callers are released with false. A derived loop calls it
    // from its own destructor, before its part is destroyed.
    void Stop();
    bool IsActive() const { return loopActive.load(); }

    bool InvokeAndWait(Core::ICommand* command, int ownership) override;
    // Always queued, also from the loop thread (the command then runs after
    // the current one), also while stopped.
    bool InvokeAsync(Core::ICommand* command, int ownership) override;
    bool IsInvokerThread() override;

    void AddTimer(int periodMs, Core::ICommand* command) override;
    // A period of 0 or less (or NaN) is taken as 1 ms. Adding a command that
    // has a timer changes its period, restarts it and drops a pending tick.
    void AddTimer(double periodMs, Core::ICommand* command) override;
    // Returns once the command no longer runs (unless called from the
    // command itself, which is allowed). `destroy` destroys the command, also
    // when it had no timer.
    void RemoveTimer(Core::ICommand* command, bool destroy) override;

    // A second timer service on the loop thread, on a 10 ms grid.
    CTimerSerializer& GetTimerSerializer() { return timerSerializer; }

private:
    struct QueuedCommand
    {
        QueuedCommand(Core::ICommand* command, int ownership, CSynchronousRequest* request)
            : command(command, ownership), request(request)
        {
        }
        Core::TOwnership<Core::ICommand> command;
        CSynchronousRequest* request; // null for asynchronous commands
    };

    // All fields under timerLock.
    struct PreciseTimer
    {
        int64_t startTicks = 0;     // when the watch (re)started
        bool watchRunning = true;   // false while due: the elapsed time stands at 0
        int64_t periodTicks = 0;
        Core::ICommand* command = nullptr; // not owned
        bool running = false;       // its command is running on the loop thread
        bool removed = false;       // removed while running: the loop frees it
    };

    void Run();
    bool ServeSynchronousRequest() override;
    bool RunNextQueued();
    bool RunNextReadyTimer();
    double ScanTimers();
    void ReleaseWaitingCallers();
    void Clear();

    CCriticalSection queueLock;
    std::list<QueuedCommand*> commandQueue;

    std::unordered_map<Core::ICommand*, PreciseTimer*, CPointerHash> timers;
    std::list<PreciseTimer*> readyTimers;
    CCriticalSection timerLock;
    // A remover on another thread waits here until the timer's run is over.
    // No lock is held while a timer command runs, so the command may add and
    // remove timers freely.
    std::mutex runMutex;
    std::condition_variable runDone;
    const PreciseTimer* runningTimer = nullptr; // under runMutex; compared, never dereferenced

    std::atomic<bool> running{false};
    std::atomic<bool> loopActive{false};
    bool acceptingRequests = false;       // under queueLock: synchronous invokes are served
    CThreadSignal* loopSignal = nullptr;  // under queueLock: the loop thread's wake-up while it serves
    CWaitableEvent wakeEvent;
    CEvent startedEvent;
    CCommandThread loopThread;
    double waitMilliseconds = -1.0;
    CTimerSerializer timerSerializer;
    std::atomic<uint32_t> loopThreadId{0};
};

} // namespace Velmo::System
