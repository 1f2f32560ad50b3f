/*
 * Queues commands from any thread and runs them only when the test asks for it. InvokeAndWait and
 * InvokeAsync fill one queue under `mutex`; RunOne, which RunPending and PumpUntil repeat, and
 * ServeSynchronousRequest empty it. Commands taken off the queue end in Finish, which settles
 * ownership and releases a waiting caller.
 */
#include "Support/ManualThreadInvoker.h"

#include <algorithm>
#include <chrono>

namespace Velmo::Tests
{

CManualThreadInvoker::CManualThreadInvoker()
    : invokerThread(std::this_thread::get_id()), invokerSignal(&System::CThreadSignal::Current()), serving(this)
{
}

CManualThreadInvoker::~CManualThreadInvoker()
{
    Clear();
}

bool CManualThreadInvoker::InvokeAndWait(Core::ICommand* command, int ownership)
{
    if (!command)
        return false;
    // Queueing here would make the thread wait for itself, so the command runs at once, ahead of
    // those already queued.
    if (IsInvokerThread())
    {
        command->Execute();
        if (ownership == 1)
            delete command;
        return true;
    }
    // Lives on the caller's stack; the queue may point to it because the caller stays blocked
    // until Finish completes it.
    System::CSynchronousRequest request;
    {
        std::lock_guard<std::mutex> guard(mutex);
        queue.push_back(Queued{command, ownership, &request});
        queuedCondition.notify_all();
        invokerSignal->Set();
    }
    return request.Wait();
}

bool CManualThreadInvoker::InvokeAsync(Core::ICommand* command, int ownership)
{
    if (!command)
        return false;
    std::lock_guard<std::mutex> guard(mutex);
    queue.push_back(Queued{command, ownership, nullptr});
    queuedCondition.notify_all();
    return true;
}

bool CManualThreadInvoker::IsInvokerThread()
{
    return std::this_thread::get_id() == invokerThread;
}

bool CManualThreadInvoker::PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (RunPending() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int CManualThreadInvoker::RunPending()
{
    int ran = 0;
    // Also runs commands queued meanwhile, so one that keeps queueing itself would never let this
    // end.
    while (RunOne())
        ++ran;
    return ran;
}

bool CManualThreadInvoker::RunOne()
{
    Queued item;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (queue.empty())
            return false;
        item = queue.front();
        queue.pop_front();
    }
    // Runs without the lock, so that the command may queue others.
    item.command->Execute();
    Finish(item, true);
    return true;
}

int CManualThreadInvoker::GetPendingCount()
{
    std::lock_guard<std::mutex> guard(mutex);
    return static_cast<int>(queue.size());
}

bool CManualThreadInvoker::WaitForPending(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(mutex);
    return queuedCondition.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                    [&] { return static_cast<int>(queue.size()) >= count; });
}

void CManualThreadInvoker::Clear()
{
    std::deque<Queued> dropped;
    {
        std::lock_guard<std::mutex> guard(mutex);
        dropped.swap(queue);
    }
    // Completing with false frees callers still blocked in InvokeAndWait.
    for (const Queued& item : dropped)
        Finish(item, false);
}

bool CManualThreadInvoker::ServeSynchronousRequest()
{
    Queued item;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Overtakes asynchronous commands: from A (async), S (sync), B (async) it runs S and
        // leaves A and B in order.
        auto found = std::find_if(queue.begin(), queue.end(), [](const Queued& q) { return q.request != nullptr; });
        if (found == queue.end())
            return false;
        item = *found;
        queue.erase(found);
    }
    item.command->Execute();
    Finish(item, true);
    return true;
}

void CManualThreadInvoker::Finish(const Queued& item, bool ran)
{
    // Deletion comes first: after Complete the caller may go on, and the request may be gone.
    if (item.ownership == 1)
        delete item.command;
    if (item.request)
        item.request->Complete(ran);
}

} // namespace Velmo::Tests
