#pragma once

// The window both fine-edit dialogs type into: a small captioned pop-up that keeps the typed
// text (UTF-8, bounded) and hands Enter, Escape and the close box to the dialog, which decides
// what applying and dismissing mean. UI thread only; destroying it destroys the window.

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DPoint.h"

#include <cstddef>
#include <string>

namespace Velmo::DataModel::GUIWidgets
{

class CFineEditWindow
{
public:
    // The window class, width and longest text of one kind of dialog.
    struct SKind
    {
        Win32::LPCWSTR className;
        int width;
        size_t maxTextLength;
    };

    explicit CFineEditWindow(const SKind& kind);
    virtual ~CFineEditWindow();
    CFineEditWindow(const CFineEditWindow&) = delete;
    CFineEditWindow& operator=(const CFineEditWindow&) = delete;

    void SetPosition(const Core::C2DPoint& screenPoint);
    void SetTopMost();
    Win32::HWND GetNativeHandle() const { return handle; }
    // The text typed so far (UTF-8).
    const std::string& GetText() const { return text; }
    size_t GetMaxTextLength() const { return kind.maxTextLength; }
    // Whether the text was applied since the dialog was last shown.
    bool WasApplied() const { return applied; }

protected:
    // Makes the window, owned by `parent` (may be null), captioned `title` and holding
    // `initialText`; an existing window is kept as it is.
    bool CreateEditWindow(Win32::HWND parent, const char* title, const char* initialText);
    void SetApplied(bool value) { applied = value; }
    // Enter was pressed.
    virtual void OnApply() = 0;
    // Escape was pressed or the close box clicked.
    virtual void OnDismiss() = 0;

private:
    static Win32::LRESULT WindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                     Win32::LPARAM lParam);
    void OnChar(char16_t character);

    SKind kind;
    Win32::HWND handle = nullptr;
    std::string text;
    bool applied = false;
};

} // namespace Velmo::DataModel::GUIWidgets
