#pragma once

#include "Velmo/Core/Command.h"

namespace Velmo::System
{

// Runs commands on the thread (or under the lock) that the invoker stands for.
// `ownership` 1 hands the command over: the invoker destroys it after running
// it, or when it drops it unrun. 0 lends it.
class IThreadInvoker
{
public:
    // Runs the command and returns once it has run. False when the invoker
    // could not run it (stopped, being destroyed, refused).
    virtual bool InvokeAndWait(Core::ICommand* command, int ownership) = 0;
    // Hands the command over to run later; false when it was refused.
    virtual bool InvokeAsync(Core::ICommand* command, int ownership) = 0;
    // True on the thread that runs the invoker's commands.
    virtual bool IsInvokerThread() = 0;
    virtual ~IThreadInvoker() = default;
};

} // namespace Velmo::System
