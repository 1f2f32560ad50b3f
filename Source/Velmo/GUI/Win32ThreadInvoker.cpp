/*
 * Ties an invoker to the lifetime of its own hidden window, which is created on demand and then
 * published to the base class as the delivery target.
 */
#include "Velmo/GUI/Win32ThreadInvoker.h"

namespace Velmo::GUI
{
using namespace Win32;

namespace
{
constexpr const char* kWindowClassSuffix = "::_Velmo_GUI_ThreadInvokerWindow64_";
}

CWin32ThreadInvoker::CWin32ThreadInvoker(HWND parent)
{
    SetParentWindow(parent);
}

CWin32ThreadInvoker::~CWin32ThreadInvoker()
{
    DestroyInvokerWindow(hiddenWindow);
    hiddenWindow = nullptr;
    AttachWindow(nullptr);
}

void CWin32ThreadInvoker::SetParentWindow(HWND parent)
{
    if (!parent)
    {
        DestroyInvokerWindow(hiddenWindow);
        AttachWindow(nullptr);
        hiddenWindow = nullptr;
        return;
    }
    if (hiddenWindow)
        return;
    // Passing this lets the window procedure find the invoker when a message arrives.
    hiddenWindow = CreateInvokerWindow(kWindowClassSuffix, WS_DISABLED, parent, this);
    AttachWindow(hiddenWindow);
}

} // namespace Velmo::GUI
