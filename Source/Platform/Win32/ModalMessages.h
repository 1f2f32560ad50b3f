#pragma once

// The message pump of the layer's own modal loops (menus, forms, message boxes).

#include "Platform/Win32/Win32.h"

#include <functional>

namespace Velmo::Win32
{
// How NextModalMessage came back.
enum class ModalMessage
{
    Taken,     // a message is in `msg`, for the caller to handle
    Stopped,   // `running()` turned false while the loop would have waited
    Quit,      // a WM_QUIT arrived; it is posted again for the thread's own loop
    Dismissed, // `idle()` answered false: whoever plays the user ended the element
};
// The next message of the calling thread for a modal loop: waits while the queue is empty, as
// long as `running()` holds (asked before each wait and after each wake). When given, `idle()`
// is asked each time the queue is empty before the wait; its false ends the loop. The one pump
// of every modal loop of the layer (menus, forms, message boxes, modal windows), so that all
// of them end on a WM_QUIT alike.
ModalMessage NextModalMessage(MSG& msg, const std::function<bool()>& running,
                              const std::function<bool()>& idle = nullptr);
} // namespace Velmo::Win32
