#pragma once

// A small top-level dialog for typing the value of a param control's param. Showing it runs a
// modal loop: Enter applies the typed text (inside one capture) and closes, Escape or the
// close box closes without a change. Whoever plays the user (a test's modal answerer, or the
// unattended policy of a host without one) is asked whenever the loop runs out of messages.
// UI thread only; destroying the dialog closes its window.

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DPoint.h"

#include <string>

namespace Velmo::DataModel::Controls
{
class CParamControl;
}

namespace Velmo::DataModel::GUIWidgets
{

class CGUISysParamFineEditDialog
{
public:
    // The control is borrowed and must outlive the dialog.
    explicit CGUISysParamFineEditDialog(Controls::CParamControl& control);
    ~CGUISysParamFineEditDialog();
    CGUISysParamFineEditDialog(const CGUISysParamFineEditDialog&) = delete;
    CGUISysParamFineEditDialog& operator=(const CGUISysParamFineEditDialog&) = delete;

    // Makes the window, owned by `parent` (may be null), holding the param's current text.
    bool Create(Win32::HWND parent);
    // Showing runs the modal loop until the dialog closes; hiding only hides.
    void Show(bool show);
    void SetPosition(const Core::C2DPoint& screenPoint);
    void SetTopMost();
    Win32::HWND GetNativeHandle() const { return handle; }
    // The text typed so far (UTF-8).
    const std::string& GetText() const { return text; }
    // Whether the last loop ended by applying the text.
    bool WasApplied() const { return applied; }

private:
    static Win32::LRESULT WindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                     Win32::LPARAM lParam);
    void OnChar(char16_t character);
    void Apply();
    void Close();

    Controls::CParamControl& control;
    Win32::HWND handle = nullptr;
    std::string text;
    Win32::HWND previousFocus = nullptr;
    bool running = false;
    bool applied = false;
};

} // namespace Velmo::DataModel::GUIWidgets
