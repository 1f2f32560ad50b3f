#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/System/SynchronousRequest.h"
#include "Velmo/System/ThreadInvoker.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Velmo::Tests
{

// A thread invoker for deterministic tests: queued commands run only when the
// test pumps them (RunPending/RunOne), on the pumping thread.
//
// The invoker thread is the thread that constructed it. A synchronous invoke
// on that thread runs at once; from another thread it is queued and waits
// until the invoker thread pumps it, or until the invoker thread, blocked in a
// synchronous invoke of its own, serves it. Destroying the invoker drops what
// is queued (owned commands destroyed) and releases waiting callers with
// false. Destroy it on the thread that made it. Not copyable.
class CManualThreadInvoker : public virtual System::IThreadInvoker, private System::ISynchronousRequestServer
{
public:
    CManualThreadInvoker();
    CManualThreadInvoker(const CManualThreadInvoker&) = delete;
    CManualThreadInvoker& operator=(const CManualThreadInvoker&) = delete;
    ~CManualThreadInvoker() override;

    bool InvokeAndWait(Core::ICommand* command, int ownership) override;
    bool InvokeAsync(Core::ICommand* command, int ownership) override;
    bool IsInvokerThread() override;

    // Runs queued commands in order until the queue is empty (commands queued
    // meanwhile included); returns how many ran.
    int RunPending();
    // Runs the oldest queued command; false when none was queued.
    bool RunOne();
    int GetPendingCount();
    // Waits until at least `count` commands are queued; false after the
    // time limit (a failure guard for tests with threads).
    bool WaitForPending(int count, int timeoutMs);
    // Drops every queued command unrun.
    void Clear();
    // Pumps until `done` holds (sleeping briefly while nothing is queued); false after a
    // generous time limit (a failure guard for tests with threads).
    bool PumpUntil(const std::function<bool()>& done);

private:
    struct Queued
    {
        Core::ICommand* command;
        int ownership;
        System::CSynchronousRequest* request;
    };

    bool ServeSynchronousRequest() override;
    static void Finish(const Queued& item, bool ran);

    std::mutex mutex;
    std::condition_variable queuedCondition;
    std::deque<Queued> queue;
    const std::thread::id invokerThread;
    System::CThreadSignal* invokerSignal;
    System::CSynchronousServerScope serving;
};

} // namespace Velmo::Tests
