#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/Core/RefreshTime.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/ThreadInvoker.h"
#include "Velmo/System/TimerProvider.h"

#include <atomic>
#include <list>
#include <memory>

namespace Velmo::System
{

// Collects asynchronous commands and delivers them in order, in batches, on
// the target invoker's thread: the first command queued into an empty queue
// posts one batch to the target; commands queued before the batch has
// emptied the queue join it. In timer mode (a provider and a refresh time
// other than 0) a timer tick runs the batch instead. Synchronous invokes go
// straight to the target.
//
// Thread rules: InvokeAsync and SetRefreshTime from any thread; batches run
// on the target's (or the timer's) thread under a run lock. A batch is posted
// to the target as a small command of its own, which the destructor cuts
// loose: a target may run or drop it after the serializer has gone. Lock
// order: posted batch's link, run lock, queue lock. Not copyable.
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
    int GetRefreshTime() const override { return refreshMs.load(std::memory_order_relaxed); }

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
    class CPostedBatch;
    // Shared by the serializer and the batches it posted; `owner` is cleared by the
    // destructor, under `lock`, which a batch holds while it runs.
    struct CBatchLink
    {
        CCriticalSection lock;
        CThreadInvokerSerializer* owner;
    };

    bool IsTimerMode() const { return refreshMs.load(std::memory_order_relaxed) != 0 && timerProvider; }
    // Hands one batch to the target.
    void PostBatch();

    std::list<Core::TOwnership<Core::ICommand>*> queue;
    ITimerProvider* timerProvider;
    IThreadInvoker* target;
    CCriticalSection queueLock;
    CCriticalSection runLock;
    // Written under runLock and queueLock; read by InvokeAsync under queueLock alone.
    std::atomic<int> refreshMs;
    std::shared_ptr<CBatchLink> batchLink;
    bool active = false;   // written under runLock and queueLock
    bool accepting = true; // under queueLock
    bool timerRegistered = false; // under runLock
};

} // namespace Velmo::System
