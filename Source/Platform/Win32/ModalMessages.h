#pragma once

// The message pump of the layer's own modal loops (menus, forms, message boxes).

#include "Platform/Win32/Win32.h"

#include <functional>

namespace Velmo::Win32
{
// How NextModalMessage came back.
enum class ModalMessage
{
    Taken,   // a message is in `msg`, for the caller to handle
    Stopped, // `running()` turned false while the loop would have waited
    Quit,    // a WM_QUIT arrived; it is posted again for the thread's own loop
};
// The next message of the calling thread for a modal loop of its own: waits while the queue is
// empty, as long as `running()` holds (asked before each wait and after each wake).
ModalMessage NextModalMessage(MSG& msg, const std::function<bool()>& running);
} // namespace Velmo::Win32
