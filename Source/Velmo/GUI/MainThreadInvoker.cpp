/*
 * Moves the invoker between threads by replacing its message-only window, since Windows delivers a
 * window's messages on the thread that created it.
 */
#include "Velmo/GUI/MainThreadInvoker.h"

namespace Velmo::GUI
{
using namespace Win32;

namespace
{
constexpr const char* kWindowClassSuffix = "::_Velmo_GUI_MainThreadInvokerWindow_";
}

CMainThreadInvoker::~CMainThreadInvoker()
{
    DestroyInvokerWindow(GetWindow());
    AttachWindow(nullptr);
}

void CMainThreadInvoker::AttachToCurrentThread()
{
    if (!IsInvokerThread())
    {
        DestroyInvokerWindow(GetWindow());
        AttachWindow(nullptr);
    }
    // A window still present here belongs to the calling thread, so repeated calls keep it.
    if (GetWindow())
        return;
    const HWND fresh = CreateInvokerWindow(kWindowClassSuffix, 0, HWND_MESSAGE, this);
    // Commands of the old binding run now, on this thread.
    DetachWindow();
    AttachWindow(fresh);
}

} // namespace Velmo::GUI
