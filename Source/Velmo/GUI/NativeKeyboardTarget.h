#pragma once

#include "Velmo/GUI/KeyboardTarget.h"
#include "Velmo/GUI/GUIObjects.h"

namespace Velmo::GUI
{

// The default keyboard target: key events get the window's default
// processing, and a key is accepted as the window's WM_GETDLGCODE answer says.
class CNativeKeyboardTarget : public virtual IKeyboardTarget
{
public:
    explicit CNativeKeyboardTarget(IWindowProc& windowProc) : windowProc(windowProc) {}

    void OnKeyDown(const IKeyEvent& event) override;
    void OnKeyUp(const IKeyEvent& event) override;
    void OnHotKey(const IHotKeyEvent& event) override;
    bool AcceptsKeyEvent(const IKeyEvent& event) override;
    void OnSetFocus(const IEvent& event) override;
    void OnKillFocus(const IEvent& event) override;

    // The decision on DLGC_* bits for a key code (a character is code 0).
    static bool AcceptsKey(Win32::LRESULT dialogCode, int keyCode);

private:
    IWindowProc& windowProc;
};

} // namespace Velmo::GUI
