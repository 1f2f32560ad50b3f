// Look and modal loop of the common dialogs' on-screen forms.
#include "Platform/Win32/ModalForms.h"

#include <algorithm>
#include <iterator>

#include <utf8.h>

#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/ModalMessages.h"

namespace Velmo::Win32::Detail
{
// Paints text, fields and buttons onto a caller's device context, makes the hidden window they
// belong to and pumps its messages. Widths are measured in a short-lived memory context with the
// same stock font that the painting selects. A caller gets a window from CreateFormWindow and
// passes it to RunFormLoop, which shows it, hands keys to a callback and leaves the other messages
// it does not drop to normal dispatch through RunModal.
HFONT GetFormFont()
{
    // A stock object belongs to the system, so callers select it and need not delete it.
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

FormMetrics GetFormMetrics()
{
    FormMetrics metrics;
    const HDC hdc = CreateCompatibleDC(nullptr);
    SelectObject(hdc, GetFormFont());
    TEXTMETRICW text{};
    // When the query fails, the defaults of FormMetrics stand: height 13, and so a row of 13 + 6 =
    // 19.
    if (GetTextMetricsW(hdc, &text) && text.tmHeight > 0)
        metrics.textHeight = text.tmHeight;
    DeleteDC(hdc);
    metrics.rowHeight = metrics.textHeight + 6;
    return metrics;
}

int MeasureFormText(const std::u16string& text)
{
    const HDC hdc = CreateCompatibleDC(nullptr);
    SelectObject(hdc, GetFormFont());
    SIZE size{};
    GetTextExtentPoint32W(hdc, text.c_str(), int(text.size()), &size);
    DeleteDC(hdc);
    return size.cx;
}

void FillFormRect(HDC hdc, const RECT& rect, COLORREF colour)
{
    const HBRUSH brush = CreateSolidBrush(colour);
    FillRect(hdc, &rect, brush);
    DeleteObject(brush);
}

void FrameFormRect(HDC hdc, const RECT& rect, COLORREF colour, int width)
{
    // RECT's right and bottom are exclusive, so each strip stays inside `rect`: with width 2 and a
    // bottom of 20, the lower strip covers rows 18 and 19.
    FillFormRect(hdc, RECT{rect.left, rect.top, rect.right, rect.top + width}, colour);
    FillFormRect(hdc, RECT{rect.left, rect.bottom - width, rect.right, rect.bottom}, colour);
    FillFormRect(hdc, RECT{rect.left, rect.top, rect.left + width, rect.bottom}, colour);
    FillFormRect(hdc, RECT{rect.right - width, rect.top, rect.right, rect.bottom}, colour);
}

void PaintFormText(HDC hdc, int x, int y, const std::u16string& text, COLORREF colour)
{
    // Font, background mode and text colour stay changed in `hdc` afterwards; a caller that needs
    // the old ones wraps the call in SaveDC and RestoreDC, as PaintFormField does.
    SelectObject(hdc, GetFormFont());
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, colour);
    TextOutW(hdc, x, y, text.c_str(), int(text.size()));
}

void PaintFormField(HDC hdc, const RECT& rect, const std::u16string& text, bool focused)
{
    FillFormRect(hdc, rect, RGB(255, 255, 255));
    FrameFormRect(hdc, rect, focused ? kFormFocus : RGB(122, 122, 122), focused ? 2 : 1);
    const FormMetrics metrics = GetFormMetrics();
    const int room = int(rect.right - rect.left) - 10;
    // The end of a long text stays in view, as a field scrolls to its caret.
    std::u16string shown = text;
    int width = MeasureFormText(shown);
    while (!shown.empty() && width > room)
    {
        // Dropping an eighth at a time keeps the number of measurements low for long text: 80
        // units lose 10, then 8. The minimum of 1 keeps the loop moving once fewer than 8 are
        // left.
        shown.erase(0, std::max<size_t>(1, shown.size() / 8));
        width = MeasureFormText(shown);
    }
    const int y = rect.top + (rect.bottom - rect.top - metrics.textHeight) / 2;
    const int saved = SaveDC(hdc);
    IntersectClipRect(hdc, rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2);
    PaintFormText(hdc, rect.left + 5, y, shown, RGB(0, 0, 0));
    if (focused)
        FillFormRect(hdc, RECT{rect.left + 5 + width, y, rect.left + 6 + width, y + metrics.textHeight}, RGB(0, 0, 0));
    RestoreDC(hdc, saved);
}

void PaintFormButton(HDC hdc, const RECT& rect, const std::u16string& text, bool focused, bool isDefault)
{
    FillFormRect(hdc, rect, RGB(225, 225, 225));
    FrameFormRect(hdc, rect, focused || isDefault ? kFormFocus : RGB(173, 173, 173), focused ? 2 : 1);
    const FormMetrics metrics = GetFormMetrics();
    const int width = MeasureFormText(text);
    PaintFormText(hdc, (rect.left + rect.right - width) / 2, rect.top + (rect.bottom - rect.top - metrics.textHeight) / 2,
                  text, RGB(0, 0, 0));
}

namespace
{
bool IsKeyMessage(UINT message)
{
    return message >= WM_KEYDOWN && message <= WM_SYSCHAR;
}

bool IsPointerMessage(UINT message)
{
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSELEAVE ||
           message == WM_MOUSEHOVER;
}
} // namespace

bool TypedCharacter(const MSG& key, MSG& typed)
{
    if (key.message != WM_KEYDOWN)
        return false;
    BYTE keys[256];
    GetKeyboardState(keys);
    WCHAR buffer[4] = {};
    // Zero means the key types nothing and a negative result is a dead key; both leave `typed`
    // untouched. Bits 16 to 23 of lParam hold the scan code.
    if (ToUnicode(UINT(key.wParam), (UINT(key.lParam) >> 16) & 0xFF, keys, buffer, 4, 0) <= 0)
        return false;
    typed = key;
    typed.message = WM_CHAR;
    typed.wParam = buffer[0];
    return true;
}

bool RunFormLoop(HWND form, HWND owner, const std::function<bool()>& running, const std::function<void(const MSG&)>& onKey,
                 const std::function<void()>& focus, const std::function<bool()>& idle)
{
    ModalRun run;
    run.element = form;
    run.owner = owner;
    run.show = [&] {
        if (!IsWindowVisible(form))
        {
            ShowWindow(form, SW_SHOW);
            SetActiveWindow(form);
            SetFocus(form);
        }
        if (focus)
            focus();
    };
    // `running` is called before the window is checked, so it must cope with a window already
    // destroyed.
    run.running = [&] { return running() && IsWindow(form); };
    run.idle = idle;
    run.take = [&](const MSG& msg) {
        if (IsKeyMessage(msg.message))
        {
            onKey(msg);
            MSG typed{};
            // The character follows even if the key itself has just ended the form, because
            // RunModal checks `running` only after this callback returns. Returning true then
            // skips TranslateMessage, which would post the same character a second time.
            if (TypedCharacter(msg, typed))
                onKey(typed);
            return true;
        }
        // Only the form (and windows it made) takes the pointer while it runs.
        return IsPointerMessage(msg.message) && msg.hwnd != form && !IsChild(form, msg.hwnd) &&
               GetWindow(msg.hwnd, GW_OWNER) != form;
    };
    // A form that finished and one that `idle` dismissed both give true, so the caller has to tell
    // them apart from its own state.
    return RunModal(run) != ModalMessage::Quit;
}

HWND CreateFormWindow(LPCWSTR className, const std::u16string& title, HWND owner, int width, int height)
{
    const HWND root = IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
    const HWND form = CreateWindowExW(0, className, title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, width, height,
                                      root, nullptr, nullptr, nullptr);
    if (!form)
        return nullptr;
    RECT frame{}, client{};
    GetWindowRect(form, &frame);
    GetClientRect(form, &client);
    // The window was created with the client size as its outer size, so the frame's share is added
    // now: 400 wide with a client of 384 becomes 416.
    const int outerWidth = width + (frame.right - frame.left) - client.right;
    const int outerHeight = height + (frame.bottom - frame.top) - client.bottom;
    RECT over{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(1 /* SM_CYSCREEN */)};
    if (root)
        GetWindowRect(root, &over);
    // Clamping at 0 keeps the caption reachable when the form is larger than what it is centred
    // over.
    const int x = std::max<int>(0, (over.left + over.right - outerWidth) / 2);
    const int y = std::max<int>(0, (over.top + over.bottom - outerHeight) / 2);
    SetWindowPos(form, nullptr, x, y, outerWidth, outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    return form;
}

std::u16string WidenForm(const std::string& text)
{
    std::string valid;
    // utf8to16 throws on malformed input, so bad sequences are replaced first.
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
    std::u16string wide;
    utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(wide));
    return wide;
}

std::string NarrowForm(const std::u16string& text)
{
    std::string narrow;
    try
    {
        utf8::utf16to8(text.begin(), text.end(), std::back_inserter(narrow));
    }
    catch (const utf8::exception&)
    {
        // A lone surrogate typed or pasted: what came before it stands.
    }
    return narrow;
}
} // namespace Velmo::Win32::Detail
