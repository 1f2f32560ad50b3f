#pragma once

#include <atomic>

#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::Tests
{

// Passes every call on to another invoker, counting the synchronous ones, so
// that tests see when a proxy goes to the object's thread. It can refuse
// (like a stopped loop: owned commands are destroyed unrun) and can pretend
// that the caller is not on the invoker's thread.
class CTestInvoker : public System::IThreadInvoker
{
public:
    explicit CTestInvoker(System::IThreadInvoker& inner) : inner(inner) {}

    bool InvokeAndWait(Core::ICommand* command, int ownership) override
    {
        ++synchronousCalls;
        if (refuse)
            return Refuse(command, ownership);
        return inner.InvokeAndWait(command, ownership);
    }

    bool InvokeAsync(Core::ICommand* command, int ownership) override
    {
        if (refuse)
            return Refuse(command, ownership);
        return inner.InvokeAsync(command, ownership);
    }

    bool IsInvokerThread() override { return foreign ? false : inner.IsInvokerThread(); }

    std::atomic<int> synchronousCalls{0};
    std::atomic<bool> refuse{false};
    std::atomic<bool> foreign{false};

private:
    static bool Refuse(Core::ICommand* command, int ownership)
    {
        if (ownership == 1)
            delete command;
        return false;
    }

    System::IThreadInvoker& inner;
};

} // namespace Velmo::Tests
