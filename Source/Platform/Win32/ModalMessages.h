#pragma once

// The message pump of the layer's own modal loops (menus, forms, message boxes) and the one run
// every modal element goes through.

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
// Bounds the wait that follows the current `idle()` of the calling thread's NextModalMessage
// (called from inside it): when no message comes within `milliseconds`, `passed` (when given)
// is called and the loop ends as Dismissed. Every `idle()` starts unbounded.
void BoundModalWait(DWORD milliseconds, void (*passed)());

// The owner rule of every modal element: while it runs, the top-level window that owns it
// takes no input (disabled, unless it was disabled already); when it ends, that window is
// enabled again (before the element goes, so that it can take the activation), activated
// unless the user went to an unrelated window meanwhile, and the keyboard goes back where it
// was in it (else to the window itself). An element shown beside its owner (`disableOwner`
// false) leaves the owner taking input and only gives the activation back. GUI thread only; not
// copyable.
class CModalOwner
{
public:
    // `owner` is the element's owner (a child window stands for its top-level window); null:
    // the element's own owner window.
    CModalOwner(HWND element, HWND owner, bool disableOwner = true);
    ~CModalOwner() { Release(); }
    CModalOwner(const CModalOwner&) = delete;
    CModalOwner& operator=(const CModalOwner&) = delete;
    // Names the element once it exists, for a rule taken before the element was made (so that
    // the keyboard's place in the owner is known before the element takes it).
    void SetElement(HWND made) { element = made; }
    // Ends the rule now (again: nothing).
    void Release();

private:
    HWND element = nullptr;
    HWND root = nullptr;
    HWND focus = nullptr; // where the keyboard was in the owner
    bool disabled = false;
    bool released = false;
};

// What a modal element does to the window it belongs to while it runs.
enum class ModalOwnerRule
{
    Disable, // the owner takes no input (CModalOwner)
    Beside,  // the owner goes on taking input and gets the activation back after
    Keep,    // the owner is left as it is: a pop-up menu, a drag
};

// One modal element's run, the one way every nested loop of the layer enters and leaves: the
// owner rule around NextModalMessage. Each message taken goes to `take` first (true: handled
// there), else it is translated and dispatched. Ends (never Taken) when `running()` turns false
// (asked also after each message), when `idle()` answers false, when the owner's top-level
// window goes away, or at a WM_QUIT (posted again, so that every run below ends on it too).
// Message boxes, the dialogs, the forms, every modal window of the GUI, pop-up menus and drag
// and drop run on it.
struct ModalRun
{
    HWND element = nullptr;
    HWND owner = nullptr; // as CModalOwner takes it
    ModalOwnerRule ownerRule = ModalOwnerRule::Disable;
    // Shows the element, once the owner rule holds: it never appears beside an owner that
    // still takes input, and the keyboard's place in the owner is known before it moves.
    std::function<void()> show;
    std::function<bool()> running;
    std::function<bool()> idle;
    std::function<bool(const MSG&)> take;
};
ModalMessage RunModal(const ModalRun& run);
} // namespace Velmo::Win32
