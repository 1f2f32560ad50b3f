#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/PointerHash.h"
#include "Velmo/System/ThreadInvoker.h"
#include "Velmo/System/TimerProvider.h"

#include <memory>
#include <unordered_map>

namespace Velmo::System
{

// Ticks produced on the timer provider's thread, run on the target invoker's
// thread. While a posted tick has not run yet, up to 16 ticks in a row are
// dropped; the 17th posts again.
//
// Thread rules: AddTimer, RemoveTimer and the posted calls run on the
// target's thread; the ticks on the provider's thread. A user command always
// runs on the target's thread. Posted calls still pending when the object is
// destroyed run nothing. Not copyable.
class CTimerWithThreadSynchronization : public virtual ITimerProvider
{
public:
    CTimerWithThreadSynchronization(ITimerProvider* timerProvider, IThreadInvoker* target);
    CTimerWithThreadSynchronization(const CTimerWithThreadSynchronization&) = delete;
    CTimerWithThreadSynchronization& operator=(const CTimerWithThreadSynchronization&) = delete;
    ~CTimerWithThreadSynchronization() override;

    void AddTimer(int periodMs, Core::ICommand* command) override;
    void RemoveTimer(Core::ICommand* command, bool destroy) override;

    // The tick of one user command, registered with the provider.
    class CThreadSyncCommandAdapter : public virtual Core::ICommand
    {
    public:
        CThreadSyncCommandAdapter(Core::ICommand* command, CTimerWithThreadSynchronization* owner);
        // A tick, on the provider's thread.
        void Execute() override;

    private:
        friend class CTimerWithThreadSynchronization;
        Core::ICommand* command; // not owned
        CTimerWithThreadSynchronization* owner;
        bool ready = true;       // no posted call outstanding; under lock
        CCriticalSection lock;
        int skipped = 0;         // ticks dropped since the last post; under lock
    };

private:
    // Shared with the posted calls, so that a call that outlives the object
    // finds it gone.
    struct Liveness
    {
        CTimerWithThreadSynchronization* owner;
    };
    class CPostedTick;

    // On the target's thread.
    void OnInvoked(Core::ICommand* command);

    ITimerProvider* timerProvider;
    IThreadInvoker* target;
    std::unordered_map<Core::ICommand*, CThreadSyncCommandAdapter*, CPointerHash> adapters;
    std::shared_ptr<Liveness> liveness;
};

} // namespace Velmo::System
