#include "Velmo/System/ThreadInvokerSerializer.h"

#include <utility>

namespace Velmo::System
{

// The batch as the target sees it: owned by the target, it runs the serializer's batch while
// the serializer exists and nothing afterwards.
class CThreadInvokerSerializer::CPostedBatch : public Core::ICommand
{
public:
    explicit CPostedBatch(std::shared_ptr<CBatchLink> link) : link(std::move(link)) {}
    void Execute() override
    {
        link->lock.Lock();
        if (link->owner)
            link->owner->Execute();
        link->lock.Unlock();
    }

private:
    std::shared_ptr<CBatchLink> link;
};

CThreadInvokerSerializer::CThreadInvokerSerializer(IThreadInvoker* target, ITimerProvider* timerProvider,
                                                   int refreshMs)
    : timerProvider(timerProvider), target(target), refreshMs(refreshMs),
      batchLink(std::make_shared<CBatchLink>())
{
    batchLink->owner = this;
}

CThreadInvokerSerializer::~CThreadInvokerSerializer()
{
    // A timer provider must not keep ticking a destroyed serializer.
    StopDelivery();
    // Batches still posted to the target run nothing from now on (this waits for one that
    // runs now on another thread).
    batchLink->lock.Lock();
    batchLink->owner = nullptr;
    batchLink->lock.Unlock();
    Clear();
}

void CThreadInvokerSerializer::PostBatch()
{
    target->InvokeAsync(new CPostedBatch(batchLink), 1);
}

bool CThreadInvokerSerializer::InvokeAndWait(Core::ICommand* command, int ownership)
{
    if (!target)
    {
        if (ownership == 1)
            delete command;
        return false;
    }
    return target->InvokeAndWait(command, ownership);
}

bool CThreadInvokerSerializer::InvokeAsync(Core::ICommand* command, int ownership)
{
    if (!command)
        return false;
    queueLock.Lock();
    if (!accepting)
    {
        queueLock.Unlock();
        if (ownership == 1)
            delete command;
        return false;
    }
    const bool wasEmpty = queue.empty();
    queue.push_back(new Core::TOwnership<Core::ICommand>(command, ownership));
    const bool post = wasEmpty && !IsTimerMode() && target;
    queueLock.Unlock();
    // One batch per non-empty queue: later commands join the batch posted here.
    if (post)
        PostBatch();
    return true;
}

bool CThreadInvokerSerializer::IsInvokerThread()
{
    return target ? target->IsInvokerThread() : false;
}

void CThreadInvokerSerializer::Execute()
{
    runLock.Lock();
    queueLock.Lock();
    bool pending = !queue.empty();
    queueLock.Unlock();
    while (pending && active)
    {
        queueLock.Lock();
        Core::TOwnership<Core::ICommand>* holder = queue.front();
        queue.pop_front();
        queueLock.Unlock();

        if (holder->object)
            holder->object->Execute();
        delete holder;

        queueLock.Lock();
        pending = !queue.empty();
        queueLock.Unlock();
    }
    runLock.Unlock();
}

void CThreadInvokerSerializer::SetRefreshTime(int milliseconds)
{
    runLock.Lock();
    if (milliseconds == refreshMs.load(std::memory_order_relaxed))
    {
        runLock.Unlock();
        return;
    }
    queueLock.Lock();
    refreshMs.store(milliseconds, std::memory_order_relaxed);
    queueLock.Unlock();
    const bool restart = active;
    runLock.Unlock();
    if (restart)
    {
        StopDelivery();
        StartDelivery();
    }
}

void CThreadInvokerSerializer::StartDelivery()
{
    runLock.Lock();
    active = true;
    bool post = false;
    const bool registerTimer = IsTimerMode();
    if (registerTimer)
        timerRegistered = true;
    else
    {
        queueLock.Lock();
        post = !queue.empty() && target;
        queueLock.Unlock();
    }
    const int period = refreshMs.load(std::memory_order_relaxed);
    runLock.Unlock();
    // The provider is called without runLock: removing a timer waits for its
    // tick, and the tick takes runLock.
    if (registerTimer)
        timerProvider->AddTimer(period, static_cast<Core::ICommand*>(this));
    if (post)
        PostBatch();
}

void CThreadInvokerSerializer::StopDelivery()
{
    runLock.Lock();
    active = false;
    // By the registration, not the mode: the refresh time may have changed.
    const bool unregister = timerRegistered;
    timerRegistered = false;
    runLock.Unlock();
    if (unregister)
        timerProvider->RemoveTimer(static_cast<Core::ICommand*>(this), false);
}

void CThreadInvokerSerializer::Clear()
{
    std::list<Core::TOwnership<Core::ICommand>*> dropped;
    runLock.Lock();
    queueLock.Lock();
    dropped.swap(queue);
    queueLock.Unlock();
    runLock.Unlock();
    for (Core::TOwnership<Core::ICommand>* holder : dropped)
        delete holder;
}

void CThreadInvokerSerializer::Flush()
{
    queueLock.Lock();
    accepting = false;
    queueLock.Unlock();
    Execute();
    Clear();
    queueLock.Lock();
    accepting = true;
    queueLock.Unlock();
}

} // namespace Velmo::System
