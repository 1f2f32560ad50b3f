#pragma once

#include "Velmo/GUI/Win32ThreadInvokerBase.h"

namespace Velmo::GUI
{

// The invoker embedded in every native widget and top-level window: it
// delivers to the object's own window, which its owner attaches and detaches.
class CWin32WindowThreadInvoker : public CWin32ThreadInvokerBase
{
};

} // namespace Velmo::GUI
