#pragma once

#include <memory>
#include <mutex>

#include "Velmo/Core/Command.h"
#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::DataModel
{

// Lets a proxy post its own member commands to another thread's queue without
// handing that queue a pointer that can outlive the proxy. Each post queues a
// small owned command that shares this lifetime's state and runs the member
// command only while the lifetime has not been withdrawn; a proxy withdraws
// it first thing in its destructor, so whatever is still queued then runs as
// a no-op and is destroyed by the queue.
//
// Thread rules: Post may be called from any thread. Withdraw waits for a
// posted command running on another thread to finish, so a proxy must not be
// destroyed on a thread that such a command waits for (the real object's
// thread while the proxy's thread is inside a refresh). Not copyable.
class CProxyLifetime
{
public:
    CProxyLifetime();
    CProxyLifetime(const CProxyLifetime&) = delete;
    CProxyLifetime& operator=(const CProxyLifetime&) = delete;
    ~CProxyLifetime();

    // Queues `command` (not owned, a member of the proxy) with InvokeAsync;
    // false when the invoker refused it.
    bool Post(System::IThreadInvoker& invoker, Core::ICommand& command);
    // From now on posted commands do nothing. Idempotent.
    void Withdraw();

private:
    struct CState
    {
        // Recursive: a posted command may itself lead to the proxy's
        // destruction on the same thread.
        std::recursive_mutex mutex;
        bool alive = true;
    };
    class CGuardedCommand;

    std::shared_ptr<CState> state;
};

} // namespace Velmo::DataModel
