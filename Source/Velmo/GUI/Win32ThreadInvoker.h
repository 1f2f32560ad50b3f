#pragma once

#include "Velmo/GUI/Win32ThreadInvokerBase.h"

namespace Velmo::GUI
{

// An invoker that delivers to a hidden, disabled window of its own, owned by
// a parent window and made on the thread that sets the parent. Not copyable.
class CWin32ThreadInvoker : public CWin32ThreadInvokerBase
{
public:
    explicit CWin32ThreadInvoker(Win32::HWND parent);
    ~CWin32ThreadInvoker() override;

    // Null destroys and unbinds the hidden window. A parent while there is no
    // hidden window makes one; a hidden window is never re-parented.
    void SetParentWindow(Win32::HWND parent);

private:
    Win32::HWND hiddenWindow = nullptr;
};

} // namespace Velmo::GUI
