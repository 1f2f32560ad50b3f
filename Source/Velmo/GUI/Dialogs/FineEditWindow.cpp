#include "Velmo/GUI/Dialogs/FineEditWindow.h"

#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Gdi.h"
#include "Velmo/GUI/WindowHelpers.h"

#include <algorithm>
#include <set>

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
// The field's height and the margin around it in the window.
constexpr int kFieldHeight = 22;
constexpr int kFieldMargin = 4;
// Room a window manager's title bar takes beside the title (buttons, padding), and the widest
// window a long title makes. Managers draw titles in a font of their own, often bold and larger
// than the GUI font the title is measured in: the measure is given half again.
constexpr int kTitleChrome = 110;
constexpr int kMaxWidth = 480;
constexpr int TitleRoom(int measured)
{
    return measured + measured / 2 + kTitleChrome;
}

// Registers each kind's window class once.
void RegisterClassOnce(Win32::LPCWSTR name, Win32::WNDPROC proc)
{
    static std::set<std::u16string> registered;
    if (registered.count(name) != 0)
        return;
    Win32::WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = proc;
    windowClass.lpszClassName = name;
    windowClass.hbrBackground = Win32::GetSysColorBrush(Win32::COLOR_BTNFACE);
    if (Win32::RegisterClassExW(&windowClass) != 0)
        registered.insert(name);
}

// The width a caption needs in the GUI font, in pixels.
int TitleWidth(Win32::HWND window)
{
    const int length = Win32::GetWindowTextLengthW(window);
    if (length <= 0)
        return 0;
    std::u16string title(static_cast<size_t>(length) + 1, u'\0');
    title.resize(static_cast<size_t>(std::max(0, Win32::GetWindowTextW(window, title.data(), length + 1))));
    Win32::HDC dc = Win32::GetDC(window);
    if (!dc)
        return 0;
    Win32::HGDIOBJ previous = Win32::SelectObject(dc, Win32::GetStockObject(Win32::DEFAULT_GUI_FONT));
    Win32::SIZE size{};
    Win32::GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.size()), &size);
    Win32::SelectObject(dc, previous);
    Win32::ReleaseDC(window, dc);
    return static_cast<int>(size.cx);
}
} // namespace

CFineEditWindow::CFineEditWindow(const SKind& kind) : kind(kind) {}

CFineEditWindow::~CFineEditWindow()
{
    DestroyEditWindow();
}

bool CFineEditWindow::CreateEditWindow(Win32::HWND parent, const char* title, const char* initialText)
{
    if (handle)
        return true;
    if (!Win32::RegisterSystemControlClasses())
        return false;
    RegisterClassOnce(kind.className, &WindowProc);
    const Win32::DWORD style = Win32::WS_POPUP | Win32::WS_CAPTION | Win32::WS_SYSMENU;
    Win32::RECT frame{0, 0, kind.width, kFieldHeight + 2 * kFieldMargin};
    Win32::AdjustWindowRectEx(&frame, style, Win32::FALSE, 0);
    handle = Win32::CreateWindowExW(0, kind.className, u"", style, 0, 0, frame.right - frame.left,
                                    frame.bottom - frame.top, parent, nullptr, nullptr, nullptr);
    if (!handle)
        return false;
    Win32::SetWindowLongPtrW(handle, Win32::GWLP_USERDATA, reinterpret_cast<Win32::LONG_PTR>(this));
    edit = Win32::CreateWindowExW(0, Win32::kEditClassName, u"", Win32::WS_CHILD | Win32::WS_VISIBLE | Win32::WS_TABSTOP,
                                  0, 0, 0, 0, handle, nullptr, nullptr, nullptr);
    if (!edit)
    {
        DestroyEditWindow();
        return false;
    }
    Win32::SendMessageW(edit, Win32::EM_SETLIMITTEXT, kind.maxTextLength, 0);
    if (title)
        GUI::SetWindowTextUtf8(handle, title);
    // Wide enough for a window manager to show the whole title.
    const int width = std::min(std::max(kind.width, TitleRoom(TitleWidth(handle))), kMaxWidth);
    if (width > kind.width)
        Win32::SetWindowPos(handle, nullptr, 0, 0, frame.right - frame.left + width - kind.width,
                            frame.bottom - frame.top, Win32::SWP_NOMOVE | Win32::SWP_NOZORDER | Win32::SWP_NOACTIVATE);
    PlaceField();
    GUI::SetWindowTextUtf8(edit, initialText ? initialText : "");
    // Typing replaces what was there.
    Win32::SendMessageW(edit, Win32::EM_SETSEL, 0, -1);
    ReadText();
    Win32::SetWindowLongPtrW(edit, Win32::GWLP_USERDATA, reinterpret_cast<Win32::LONG_PTR>(this));
    fieldProc = reinterpret_cast<Win32::WNDPROC>(
        Win32::SetWindowLongPtrW(edit, Win32::GWLP_WNDPROC, reinterpret_cast<Win32::LONG_PTR>(&FieldProc)));
    return true;
}

