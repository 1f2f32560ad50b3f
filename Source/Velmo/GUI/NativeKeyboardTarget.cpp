/*
 * Hands key and focus events on to the window procedure's default processing. Before a key is
 * accepted, the same procedure is asked for its dialog code, and AcceptsKey decides from those
 * bits and the key code alone, without touching the window.
 */
#include "Velmo/GUI/NativeKeyboardTarget.h"

#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/Win32Events.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::GUI
{
using namespace Win32;

namespace
{
void Default(IWindowProc& windowProc, const IEvent& event)
{
    // An event with no native message behind it is dropped.
    if (INativeEvent* native = event.GetNativeEvent())
        windowProc.DefWindowProc(*native);
}
} // namespace

void CNativeKeyboardTarget::OnKeyDown(const IKeyEvent& event)
{
    Default(windowProc, event);
}

void CNativeKeyboardTarget::OnKeyUp(const IKeyEvent& event)
{
    Default(windowProc, event);
}

void CNativeKeyboardTarget::OnHotKey(const IHotKeyEvent& event)
{
    Default(windowProc, event);
}

void CNativeKeyboardTarget::OnSetFocus(const IEvent& event)
{
    Default(windowProc, event);
}

void CNativeKeyboardTarget::OnKillFocus(const IEvent& event)
{
    Default(windowProc, event);
}

bool CNativeKeyboardTarget::AcceptsKeyEvent(const IKeyEvent& event)
{
    const INativeEvent* native = event.GetNativeEvent();
    if (!native)
        return false;
    // The question goes straight to the default processing as a message of its own, so the key
    // event's own result is not touched; lParam is 0 because no MSG is supplied.
    CWin32NativeEvent ask(native->GetNativeHandle(), WM_GETDLGCODE, native->GetWParam(), 0);
    windowProc.DefWindowProc(ask);
    return AcceptsKey(ask.GetResult(), event.GetKeyCode());
}

bool CNativeKeyboardTarget::AcceptsKey(LRESULT code, int keyCode)
{
    // Tested first, so a control reporting this bit together with DLGC_HASSETSEL still gets Enter
    // and Esc.
    if (code & DLGC_WANTALLKEYS)
        return true;
    // This branch settles every key: a control with only DLGC_HASSETSEL takes arrows and
    // characters without their own bits, but Tab still needs DLGC_WANTTAB.
    if (code & DLGC_HASSETSEL)
    {
        if (keyCode == kKeyEnter || keyCode == kKeyEsc)
            return false;
        if (keyCode == kKeyTab)
            return (code & DLGC_WANTTAB) != 0;
        return true;
    }
    switch (keyCode)
    {
    case kKeyCharacter: return (code & DLGC_WANTCHARS) != 0;
    // Return presses the push button that has the keyboard, the default one or not (while it
    // has the keyboard it acts as the default); other controls leave it to the window's default.
    case kKeyEnter: return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
    // One matching bit of the mask is enough.
    case kKeySpace: return (code & 0x2070) != 0;
    case kKeyTab: return (code & DLGC_WANTTAB) != 0;
    case kKeyArrowUp:
    case kKeyArrowDown:
    case kKeyArrowLeft:
    case kKeyArrowRight: return (code & DLGC_WANTARROWS) != 0;
    default: return false;
    }
}

} // namespace Velmo::GUI
