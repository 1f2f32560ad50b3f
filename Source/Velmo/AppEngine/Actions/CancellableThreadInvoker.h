#pragma once

#include <atomic>
#include <vector>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::System
{

// An invoker in front of another one (the model's) through which worker threads post to the
// model's thread, and whose owner can refuse new posts and settle every pending one at once:
// SetEnabled(false) then CancelAll() runs each pending post exactly once, on the caller's
// thread, and leaves the copies still queued in the target inert. The owner calls CancelAll
// on the target's thread. Posts may come from any thread. Not copyable.
class CCancellableThreadInvoker : public IThreadInvoker
{
public:
    // `target` is not owned and outlives this invoker.
    explicit CCancellableThreadInvoker(IThreadInvoker* target);
    CCancellableThreadInvoker(const CCancellableThreadInvoker&) = delete;
    CCancellableThreadInvoker& operator=(const CCancellableThreadInvoker&) = delete;
    // Lets go of pending posts without running them; their queued copies stay inert.
    ~CCancellableThreadInvoker() override;

    // Passed straight to the target: not tracked, cannot be cancelled.
    bool InvokeAndWait(Core::ICommand* command, int ownership) override;
    // False when disabled (the command stays the caller's) or when the target refused the post
    // (it then stays pending and the next CancelAll runs it).
    bool InvokeAsync(Core::ICommand* command, int ownership) override;
    bool IsInvokerThread() override;

    void SetEnabled(bool enabled);
    // Runs every pending post once, in posting order, outside the lock (a post may change the
    // invoker, or post again, which a disabled invoker refuses).
    void CancelAll();

    class CCancellableCommand;

private:
    friend class CCancellableCommand;
    void Remove(CCancellableCommand* command);

    IThreadInvoker* target;
    CCriticalSection lock;
    std::vector<CCancellableCommand*> pending;
    bool enabled = true;
};

// One post: the posted command, run at most once by whoever claims it first (the target's
// copy or CancelAll). Shared by the pending list and the target's copy through an atomic count.
class CCancellableThreadInvoker::CCancellableCommand : public Core::ICommand
{
public:
    CCancellableCommand(Core::ICommand* command, int ownership, CCancellableThreadInvoker* invoker);
    // Runs the posted command unless it ran or was cancelled already.
    void Execute() override;
    void AddRef() { count.fetch_add(1, std::memory_order_relaxed); }
    void Release();

private:
    friend class CCancellableThreadInvoker;
    Core::TOwnership<Core::ICommand> command;
    std::atomic<bool> claimed{false};
    std::atomic<int> count{1};
    std::atomic<CCancellableThreadInvoker*> invoker;
};

} // namespace Velmo::System
