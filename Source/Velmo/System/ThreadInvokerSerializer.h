#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/Core/RefreshTime.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/ThreadInvoker.h"
#include "Velmo/System/TimerProvider.h"

#include <list>

namespace Velmo::System
{

// Collects asynchronous commands and delivers them in order, in batches, on
// the target invoker's thread: the first command queued into an empty queue
// posts one batch to the target; commands queued before the batch has
// emptied the queue join it. In timer mode (a provider and a refresh time
// other than 0) a timer tick runs the batch instead. Synchronous invokes go
// straight to the target.
//
// Thread rules: InvokeAsync from any thread; batches run on the target's (or
// the timer's) thread under a run lock. Lock order: run lock, then queue
// lock. Not copyable.
class CThreadInvokerSerializer : public virtual IThreadInvoker,
                                 public virtual Core::ICommand,
                                 public virtual Core::IRefreshTime
{
public:
    CThreadInvokerSerializer(IThreadInvoker* target, ITimerProvider* timerProvider, int refreshMs);
    CThreadInvokerSerializer(const CThreadInvokerSerializer&) = delete;
    CThreadInvokerSerializer& operator=(const CThreadInvokerSerializer&) = delete;
    ~CThreadInvokerSerializer() override;

    bool InvokeAndWait(Core::ICommand* command, int ownership) override;
    // False (and an owned command destroyed) while a Flush is in progress.
    bool InvokeAsync(Core::ICommand* command, int ownership) override;
    bool IsInvokerThread() override;

    // One batch: runs queued commands in order until the queue is empty,
    // while delivery is on.
    void Execute() override;

    void SetRefreshTime(int milliseconds) override;
    int GetRefreshTime() const override { return refreshMs; }

    // Switches delivery on (registering the timer in timer mode, or posting
    // a batch when commands wait) and off (after a batch in progress).
    // Queued commands stay while delivery is off.
    void StartDelivery();
    void StopDelivery();
    // Destroys queued commands unrun.
    void Clear();
    // Runs what is queued on the calling thread (when delivery is on), then
    // drops the rest; commands offered meanwhile are refused.
    void Flush();

private:
    bool IsTimerMode() const { return refreshMs != 0 && timerProvider; }

    std::list<Core::TOwnership<Core::ICommand>*> queue;
    ITimerProvider* timerProvider;
    IThreadInvoker* target;
    CCriticalSection queueLock;
    CCriticalSection runLock;
    int refreshMs;
    bool active = false;   // written under runLock and queueLock
    bool accepting = true; // under queueLock
    bool timerRegistered = false; // under runLock
};

} // namespace Velmo::System
