/*
 * Runs a pop-up window whose keyboard messages edit a UTF-8 string held in the object. Window
 * messages reach the static WindowProc, which finds the object through the pointer stored in the
 * window's user data. Characters go on to OnChar, while Enter, Escape and the close box go to the
 * virtual OnApply and OnDismiss. That pointer is set after creation and cleared before
 * destruction, so messages outside that span get default handling.
 */
#include "Velmo/DataModel/Controls/FineEditWindow.h"

#include "Velmo/DataModel/Controls/FineEditTyping.h"
#include "Velmo/GUI/WindowHelpers.h"

#include <set>

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
constexpr int kHeight = 48;

// Registers each kind's window class once.
void RegisterClassOnce(Win32::LPCWSTR name, Win32::WNDPROC proc)
{
    // A name is recorded only after a successful registration, so a failed one is tried again with
    // the next window.
    static std::set<std::u16string> registered;
    if (registered.count(name) != 0)
        return;
    Win32::WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = proc;
    windowClass.lpszClassName = name;
    if (Win32::RegisterClassExW(&windowClass) != 0)
        registered.insert(name);
}
} // namespace

CFineEditWindow::CFineEditWindow(const SKind& kind) : kind(kind) {}

CFineEditWindow::~CFineEditWindow()
{
    if (handle)
    {
        // DestroyWindow sends messages synchronously. With the pointer cleared first they cannot
        // reach OnApply or OnDismiss, whose overrides are already gone while this base destructor
        // runs.
        Win32::SetWindowLongPtrW(handle, Win32::GWLP_USERDATA, 0);
        Win32::DestroyWindow(handle);
    }
}

bool CFineEditWindow::CreateEditWindow(Win32::HWND parent, const char* title, const char* initialText)
{
    if (handle)
        return true;
    RegisterClassOnce(kind.className, &WindowProc);
    handle = Win32::CreateWindowExW(0, kind.className, u"", Win32::WS_POPUP | Win32::WS_CAPTION, 0, 0, kind.width,
                                    kHeight, parent, nullptr, nullptr, this);
    if (!handle)
        return false;
    Win32::SetWindowLongPtrW(handle, Win32::GWLP_USERDATA, reinterpret_cast<Win32::LONG_PTR>(this));
    if (title)
        GUI::SetWindowTextUtf8(handle, title);
    text = initialText ? initialText : "";
    return true;
}

void CFineEditWindow::SetPosition(const Core::C2DPoint& point)
{
    if (handle)
        Win32::SetWindowPos(handle, nullptr, point.x, point.y, 0, 0,
                            Win32::SWP_NOSIZE | Win32::SWP_NOZORDER | Win32::SWP_NOACTIVATE);
}

void CFineEditWindow::SetTopMost()
{
    if (handle)
        Win32::SetWindowPos(handle, Win32::HWND_TOPMOST, 0, 0, 0, 0, Win32::SWP_NOSIZE | Win32::SWP_NOMOVE);
}

void CFineEditWindow::OnChar(char16_t character)
{
    // The limit counts UTF-8 bytes, not characters, and is tested before appending: at 4095 of
    // 4096 bytes a three-byte character still goes in, giving 4098. Backspace is handled first, so
    // it works on full text as well.
    if (character == u'\b')
        EraseLastUtf8(text);
    else if (character >= 0x20 && character != 0x7F && text.size() < kind.maxTextLength)
        AppendTypedUtf8(text, character);
}

Win32::LRESULT CFineEditWindow::WindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                           Win32::LPARAM lParam)
{
    auto* window = reinterpret_cast<CFineEditWindow*>(Win32::GetWindowLongPtrW(hwnd, Win32::GWLP_USERDATA));
    if (window)
        switch (message)
        {
        case Win32::WM_CHAR:
            // Translated key messages deliver Enter and Escape as characters too; they act on
            // WM_KEYDOWN and add no text here.
            if (wParam != u'\r' && wParam != 0x1B)
                window->OnChar(static_cast<char16_t>(wParam));
            return 0;
        case Win32::WM_KEYDOWN:
            if (wParam == Win32::VK_RETURN)
                window->OnApply();
            else if (wParam == Win32::VK_ESCAPE)
                window->OnDismiss();
            return 0;
        // Default handling would destroy the window. Returning 0 leaves that choice to OnDismiss
        // and keeps the handle valid unless OnDismiss itself destroys it.
        case Win32::WM_CLOSE:
            window->OnDismiss();
            return 0;
        default:
            break;
        }
    return Win32::DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace Velmo::DataModel::GUIWidgets
