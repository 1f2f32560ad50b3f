#pragma once

// The window both fine-edit dialogs type into: a small captioned pop-up holding one edit field
// of the window layer (caret, selection, scrolling), which opens with the whole text selected
// so that typing replaces it. Return, Escape and the close box go to the dialog, which decides
// what applying and dismissing mean; a dialog that is done destroys the window. UI thread only;
// destroying the object destroys the window.

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DPoint.h"

#include <cstddef>
#include <string>

namespace Velmo::DataModel::GUIWidgets
{

class CFineEditWindow
{
public:
    // The window class, least width and longest text of one kind of dialog.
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
    // The window, null before it is made and after the dialog is done.
    Win32::HWND GetNativeHandle() const { return handle; }
    // Its edit field.
    Win32::HWND GetEditHandle() const { return edit; }
    // The text in the field (UTF-8); kept after the window is gone.
    const std::string& GetText() const { return text; }
    // Whether the text was applied since the dialog was last shown.
    bool WasApplied() const { return applied; }

protected:
    // Makes the window, owned by `parent` (may be null), captioned `title` (and wide enough to
    // show it) and holding `initialText`, all of it selected; an existing window is kept.
    bool CreateEditWindow(Win32::HWND parent, const char* title, const char* initialText);
    // Gives the field the keyboard.
    void FocusField();
    // Hides and destroys the window.
    void DestroyEditWindow();
    void SetApplied(bool value) { applied = value; }
    // Return was pressed.
    virtual void OnApply() = 0;
    // Escape was pressed or the close box clicked.
    virtual void OnDismiss() = 0;

private:
    static Win32::LRESULT WindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                     Win32::LPARAM lParam);
    static Win32::LRESULT FieldProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                    Win32::LPARAM lParam);
    // Return and Escape, from the field or from the window; true when used.
    bool OnKey(Win32::WPARAM key);
    void ReadText();
    void PlaceField();

    SKind kind;
    Win32::HWND handle = nullptr;
    Win32::HWND edit = nullptr;
    Win32::WNDPROC fieldProc = nullptr;
    std::string text;
    bool applied = false;
};

} // namespace Velmo::DataModel::GUIWidgets
