#include "Platform/Win32/ModalMessages.h"

#include <optional>
#include <utility>

namespace Velmo::Win32
{
namespace
{
// The bound idle() set on the wait that follows it, and what is told when it passes
// (BoundModalWait).
thread_local DWORD t_modalWaitBound = INFINITE;
thread_local void (*t_modalWaitPassed)() = nullptr;

// Waits for the thread's next message, within the bound, if idle() set one. False when the
// bound passed with none.
bool WaitModalMessage()
{
    const DWORD bound = std::exchange(t_modalWaitBound, INFINITE);
    if (bound == INFINITE)
    {
        WaitMessage();
        return true;
    }
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, bound, QS_ALLINPUT) != WAIT_TIMEOUT)
        return true;
    if (t_modalWaitPassed != nullptr)
        t_modalWaitPassed();
    return false;
}
} // namespace

void BoundModalWait(DWORD milliseconds, void (*passed)())
{
    t_modalWaitBound = milliseconds;
    t_modalWaitPassed = passed;
}

ModalMessage NextModalMessage(MSG& msg, const std::function<bool()>& running, const std::function<bool()>& idle)
{
    for (;;)
    {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message != WM_QUIT)
                return ModalMessage::Taken;
            PostQuitMessage(static_cast<int>(msg.wParam));
            return ModalMessage::Quit;
        }
        if (!running())
            return ModalMessage::Stopped;
        t_modalWaitBound = INFINITE;
        if (idle && !idle())
            return ModalMessage::Dismissed;
        // The answer itself may have ended the element.
        if (!running())
            return ModalMessage::Stopped;
        if (!WaitModalMessage())
            return ModalMessage::Dismissed;
        if (!running())
            return ModalMessage::Stopped;
    }
}

namespace
{
// Whether `window` is `element` or lies below it (a child, or a window it owns, at any depth).
bool IsOfElement(HWND window, HWND element)
{
    for (int depth = 0; window != nullptr && depth < 64; ++depth)
    {
        if (window == element)
            return true;
        const HWND parent = GetParent(window);
        window = parent != nullptr ? parent : GetWindow(window, GW_OWNER);
    }
    return false;
}
} // namespace

CModalOwner::CModalOwner(HWND element, HWND owner, bool disableOwner) : element(element)
{
    if (owner == nullptr && IsWindow(element))
        owner = GetWindow(element, GW_OWNER);
    root = IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
    if (root == nullptr || root == element)
    {
        root = nullptr;
        return;
    }
    const HWND current = GetFocus();
    if (current == root || IsChild(root, current))
        focus = current;
    disabled = disableOwner && IsWindowEnabled(root) != FALSE;
    if (disabled)
        EnableWindow(root, FALSE);
}

void CModalOwner::Release()
{
    if (released)
        return;
    released = true;
    if (root == nullptr || !IsWindow(root))
        return;
    if (disabled)
        EnableWindow(root, TRUE);
    if (!IsWindowEnabled(root))
        return;
    // The user may have gone to another window of the thread meanwhile: that one keeps it.
    const HWND active = GetActiveWindow();
    if (active != nullptr && active != root && !IsOfElement(active, element))
        return;
    SetActiveWindow(root);
    SetFocus(focus != nullptr && IsWindow(focus) && (focus == root || IsChild(root, focus)) ? focus : root);
}

ModalMessage RunModal(const ModalRun& run)
{
    HWND owner = run.owner;
    if (owner == nullptr && IsWindow(run.element))
        owner = GetWindow(run.element, GW_OWNER);
    const HWND root = IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
    std::optional<CModalOwner> ownerRule;
    if (run.ownerRule != ModalOwnerRule::Keep)
        ownerRule.emplace(run.element, run.owner, run.ownerRule == ModalOwnerRule::Disable);
    if (run.show)
        run.show();
    const auto running = [&] { return (root == nullptr || IsWindow(root)) && (!run.running || run.running()); };
    for (;;)
    {
        MSG msg{};
        const ModalMessage next = NextModalMessage(msg, running, run.idle);
        if (next != ModalMessage::Taken)
            return next;
        if (!run.take || !run.take(msg))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (!running())
            return ModalMessage::Stopped;
    }
}
} // namespace Velmo::Win32
