/*
 * Forwards commands to another invoker while keeping a list of the asynchronous ones that have not
 * finished. Each such post is reference counted and shared between this list and a wrapper given
 * to the target. Whichever side claims the post first decides its fate, so the command runs at
 * most once. CancelAll runs what is still unclaimed on the calling thread, whereas the destructor
 * drops it without running it.
 */
#include "Velmo/AppEngine/Actions/CancellableThreadInvoker.h"

#include <algorithm>

namespace Velmo::System
{

namespace
{

// What the target receives and destroys: runs the shared post and drops its reference.
class CCancellableCommandWrapper : public Core::ICommand
{
public:
    // Takes a reference of its own, so the post outlives its removal from the pending list for as
    // long as the target keeps the wrapper.
    explicit CCancellableCommandWrapper(CCancellableThreadInvoker::CCancellableCommand* command) : command(command)
    {
        command->AddRef();
    }
    ~CCancellableCommandWrapper() override { command->Release(); }
    CCancellableCommandWrapper(const CCancellableCommandWrapper&) = delete;
    CCancellableCommandWrapper& operator=(const CCancellableCommandWrapper&) = delete;
    void Execute() override { command->Execute(); }

private:
    CCancellableThreadInvoker::CCancellableCommand* command;
};

} // namespace

CCancellableThreadInvoker::CCancellableCommand::CCancellableCommand(Core::ICommand* command, int ownership,
                                                                    CCancellableThreadInvoker* invoker)
    : command(command, ownership), invoker(invoker)
{
}

void CCancellableThreadInvoker::CCancellableCommand::Execute()
{
    // The atomic exchange lets one caller through: if the target's thread and CancelAll both
    // arrive, the second skips the command.
    if (!claimed.exchange(true))
    {
        if (command.object != nullptr)
            command.object->Execute();
    }
    // A run by the target's copy leaves the pending list; CancelAll detached it already.
    if (CCancellableThreadInvoker* owner = invoker.exchange(nullptr))
        owner->Remove(this);
}

void CCancellableThreadInvoker::CCancellableCommand::Release()
{
    // The release half publishes this thread's writes and the acquire half lets the last owner see
    // them before it deletes.
    if (count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

CCancellableThreadInvoker::CCancellableThreadInvoker(IThreadInvoker* target) : target(target)
{
}

CCancellableThreadInvoker::~CCancellableThreadInvoker()
{
    std::vector<CCancellableCommand*> detached;
    {
        Core::CLockScope guard(lock);
        detached.swap(pending);
    }
    for (CCancellableCommand* command : detached)
    {
        command->invoker.store(nullptr);
        // Marking the post as claimed turns a later run by the target's wrapper into a no-op.
        command->claimed.store(true);
        command->Release();
    }
}

bool CCancellableThreadInvoker::InvokeAndWait(Core::ICommand* command, int ownership)
{
    // Waiting calls go straight to the target: they are not listed as pending and ignore the
    // enabled flag.
    return target != nullptr && target->InvokeAndWait(command, ownership);
}

bool CCancellableThreadInvoker::InvokeAsync(Core::ICommand* command, int ownership)
{
    CCancellableCommand* post = nullptr;
    {
        Core::CLockScope guard(lock);
        if (!enabled || target == nullptr)
            return false;
        post = new CCancellableCommand(command, ownership, this);
        pending.push_back(post);
    }
    return target->InvokeAsync(new CCancellableCommandWrapper(post), 1);
}

bool CCancellableThreadInvoker::IsInvokerThread()
{
    return target != nullptr && target->IsInvokerThread();
}

// Affects new asynchronous posts only; those already pending stay listed and can still run.
void CCancellableThreadInvoker::SetEnabled(bool value)
{
    Core::CLockScope guard(lock);
    enabled = value;
}

// Drops the list's reference only if the post was still listed, so a post already taken by
// CancelAll is not released twice.
void CCancellableThreadInvoker::Remove(CCancellableCommand* command)
{
    bool found = false;
    {
        Core::CLockScope guard(lock);
        auto it = std::find(pending.begin(), pending.end(), command);
        if (it != pending.end())
        {
            pending.erase(it);
            found = true;
        }
    }
    if (found)
        command->Release();
}

void CCancellableThreadInvoker::CancelAll()
{
    std::vector<CCancellableCommand*> settled;
    {
        Core::CLockScope guard(lock);
        // The list is emptied under the lock, but the commands run after it is released, so a
        // command may call back into this invoker without holding its lock.
        settled.swap(pending);
        for (CCancellableCommand* command : settled)
            command->invoker.store(nullptr);
    }
    for (CCancellableCommand* command : settled)
    {
        // Does nothing for a post the target has already claimed, and does not wait for that run
        // to finish.
        command->Execute();
        command->Release();
    }
}

} // namespace Velmo::System
