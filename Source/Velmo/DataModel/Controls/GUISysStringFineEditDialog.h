#pragma once

// A small top-level window for typing a string: Enter writes the typed text to the string
// control (inside one capture) and hides the window, Escape or the close box hide it without a
// change. It is not modal: the widget that opened it goes on receiving input. UI thread only;
// destroying the dialog closes its window.

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DPoint.h"

#include <string>

namespace Velmo::DataModel::Controls
{
class CStringControl;
}

namespace Velmo::DataModel::GUIWidgets
{

class CGUISysStringFineEditDialog
{
public:
    // The control is borrowed and must outlive the dialog.
    explicit CGUISysStringFineEditDialog(Controls::CStringControl& control);
    ~CGUISysStringFineEditDialog();
    CGUISysStringFineEditDialog(const CGUISysStringFineEditDialog&) = delete;
    CGUISysStringFineEditDialog& operator=(const CGUISysStringFineEditDialog&) = delete;

    // Makes the window, owned by `parent` (may be null), holding the string's current text.
    bool Create(Win32::HWND parent);
    void Show(bool show);
    void SetPosition(const Core::C2DPoint& screenPoint);
    void SetTopMost();
    Win32::HWND GetNativeHandle() const { return handle; }
    const std::string& GetText() const { return text; }
    bool WasApplied() const { return applied; }

private:
    static Win32::LRESULT WindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                     Win32::LPARAM lParam);
    void OnChar(char16_t character);
    void Apply();

    Controls::CStringControl& control;
    Win32::HWND handle = nullptr;
    std::string text;
    bool applied = false;
};

} // namespace Velmo::DataModel::GUIWidgets
