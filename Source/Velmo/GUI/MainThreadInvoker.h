#pragma once

#include "Velmo/GUI/Win32ThreadInvokerBase.h"

namespace Velmo::GUI
{

// The invoker of one plug-in instance's main thread: it delivers to a hidden
// message-only window of its own, made on the thread that last called
// AttachToCurrentThread. A new invoker has no window: until it is attached,
// invocations fail (and destroy commands handed over). Not copyable.
class CMainThreadInvoker : public CWin32ThreadInvokerBase
{
public:
    CMainThreadInvoker() = default;
    // Destroys the window; pending commands are dropped unrun.
    ~CMainThreadInvoker() override;

    // Binds the invoker to the calling thread. On the thread it is already
    // bound to, nothing changes. Otherwise the old window goes, a new one is
    // made here, the commands still pending run now on this thread, and later
    // invocations are delivered to this thread.
    void AttachToCurrentThread();
};

} // namespace Velmo::GUI
