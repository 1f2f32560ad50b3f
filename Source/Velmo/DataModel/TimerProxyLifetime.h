#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "Velmo/Core/Command.h"

namespace Velmo::DataModel
{

// Keeps a timer proxy's ticks apart from its destruction. The commands handed
// to a timer provider run the owner's tick command only while the lifetime
// has not been withdrawn, and a tick holds the lifetime's lock while it runs,
// so Withdraw, called first in the owner's destructor, returns only once a
// tick running on another thread has finished; every later tick does nothing.
// The guarded commands share the state and not the owner, so one that is
// still queued or running somewhere may outlive the owner.
//
// Thread rules: the guarded commands run on any thread; Withdraw may be
// called from any thread, also from inside a tick (the lock is recursive).
// A tick's listeners must not wait for the thread that withdraws.
// RequestTick and SetTicksOnRequest from any thread. Not copyable.
//
// Ticks on request: an owner whose tick has nothing to do unless something
// announced work (a flag set by another thread) calls RequestTick after
// setting that flag; the timer commands then skip, at the cost of one flag
// test, every tick that nothing asked for. A request made while a tick runs
// is kept for the next one.
class CTimerProxyLifetime
{
public:
    // `tick` is owned; it runs on the timer's thread while the lifetime holds.
    explicit CTimerProxyLifetime(Core::ICommand* tick);
    CTimerProxyLifetime(const CTimerProxyLifetime&) = delete;
    CTimerProxyLifetime& operator=(const CTimerProxyLifetime&) = delete;
    ~CTimerProxyLifetime();

    // A new command for a timer provider; whoever registers it removes it
    // with destroy = true.
    Core::ICommand* CreateTimerCommand();
    // From now on the timer commands do nothing. Idempotent.
    void Withdraw();
    // On: ticks run only when requested since the last one. Off (the
    // default): every tick runs.
    void SetTicksOnRequest(bool on) { state->onRequest.store(on, std::memory_order_relaxed); }
    // The next tick runs.
    void RequestTick() { state->requested.store(true, std::memory_order_release); }

private:
    struct CState
    {
        std::recursive_mutex mutex;
        bool alive = true;
        std::atomic<bool> onRequest{false};
        std::atomic<bool> requested{true};
        std::unique_ptr<Core::ICommand> tick;
    };
    class CGuardedCommand;

    std::shared_ptr<CState> state;
};

} // namespace Velmo::DataModel
