#pragma once

#include "Velmo/Core/Lock.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::System
{

// Runs every command at once on the calling thread under one recursive lock,
// so commands of all threads never overlap and a command may invoke again.
// Asynchronous invokes run synchronously too. Not copyable.
class CMutexThreadInvoker : public virtual IThreadInvoker
{
public:
    CMutexThreadInvoker() = default;
    CMutexThreadInvoker(const CMutexThreadInvoker&) = delete;
    CMutexThreadInvoker& operator=(const CMutexThreadInvoker&) = delete;

    bool InvokeAndWait(Core::ICommand* command, int ownership) override;
    bool InvokeAsync(Core::ICommand* command, int ownership) override;
    // Always true: callers that run commands directly on the invoker's thread
    // always do so.
    bool IsInvokerThread() override { return true; }

    // The invoker's lock, for objects that share it.
    Core::ILock& GetLock() { return lock; }

private:
    CCriticalSection lock;
};

} // namespace Velmo::System
