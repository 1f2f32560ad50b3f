/*
 * Turns keyboard messages into dialog actions and finds the control a Tab step leads to. The
 * one-argument ReadDialogKey asks the message's window which keys it keeps, and the two-argument
 * one decides with that answer. Nothing here moves the focus or keeps state; acting on the result
 * is left to the caller.
 */
#include "Platform/Win32/DialogKeys.h"

namespace Velmo::Win32
{
DialogKey ReadDialogKey(const MSG& msg, LRESULT wants)
{
    int key = 0;
    if (msg.message == WM_KEYDOWN)
        key = static_cast<int>(msg.wParam);
    else if (msg.message == WM_CHAR)
        key = msg.wParam == WPARAM('\t') ? VK_TAB : msg.wParam == WPARAM('\r') ? VK_RETURN
                                                  : msg.wParam == WPARAM(0x1B) ? VK_ESCAPE
                                                                               : 0;
    if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE)
        return DialogKey::None;
    if ((wants & DLGC_WANTALLKEYS) || (key == VK_TAB && (wants & DLGC_WANTTAB)))
        return DialogKey::None;
    // GetKeyState is negative while the key is down.
    if (key == VK_TAB)
        return GetKeyState(VK_SHIFT) < 0 ? DialogKey::Previous : DialogKey::Next;
    return key == VK_RETURN ? DialogKey::Accept : DialogKey::Cancel;
}

DialogKey ReadDialogKey(const MSG& msg)
{
    // Filters first, so that other messages do not cost a WM_GETDLGCODE round trip.
    if (msg.message != WM_KEYDOWN && msg.message != WM_CHAR)
        return DialogKey::None;
    return ReadDialogKey(msg, msg.hwnd ? SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, 0) : 0);
}

HWND NextDialogControl(const std::vector<HWND>& controls, bool backwards, const std::function<bool(HWND)>& takes)
{
    const size_t count = controls.size();
    if (count == 0)
        return nullptr;
    const HWND focus = GetFocus();
    size_t at = count; // where the keyboard is, in the direction of travel
    for (size_t i = 0; i < count; ++i)
        if (controls[backwards ? count - 1 - i : i] == focus)
            at = i;
    // Without a focused control the search starts one before index 0 in travel order, so backwards
    // it begins at the last control. The focused control itself is tried last: of three, from 2,
    // the order is 0, 1, 2.
    const size_t start = at == count ? count - 1 : at;
    for (size_t step = 1; step <= count; ++step)
    {
        const size_t i = (start + step) % count;
        const HWND candidate = controls[backwards ? count - 1 - i : i];
        if (!takes || takes(candidate))
            return candidate;
    }
    return nullptr;
}
} // namespace Velmo::Win32