void CFineEditWindow::FocusField()
{
    if (edit)
        Win32::SetFocus(edit);
}

void CFineEditWindow::DestroyEditWindow()
{
    if (!handle)
        return;
    const Win32::HWND window = handle;
    handle = nullptr;
    edit = nullptr;
    Win32::SetWindowLongPtrW(window, Win32::GWLP_USERDATA, 0);
    Win32::ShowWindow(window, Win32::SW_HIDE);
    Win32::DestroyWindow(window);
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

void CFineEditWindow::ReadText()
{
    if (!edit)
        return;
    GUI::CText value;
    GUI::GetWindowTextUtf8(edit, value);
    text = value.GetCString();
}

void CFineEditWindow::PlaceField()
{
    Win32::RECT client{};
    Win32::GetClientRect(handle, &client);
    const int height = std::min<int>(kFieldHeight, client.bottom - 2 * kFieldMargin);
    Win32::MoveWindow(edit, kFieldMargin, std::max<int>(0, (client.bottom - height) / 2),
                      std::max<int>(0, client.right - 2 * kFieldMargin), std::max(0, height), Win32::TRUE);
}

bool CFineEditWindow::OnKey(Win32::WPARAM key)
{
    if (key == Win32::WPARAM(Win32::VK_RETURN))
    {
        ReadText();
        // May destroy the window: nothing of it is touched afterwards.
        OnApply();
        return true;
    }
    if (key == Win32::WPARAM(Win32::VK_ESCAPE))
    {
        OnDismiss();
        return true;
    }
    return false;
}

Win32::LRESULT CFineEditWindow::FieldProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                          Win32::LPARAM lParam)
{
    auto* window = reinterpret_cast<CFineEditWindow*>(Win32::GetWindowLongPtrW(hwnd, Win32::GWLP_USERDATA));
    const Win32::WNDPROC next = window ? window->fieldProc : nullptr;
    if (window && message == Win32::WM_KEYDOWN && window->OnKey(wParam))
        return 0;
    // Return and Escape type nothing.
    if (message == Win32::WM_CHAR && (wParam == u'\r' || wParam == 0x1B))
        return 0;
    return next ? Win32::CallWindowProcW(next, hwnd, message, wParam, lParam)
                : Win32::DefWindowProcW(hwnd, message, wParam, lParam);
}

Win32::LRESULT CFineEditWindow::WindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                           Win32::LPARAM lParam)
{
    auto* window = reinterpret_cast<CFineEditWindow*>(Win32::GetWindowLongPtrW(hwnd, Win32::GWLP_USERDATA));
    if (window)
        switch (message)
        {
        case Win32::WM_KEYDOWN:
        case Win32::WM_CHAR:
            // Return and Escape (also those the dialog keyboard of a modal loop hands over
            // from the field) are the dialog's; typing that reaches the window goes to the field.
            if (message == Win32::WM_KEYDOWN && window->OnKey(wParam))
                return 0;
            if (window->edit)
                return Win32::SendMessageW(window->edit, message, wParam, lParam);
            return 0;
        case Win32::WM_COMMAND:
            if (Win32::HIWORD(wParam) == Win32::EN_CHANGE)
                window->ReadText();
            return 0;
        case Win32::WM_SETFOCUS:
            // The window passes the keyboard on to its field.
            window->FocusField();
            return 0;
        case Win32::WM_SIZE:
            if (window->edit)
                window->PlaceField();
            return 0;
        case Win32::WM_CLOSE:
            window->OnDismiss();
            return 0;
        default:
            break;
        }
    return Win32::DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace Velmo::DataModel::GUIWidgets
