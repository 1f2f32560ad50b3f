#include "Velmo/System/SynchronousRequest.h"

#include <algorithm>
#include <vector>

namespace Velmo::System
{

namespace
{
// The servers of the calling thread, in registration order.
std::vector<ISynchronousRequestServer*>& ThreadServers()
{
    thread_local std::vector<ISynchronousRequestServer*> servers;
    return servers;
}
}

void CThreadSignal::Set()
{
    std::lock_guard<std::mutex> guard(mutex);
    signalled = true;
    condition.notify_all();
}

CThreadSignal& CThreadSignal::Current()
{
    thread_local CThreadSignal signal;
    return signal;
}

CSynchronousServerScope::CSynchronousServerScope(ISynchronousRequestServer* server) : server(server)
{
    ThreadServers().push_back(server);
}

CSynchronousServerScope::~CSynchronousServerScope()
{
    auto& servers = ThreadServers();
    auto found = std::find(servers.rbegin(), servers.rend(), server);
    if (found != servers.rend())
        servers.erase(std::next(found).base());
}

bool CSynchronousServerScope::ServeCurrentThread()
{
    // By index: a served request may register or unregister servers.
    auto& servers = ThreadServers();
    bool served = false;
    for (size_t i = servers.size(); i-- > 0;)
    {
        if (i < servers.size() && servers[i]->ServeSynchronousRequest())
            served = true;
    }
    return served;
}

CSynchronousRequest::CSynchronousRequest() : signal(CThreadSignal::Current()) {}

void CSynchronousRequest::Complete(bool value)
{
    // Everything happens under the waiter's mutex: once it is released the
    // waiter may return and free this request.
    std::lock_guard<std::mutex> guard(signal.mutex);
    result = value;
    done = true;
    signal.signalled = true;
    signal.condition.notify_all();
}

bool CSynchronousRequest::Wait()
{
    for (;;)
    {
        {
            std::lock_guard<std::mutex> guard(signal.mutex);
            if (done)
                return result;
        }
        if (CSynchronousServerScope::ServeCurrentThread())
            continue;
        // A new request for this thread or the completion sets the signal
        // after it is queued or done, so nothing is missed between the checks
        // above and this wait.
        std::unique_lock<std::mutex> guard(signal.mutex);
        signal.condition.wait(guard, [this] { return signal.signalled; });
        signal.signalled = false;
        if (done)
            return result;
    }
}

} // namespace Velmo::System
