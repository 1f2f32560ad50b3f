/*
 * Carries timer ticks from the provider's thread to the invoker's thread. AddTimer registers one
 * adapter per user command; on a tick the adapter posts a CPostedTick, which reaches OnInvoked,
 * and that marks the adapter ready again and runs the command. The ready flag keeps a slow target
 * from piling up posted ticks. The adapter map has no lock, so it relies on being used from the
 * target's thread alone.
 */
#include "Velmo/System/TimerWithThreadSynchronization.h"

namespace Velmo::System
{

namespace
{
constexpr int MaxDroppedTicks = 16;
}

// The call posted to the target for one tick.
class CTimerWithThreadSynchronization::CPostedTick : public Core::ICommand
{
public:
    CPostedTick(std::shared_ptr<Liveness> liveness, Core::ICommand* command)
        : liveness(std::move(liveness)), command(command)
    {
    }

    void Execute() override
    {
        if (liveness->owner)
            liveness->owner->OnInvoked(command);
    }

private:
    std::shared_ptr<Liveness> liveness;
    Core::ICommand* command;
};

CTimerWithThreadSynchronization::CTimerWithThreadSynchronization(ITimerProvider* timerProvider,
                                                                 IThreadInvoker* target)
    : timerProvider(timerProvider), target(target), liveness(std::make_shared<Liveness>(Liveness{this}))
{
}

CTimerWithThreadSynchronization::~CTimerWithThreadSynchronization()
{
    // Posted calls run on the target's thread, as this destructor does.
    liveness->owner = nullptr;
    // Unregistered first, so the provider never ticks a destroyed adapter.
    for (auto& entry : adapters)
    {
        if (timerProvider)
            timerProvider->RemoveTimer(entry.second, true);
        else
            delete entry.second;
    }
}

void CTimerWithThreadSynchronization::AddTimer(int periodMs, Core::ICommand* command)
{
    if (!command || !timerProvider)
        return;
    // A new command gets a null slot here; a known one keeps its adapter, so adding it again only
    // passes on the new period.
    CThreadSyncCommandAdapter*& adapter = adapters[command];
    if (!adapter)
        adapter = new CThreadSyncCommandAdapter(command, this);
    timerProvider->AddTimer(periodMs, adapter);
}

void CTimerWithThreadSynchronization::RemoveTimer(Core::ICommand* command, bool destroy)
{
    auto found = adapters.find(command);
    if (found != adapters.end())
    {
        // An adapter exists only if AddTimer saw a provider, so timerProvider is not null here.
        CThreadSyncCommandAdapter* adapter = found->second;
        adapters.erase(found);
        // Waits for a tick in progress, then destroys the adapter.
        timerProvider->RemoveTimer(adapter, true);
    }
    if (destroy && command)
        delete command;
}

void CTimerWithThreadSynchronization::OnInvoked(Core::ICommand* command)
{
    if (!command)
        return;
    // A call posted before RemoveTimer finds no entry and returns without touching the command,
    // which may already be deleted.
    auto found = adapters.find(command);
    if (found == adapters.end())
        return;
    CThreadSyncCommandAdapter* adapter = found->second;
    adapter->lock.Lock();
    // Set before the command runs, so the next tick can be posted while this one is still
    // executing.
    adapter->ready = true;
    adapter->lock.Unlock();
    command->Execute();
}

CTimerWithThreadSynchronization::CThreadSyncCommandAdapter::CThreadSyncCommandAdapter(
    Core::ICommand* command, CTimerWithThreadSynchronization* owner)
    : command(command), owner(owner)
{
}

void CTimerWithThreadSynchronization::CThreadSyncCommandAdapter::Execute()
{
    lock.Lock();
    // Sixteen dropped ticks bring skipped from 0 to 16; the next tick then fails 16 <= 15 and
    // posts although the last call has not run.
    if (!ready && skipped <= MaxDroppedTicks - 1)
    {
        ++skipped;
        lock.Unlock();
        return;
    }
    ready = false;
    skipped = 0;
    lock.Unlock();
    if (owner->target)
        owner->target->InvokeAsync(new CPostedTick(owner->liveness, command), 1);
}

} // namespace Velmo::System
