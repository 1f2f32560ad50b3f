/*
 * Routes the messages of a top-level window to its widget events target and keyboard target, both
 * fetched anew for each message through virtual getters. Messages without a case here, and keys
 * that find no taker, fall back to CWindowBase::DispatchEvent. CWindowBase calls DispatchEvent
 * after its own pre-translation, so an Enter or Escape key-down it has consumed does not arrive
 * here.
 */
#include "Velmo/GUI/Window.h"

#include "Velmo/GUI/Win32Events.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::GUI
{
using namespace Win32;

CWindow::CWindow() : eventsHandler(*this), keyboardTarget(*this)
{
}

bool CWindow::AcceptsTranslatedCharacter(INativeEvent& event, IKeyboardTarget& target)
{
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    WCHAR buffer[4] = {};
    // Bits 16 to 23 of lParam hold the scan code: 0x001E0001 gives 0x1E.
    const UINT scanCode = (static_cast<UINT>(event.GetLParam()) >> 16) & 0xFF;
    // Zero means no character and a negative result a dead key; both count as not accepted. When
    // several characters come out, the first one is tested.
    if (ToUnicode(static_cast<UINT>(event.GetWParam()), scanCode, keys, buffer, 4, 0) < 1)
        return false;
    CWin32NativeEvent character(event.GetNativeHandle(), WM_CHAR, buffer[0], event.GetLParam());
    CWin32KeyEvent key(character);
    return target.AcceptsKeyEvent(key);
}

void CWindow::DispatchEvent(INativeEvent& event)
{
    IWidgetEventsTarget& target = GetWidgetEventsTarget();
    IKeyboardTarget& keys = GetKeyboardTarget();
    const UINT message = event.GetMessage();
    switch (message)
    {
    case WM_CREATE:
        if (target.OnCreate(CWin32OpenEvent(event)))
        {
            event.SetResult(0);
            defaultButtons.SetDefaultButton(defaultButtons.GetDefaultButton());
        }
        else
        {
            // A result of -1 makes Windows destroy the new window and the creation call return
            // null.
            event.SetResult(-1);
        }
        return;
    case WM_DESTROY: target.OnDestroy(Private::CEvent(event)); return;
    case WM_MOVE:
        position = GetPosition();
        target.OnMove(CWin32PositionEvent(event));
        return;
    case WM_SIZE:
        size = GetSize();
        target.OnSize(CWin32SizeEvent(event));
        return;
    case WM_SETFOCUS: keys.OnSetFocus(Private::CEvent(event)); return;
    case WM_KILLFOCUS: keys.OnKillFocus(Private::CEvent(event)); return;
    case WM_ENABLE: target.OnEnable(CWin32EnableEvent(event)); return;
    case WM_GETDLGCODE:
        // The addresses are compared to find out whether a derived class supplies its own keyboard
        // target. Such a target asks for all keys, so a dialog loop does not take Tab, Enter or
        // the arrows first.
        if (&keys == &keyboardTarget)
            CWindowBase::DispatchEvent(event);
        else
            event.SetResult(DLGC_WANTALLKEYS);
        return;
    case WM_KEYDOWN:
    case WM_CHAR:
    {
        CWin32KeyEvent key(event);
        if (key.GetKeyCode() == kKeyTab)
        {
            MoveFocus();
            return;
        }
        if (keys.AcceptsKeyEvent(key))
        {
            keys.OnKeyDown(key);
            return;
        }
        const HWND owner = handle ? GetWindow(handle, GW_OWNER) : nullptr;
        if (message == WM_KEYDOWN && owner)
        {
            // If the key makes a character the target wants, it is not posted on: the WM_CHAR that
            // follows serves the target, and the owner would otherwise act on the same key.
            if (!AcceptsTranslatedCharacter(event, keys))
                PostMessageW(owner, message, event.GetWParam(), event.GetLParam());
            return;
        }
        CWindowBase::DispatchEvent(event);
        return;
    }
    case WM_KEYUP:
    {
        CWin32KeyEvent key(event);
        if (keys.AcceptsKeyEvent(key))
            keys.OnKeyUp(key);
        else if (const HWND owner = handle ? GetWindow(handle, GW_OWNER) : nullptr)
            PostMessageW(owner, message, event.GetWParam(), event.GetLParam());
        else
            CWindowBase::DispatchEvent(event);
        return;
    }
    case WM_HOTKEY: keys.OnHotKey(CWin32HotKeyEvent(event)); return;
    default: CWindowBase::DispatchEvent(event); return;
    }
}

void CWindow::MoveFocus()
{
    if (!handle)
        return;
    // The mask drops the toggle bit: a released but toggled key gives 1, which masks to 0, while a
    // held key has the high bits set.
    const bool shift = ((GetKeyState(VK_LSHIFT) | GetKeyState(VK_RSHIFT)) & 0xFF80) != 0;
    const UINT step = shift ? GW_HWNDNEXT : GW_HWNDPREV;
    const UINT wrap = shift ? GW_HWNDFIRST : GW_HWNDLAST;
    auto neighbour = [&](HWND window) {
        HWND next = GetWindow(window, step);
        return next ? next : GetWindow(window, wrap);
    };
    const HWND focus = GetFocus();
    // With the focus on this window or nowhere, the walk starts at the topmost child. Otherwise it
    // starts beside the focused window, which is then tried last, so a lone tab stop keeps the
    // focus.
    HWND start = focus == handle || !focus ? GetWindow(handle, GW_CHILD) : neighbour(focus);
    if (!start)
        return;
    HWND candidate = start;
    do
    {
        if (IsWindowEnabled(candidate) && HasStyle(candidate, WS_TABSTOP))
            break;
        candidate = neighbour(candidate);
    } while (candidate && candidate != start);
    if (!candidate)
        candidate = start;
    Win32::SetFocus(candidate);
}

} // namespace Velmo::GUI
