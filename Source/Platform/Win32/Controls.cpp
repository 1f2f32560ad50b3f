/*
 * Implements the push button, check box and static text controls as window procedures that draw
 * themselves, and registers their classes together with the edit control's. Each procedure first
 * offers a message to a shared handler for font, text, enabling and destruction, then deals with
 * its own. What a control must remember between messages sits in one table keyed by window handle;
 * text, style and id are read from the window itself when needed. Input changes that table and
 * invalidates the window, and the next WM_PAINT draws from it. Mouse, keyboard and BM_CLICK
 * presses all end in ClickButton, which notifies the parent with WM_COMMAND.
 */
#include "Platform/Win32/Controls.h"

#include "Platform/Win32/DialogServices.h"
#include "Platform/Win32/WindowStates.h"

#include <mutex>
#include <unordered_map>

namespace Velmo::Win32
{
namespace
{
constexpr COLORREF kControlFaceColour = RGB(0xF0, 0xF0, 0xF0);
constexpr COLORREF kControlPressedColour = RGB(0xCC, 0xE4, 0xF7);
constexpr COLORREF kControlBorderColour = RGB(0xAD, 0xAD, 0xAD);
constexpr COLORREF kDefaultButtonBorderColour = RGB(0x00, 0x78, 0xD7);
constexpr COLORREF kControlTextColour = RGB(0, 0, 0);
constexpr COLORREF kDisabledTextColour = RGB(0x6D, 0x6D, 0x6D);
constexpr int kCheckBoxSize = 13;

// What one control remembers between messages. Statics use only the font.
struct ControlState
{
    // Borrowed from the sender of WM_SETFONT and not deleted here, so it must outlive its use by
    // the control. Null makes painting fall back to DEFAULT_GUI_FONT.
    HFONT font = nullptr;
    UINT check = BST_UNCHECKED;
    // True from a left button press until its release or the loss of the mouse capture; keyboard
    // presses leave it alone.
    bool pressed = false;
};

TWindowStates<ControlState>& GetControlStates()
{
    // Allocated once and not deleted, so a control message that arrives while static objects are
    // being destroyed still finds a live table.
    static TWindowStates<ControlState>* states = new TWindowStates<ControlState>;
    return *states;
}

// The kind of button without the other style bits. It is read afresh at each use because
// BM_SETSTYLE can change it during the window's life.
DWORD ButtonType(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

void FillControlRect(HDC dc, const RECT& rect, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// Draws the border as four filled strips inside the rectangle, since right and bottom are
// exclusive. With thickness 2 and a right edge of 80, the right strip covers columns 78 and 79.
void FrameControlRect(HDC dc, const RECT& rect, COLORREF colour, int thickness)
{
    FillControlRect(dc, RECT{rect.left, rect.top, rect.right, rect.top + thickness}, colour);
    FillControlRect(dc, RECT{rect.left, rect.bottom - thickness, rect.right, rect.bottom}, colour);
    FillControlRect(dc, RECT{rect.left, rect.top, rect.left + thickness, rect.bottom}, colour);
    FillControlRect(dc, RECT{rect.right - thickness, rect.top, rect.right, rect.bottom}, colour);
}

std::u16string ControlWindowText(HWND hwnd)
{
    // One extra unit leaves room for the terminating NUL; the resize then cuts the string to the
    // units copied. "Open" takes a buffer of 5 and ends with size 4, and an empty text gives an
    // empty string.
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Toggles an automatic check box and tells the parent.
void ClickButton(HWND hwnd)
{
    // The keyboard and BM_CLICK paths do not test this themselves, so this check is what keeps a
    // disabled button from reacting to them.
    if (!IsWindowEnabled(hwnd))
        return;
    if (ButtonType(hwnd) == BS_AUTOCHECKBOX)
    {
        // The toggle comes before the notification, so a parent that sends BM_GETCHECK while
        // handling WM_COMMAND reads the new value.
        GetControlStates().Update(hwnd, [](ControlState& state) {
            state.check = state.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        });
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    const int id = static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID));
    // SendMessageW returns only after the parent has handled the click, and the parent may destroy
    // this button meanwhile. Nothing here or in the callers touches the window afterwards.
    if (HWND parent = GetParent(hwnd))
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
}

// The background brush the parent gives a static or check box (after setting the DC's
// colours), or the button face.
HBRUSH AskBackground(HWND hwnd, HDC dc)
{
    // Defaults go in before the parent is asked, so that whatever colours it sets on the DC win.
    SetTextColor(dc, kControlTextColour);
    SetBkColor(dc, kControlFaceColour);
    HBRUSH brush = nullptr;
    if (HWND parent = GetParent(hwnd))
        brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(hwnd)));
    // Callers must not delete the result: it belongs to the parent or is a shared system brush.
    return brush ? brush : GetSysColorBrush(COLOR_BTNFACE);
}

void PaintButton(HWND hwnd, HDC dc)
{
    // A copy, so the whole drawing works from one snapshot even though painting a check box sends
    // a message to the parent.
    const ControlState state = GetControlStates().Get(hwnd);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    RECT client{};
    GetClientRect(hwnd, &client);
    HGDIOBJ previousFont = SelectObject(dc, state.font ? state.font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    const std::u16string text = ControlWindowText(hwnd);
    const bool pushLike = (static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & BS_PUSHLIKE) != 0;
    if (ButtonType(hwnd) == BS_AUTOCHECKBOX && !pushLike)
    {
        FillRect(dc, &client, AskBackground(hwnd, dc));
        // Centres the box vertically: a client height of 21 gives top 4, so the box spans rows 4
        // to 16. The check mark is a 7 by 7 square inset by 3, and the label starts at x 17.
        const int top = (client.bottom - kCheckBoxSize) / 2;
        const RECT box{0, top, kCheckBoxSize, top + kCheckBoxSize};
        FillControlRect(dc, box, RGB(0xFF, 0xFF, 0xFF));
        FrameControlRect(dc, box, RGB(0x33, 0x33, 0x33), 1);
        if (state.check == BST_CHECKED)
            FillControlRect(dc, RECT{3, top + 3, kCheckBoxSize - 3, top + kCheckBoxSize - 3}, RGB(0x20, 0x20, 0x20));
        RECT label{kCheckBoxSize + 4, 0, client.right, client.bottom};
        // Set after AskBackground, so the disabled grey replaces any text colour the parent chose.
        if (!enabled)
            SetTextColor(dc, kDisabledTextColour);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    else
    {
        // A push-like check box has no mark to show, so it stays drawn as pressed while it is
        // checked.
        const bool down = state.pressed || (pushLike && state.check == BST_CHECKED);
        FillControlRect(dc, client, down ? kControlPressedColour : kControlFaceColour);
        const bool isDefault = ButtonType(hwnd) == BS_DEFPUSHBUTTON;
        FrameControlRect(dc, client, isDefault ? kDefaultButtonBorderColour : kControlBorderColour, isDefault ? 2 : 1);
        SetTextColor(dc, enabled ? kControlTextColour : kDisabledTextColour);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // Takes the control's font out of the DC again, as a font should not be deleted while it is
    // selected.
    SelectObject(dc, previousFont);
}

void PaintStatic(HWND hwnd, HDC dc)
{
    const ControlState state = GetControlStates().Get(hwnd);
    RECT client{};
    GetClientRect(hwnd, &client);
    HGDIOBJ previousFont = SelectObject(dc, state.font ? state.font : GetStockObject(DEFAULT_GUI_FONT));
    FillRect(dc, &client, AskBackground(hwnd, dc));
    SetBkMode(dc, TRANSPARENT);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    UINT format = DT_WORDBREAK | DT_EXPANDTABS;
    // The low two bits are compared as a value, not tested as separate flags; a style that is
    // neither centre nor right is drawn left-aligned.
    if ((style & 0x3) == SS_CENTER)
        format |= DT_CENTER;
    else if ((style & 0x3) == SS_RIGHT)
        format |= DT_RIGHT;
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    const std::u16string text = ControlWindowText(hwnd);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, format);
    SelectObject(dc, previousFont);
}

// Messages both control classes answer alike; true when handled.
bool HandleCommonControlMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message)
    {
    case WM_SETFONT:
        GetControlStates().Update(hwnd, [&](ControlState& state) { state.font = reinterpret_cast<HFONT>(wParam); });
        // The low word of lParam is the sender's request for an immediate redraw.
        if (LOWORD(static_cast<uintptr_t>(lParam)))
            InvalidateRect(hwnd, nullptr, TRUE);
        result = 0;
        return true;
    case WM_GETFONT:
        result = reinterpret_cast<LRESULT>(GetControlStates().Get(hwnd).font);
        return true;
    case WM_SETTEXT:
        // DefWindowProcW stores the text first; the repaint then reads it back through
        // ControlWindowText.
        result = DefWindowProcW(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        result = 0;
        return true;
    case WM_ERASEBKGND:
        result = 1; // painted whole in WM_PAINT
        return true;
    case WM_NCDESTROY:
        // WM_NCDESTROY is the last message a window receives. Keeping the entry would leak it and
        // could pass old state to a new window that reuses the handle.
        GetControlStates().Forget(hwnd);
        result = 0;
        return true;
    default:
        return false;
    }
}

// WM_PAINT: `paint` draws the control over its update region.
LRESULT PaintControl(HWND hwnd, void (*paint)(HWND, HDC))
{
    PAINTSTRUCT area{};
    if (HDC dc = BeginPaint(hwnd, &area))
        paint(hwnd, dc);
    EndPaint(hwnd, &area);
    return 0;
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (HandleCommonControlMessage(hwnd, message, wParam, lParam, result))
        return result;
    switch (message)
    {
    case WM_PAINT:
        return PaintControl(hwnd, PaintButton);
    case WM_GETDLGCODE:
        if (ButtonType(hwnd) == BS_AUTOCHECKBOX)
            return DLGC_BUTTON;
        // Tells a dialog's keyboard handling whether this is the current default button, which it
        // uses when moving the default between buttons.
        return DLGC_BUTTON | (ButtonType(hwnd) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!IsWindowEnabled(hwnd))
            return 0;
        // Capture brings the release here even when the pointer has left the button, so the press
        // can be ended.
        SetCapture(hwnd);
        SetFocus(hwnd);
        GetControlStates().Update(hwnd, [](ControlState& state) { state.pressed = true; });
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONUP:
    {
        // Read before the state is cleared and the capture released, because ReleaseCapture causes
        // WM_CAPTURECHANGED, which clears the flag as well.
        const bool wasPressed = GetControlStates().Get(hwnd).pressed;
        GetControlStates().Update(hwnd, [](ControlState& state) { state.pressed = false; });
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (!wasPressed)
            return 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        RECT client{};
        GetClientRect(hwnd, &client);
        // Under capture the pointer can be left of or above the client area, so the words are
        // sign-extended: 0xFFFB becomes -5, not 65531.
        const POINT point{static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))),
                          static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam)))};
        // A release outside the button cancels the press: it is redrawn as up and no click is
        // sent.
        if (PtInRect(&client, point))
            ClickButton(hwnd);
        return 0;
    }
    case WM_CAPTURECHANGED:
        GetControlStates().Update(hwnd, [](ControlState& state) { state.pressed = false; });
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_KEYDOWN:
        // Return presses a push button that a dialog's keyboard hands it to.
        if (wParam == static_cast<WPARAM>(VK_RETURN) && ButtonType(hwnd) != BS_AUTOCHECKBOX)
            ClickButton(hwnd);
        return 0;
    case WM_KEYUP:
        if (wParam == static_cast<WPARAM>(VK_SPACE))
            ClickButton(hwnd);
        return 0;
    case BM_CLICK:
        ClickButton(hwnd);
        return 0;
    case BM_GETCHECK:
        return static_cast<LRESULT>(GetControlStates().Get(hwnd).check);
    case BM_SETCHECK:
        GetControlStates().Update(hwnd, [&](ControlState& state) {
            // Anything but BST_CHECKED counts as unchecked, so there is no third state. The parent
            // is not notified, so it may set the check from its own WM_COMMAND handler without
            // causing another click.
            state.check = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
        });
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_SETSTYLE:
    {
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
        // Swaps only the type bits. Going from BS_DEFPUSHBUTTON to BS_PUSHBUTTON thins the border
        // from 2 to 1 and leaves flags such as BS_PUSHLIKE as they were.
        SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>((style & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK)));
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (HandleCommonControlMessage(hwnd, message, wParam, lParam, result))
        return result;
    switch (message)
    {
    case WM_PAINT:
        return PaintControl(hwnd, PaintStatic);
    case WM_NCHITTEST:
        // Passes mouse input on to the window beneath in the same thread, so a label does not
        // swallow clicks.
        return HTTRANSPARENT;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

bool RegisterControlClass(LPCWSTR name, WNDPROC procedure)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.lpszClassName = name;
    // A class that is already registered counts as success, which leaves the earlier
    // registration's procedure in force. GetLastError is consulted only after a failure.
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
} // namespace

bool RegisterSystemControlClasses()
{
    // Runs once, on the first call, and later calls return the remembered outcome, including a
    // failure. Registration stops at the first class that fails.
    static const bool registered =
        RegisterControlClass(kButtonClassName, &ButtonProc) && RegisterControlClass(kStaticClassName, &StaticProc) &&
        RegisterControlClass(kEditClassName, &Detail::EditControlProc);
    return registered;
}
} // namespace Velmo::Win32
