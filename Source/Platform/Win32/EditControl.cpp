/*
 * Implements a single-line text edit control behind one window procedure. The text stays with the
 * window and is read back through EditText, while selection, scroll, font and limit sit in a
 * per-window state table. Handlers take a copy of that state, change it and store it again, so a
 * helper that stores its own state must not be followed by storing an older copy. Typing, pasting,
 * cutting and deleting meet in ReplaceSelection, and changes of caret or selection end in Moved,
 * which scrolls, stores and repaints.
 */
#include "Platform/Clipboard/ClipboardStore.h"
#include "Platform/Win32/Controls.h"
#include "Platform/Win32/DialogServices.h"
#include "Platform/Win32/ModalForms.h"
#include "Platform/Win32/WindowStates.h"
#include "Platform/Win32/Gdi.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Velmo::Win32::Detail
{
namespace
{
constexpr COLORREF kEditTextColour = RGB(0, 0, 0);
constexpr COLORREF kEditDisabledTextColour = RGB(0x6D, 0x6D, 0x6D);
constexpr COLORREF kEditSelectionColour = RGB(0x00, 0x78, 0xD7);
constexpr COLORREF kEditSelectedTextColour = RGB(0xFF, 0xFF, 0xFF);
// Where the text starts and ends inside the client area.
constexpr int kEditInset = 2;
// The clipboard's text format (UTF-16 with its terminating NUL).
constexpr unsigned kEditTextFormat = 13;
// Counted in UTF-16 units, as the other lengths and positions here are; EM_SETLIMITTEXT with 0
// returns to it.
constexpr size_t kDefaultEditLimit = 32767;

struct EditState
{
    // Null means the stock GUI font. The control does not delete the font, so it remains its
    // creator's to free.
    HFONT font = nullptr;
    // The selection runs between anchor and caret, in either order, and equal values mean no
    // selection. The anchor stays put while Shift or a drag moves the caret.
    int anchor = 0;
    int caret = 0;
    // How far the text is scrolled to the left, in pixels.
    int scroll = 0;
    // Applies to insertions through ReplaceSelection; text set with WM_SETTEXT is not cut to it.
    size_t limit = kDefaultEditLimit;
    bool selecting = false; // a drag of the left button is selecting
};

TWindowStates<EditState>& GetEditStates()
{
    static TWindowStates<EditState>* states = new TWindowStates<EditState>;
    return *states;
}

bool IsHighSurrogate(char16_t unit)
{
    // A character beyond U+FFFF takes two units: U+1F600 is D83D DE00. A caret between them would
    // split it.
    return unit >= 0xD800 && unit < 0xDC00;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit < 0xE000;
}

// The character boundary before and after a position (a surrogate pair is one character).
int PreviousBoundary(const std::u16string& text, int position)
{
    if (position <= 0)
        return 0;
    // In 'a', D83D, DE00, position 3 steps to 2, which is inside the pair, and so on to 1.
    --position;
    if (position > 0 && IsLowSurrogate(text[size_t(position)]) && IsHighSurrogate(text[size_t(position) - 1]))
        --position;
    return position;
}

int NextBoundary(const std::u16string& text, int position)
{
    const int length = static_cast<int>(text.size());
    if (position >= length)
        return length;
    // The reverse of PreviousBoundary: in 'a', D83D, DE00, position 1 steps to 2 and then on to 3.
    ++position;
    if (position < length && IsLowSurrogate(text[size_t(position)]) && IsHighSurrogate(text[size_t(position) - 1]))
        ++position;
    return position;
}

// A position moved off the middle of a surrogate pair.
int OnBoundary(const std::u16string& text, int position)
{
    // Clamping comes first because a stored position may lie beyond a text that has since become
    // shorter, and the lines below index the text with it.
    position = std::clamp(position, 0, static_cast<int>(text.size()));
    if (position > 0 && position < static_cast<int>(text.size()) && IsLowSurrogate(text[size_t(position)]) &&
        IsHighSurrogate(text[size_t(position) - 1]))
        --position;
    return position;
}

std::u16string EditText(HWND hwnd)
{
    // One extra unit makes room for the terminator; the resize below drops it and keeps just what
    // was copied.
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
    text.resize(static_cast<size_t>(std::max(0, GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size())))));
    return text;
}

// A device context of the edit with its font selected; gives the font back when it goes.
class EditDC
{
public:
    EditDC(HWND window, HFONT font) : window(window), dc(GetDC(window))
    {
        // Without a device context nothing is selected, and the measuring functions then return a
        // width of 0.
        if (dc)
            previous = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    }
    EditDC(const EditDC&) = delete;
    EditDC& operator=(const EditDC&) = delete;
    ~EditDC()
    {
        if (!dc)
            return;
        // The old font goes back before the context is released, so the control's font is not left
        // selected in it.
        SelectObject(dc, previous);
        ReleaseDC(window, dc);
    }
    HDC Get() const { return dc; }

private:
    HWND window;
    HDC dc;
    HGDIOBJ previous = nullptr;
};

int PrefixWidth(HDC dc, const std::u16string& text, int count)
{
    if (!dc || count <= 0)
        return 0;
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), std::min(count, static_cast<int>(text.size())), &size);
    return static_cast<int>(size.cx);
}

int VisibleWidth(HWND hwnd)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    // At least 1, so a field narrower than its two insets still gives the scroll arithmetic a
    // positive width.
    return std::max(1, static_cast<int>(client.right - client.left) - 2 * kEditInset);
}

// Scrolls so that the caret shows: a caret past either side brings a quarter of the field's
// width of text into view beyond it; no space is left after the text's end.
void KeepCaretInView(HWND hwnd, EditState& state, const std::u16string& text)
{
    EditDC dc(hwnd, state.font);
    const int visible = VisibleWidth(hwnd);
    const int caretX = PrefixWidth(dc.Get(), text, state.caret);
    const int textWidth = PrefixWidth(dc.Get(), text, static_cast<int>(text.size()));
    // With 96 pixels visible, no scroll, and the caret at 200 in text 400 wide, scroll becomes 200
    // - 96 + 1 + 24 = 129. If the text ends at 200 too, the clamp below lowers it to 105.
    if (caretX - state.scroll > visible - 1)
        state.scroll = caretX - visible + 1 + visible / 4;
    else if (caretX < state.scroll)
        state.scroll = caretX - visible / 4;
    // The extra pixel leaves room for the caret after the last character.
    state.scroll = std::clamp(state.scroll, 0, std::max(0, textWidth - visible + 1));
}

// The text position nearest to a client x coordinate.
int HitTest(HWND hwnd, const EditState& state, const std::u16string& text, int x)
{
    EditDC dc(hwnd, state.font);
    const int length = static_cast<int>(text.size());
    // Has to use the same origin as the text rectangle in PaintEdit, or clicks would land beside
    // the characters drawn.
    const auto edge = [&](int position) { return kEditInset - state.scroll + PrefixWidth(dc.Get(), text, position); };
    // The first position whose edge reaches x (edges grow with the position), then the nearer
    // of it and the boundary before it.
    int low = 0, high = length;
    while (low < high)
    {
        const int middle = low + (high - low) / 2;
        if (edge(middle) < x)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == 0)
        return 0;
    // The search works on single units and may stop inside a surrogate pair; the position then
    // moves to the pair's end, so that before and after enclose a whole character.
    const int after = OnBoundary(text, low) == low ? low : NextBoundary(text, low);
    const int before = PreviousBoundary(text, after);
    // For edges at 10 and 18, x = 14 is equally far from both and takes the earlier one, while 15
    // takes the later.
    return x - edge(before) <= edge(after) - x ? before : after;
}

void NotifyParent(HWND hwnd, WORD code)
{
    const int id = static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID));
    // Sent synchronously, so the parent may change the control before this returns.
    if (HWND parent = GetParent(hwnd))
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

bool IsReadOnly(HWND hwnd)
{
    return (static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & ES_READONLY) != 0;
}

// Stores a moved caret or selection, scrolls to the caret and repaints.
void Moved(HWND hwnd, EditState& state, const std::u16string& text)
{
    // Runs before the state is stored because it may change the scroll offset.
    KeepCaretInView(hwnd, state, text);
    GetEditStates().Set(hwnd, state);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Replaces the selection with `inserted` (cut to the text limit; control characters left
// out); the caret follows the insertion. True when the text changed.
bool ReplaceSelection(HWND hwnd, std::u16string inserted)
{
    // Reads the stored selection, so a caller that wants another range replaced has to store it
    // first, as Delete and Backspace do.
    EditState state = GetEditStates().Get(hwnd);
    std::u16string text = EditText(hwnd);
    // Keeps the text on one line: pasting "a", CR, LF, "b" inserts "ab". Tabs go too.
    inserted.erase(std::remove_if(inserted.begin(), inserted.end(), [](char16_t unit) { return unit < 0x20 || unit == 0x7F; }),
                   inserted.end());
    const int start = OnBoundary(text, std::min(state.anchor, state.caret));
    const int end = OnBoundary(text, std::max(state.anchor, state.caret));
    const size_t kept = text.size() - size_t(end - start);
    // With a limit of 10 and 9 units of which 2 are selected, 7 are kept and 3 fit, so an
    // insertion of 5 is cut to 3. If the kept text already exceeds the limit nothing is inserted,
    // but the selection is still removed.
    if (kept + inserted.size() > state.limit)
    {
        inserted.resize(state.limit > kept ? state.limit - kept : 0);
        // The cut may have fallen inside a surrogate pair; its orphaned first half is dropped.
        if (!inserted.empty() && IsHighSurrogate(inserted.back()))
            inserted.pop_back();
    }
    if (start == end && inserted.empty())
        return false;
    text.replace(size_t(start), size_t(end - start), inserted);
    // Set underneath the class's own WM_SETTEXT, which would move the caret to the end.
    DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    state.anchor = state.caret = start + static_cast<int>(inserted.size());
    Moved(hwnd, state, text);
    // Sent last, so a parent that reads the text or the selection in reply sees the new values.
    NotifyParent(hwnd, EN_CHANGE);
    return true;
}

void CopySelection(HWND hwnd)
{
    const EditState state = GetEditStates().Get(hwnd);
    const std::u16string text = EditText(hwnd);
    const int start = std::clamp(std::min(state.anchor, state.caret), 0, static_cast<int>(text.size()));
    const int end = std::clamp(std::max(state.anchor, state.caret), 0, static_cast<int>(text.size()));
    if (start >= end)
        return;
    std::u16string selected = text.substr(size_t(start), size_t(end - start));
    // The clipboard format includes the terminator, so it counts towards the size stored below.
    selected.push_back(u'\0');
    namespace Store = Platform::Clipboard;
    if (!Store::Open())
        return;
    if (Store::Empty())
        Store::SetData(kEditTextFormat, selected.data(), selected.size() * sizeof(char16_t));
    Store::Close();
}

void PasteClipboard(HWND hwnd)
{
    namespace Store = Platform::Clipboard;
    if (!Store::Open())
        return;
    const Store::Block block = Store::GetData(kEditTextFormat);
    // Closed before the text is inserted, because the insertion notifies the parent, which may
    // want the clipboard itself.
    Store::Close();
    if (!block || block->size() < sizeof(char16_t))
        return;
    // An odd trailing byte is ignored: 7 bytes give 3 units. The string's own terminator then
    // bounds the length search below when the data holds none.
    std::u16string text(block->size() / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), block->data(), text.size() * sizeof(char16_t));
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    ReplaceSelection(hwnd, text);
}

// Keys that move the caret or edit; false for keys the edit leaves alone.
bool OnKeyDown(HWND hwnd, int key)
{
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    EditState state = GetEditStates().Get(hwnd);
    const std::u16string text = EditText(hwnd);
    const int length = static_cast<int>(text.size());
    // Both ends are brought onto character boundaries within the present text before a key acts on
    // them.
    state.caret = OnBoundary(text, state.caret);
    state.anchor = OnBoundary(text, state.anchor);
    const bool selection = state.caret != state.anchor;
    switch (key)
    {
    case VK_LEFT:
        // Without Shift, an arrow key collapses a selection to its end on that side instead of
        // moving on: for 2 to 5, Left gives 2 and Right gives 5.
        state.caret = !shift && selection ? std::min(state.anchor, state.caret) : PreviousBoundary(text, state.caret);
        break;
    case VK_RIGHT:
        state.caret = !shift && selection ? std::max(state.anchor, state.caret) : NextBoundary(text, state.caret);
        break;
    case VK_HOME: state.caret = 0; break;
    case VK_END: state.caret = length; break;
    case VK_DELETE:
        if (IsReadOnly(hwnd))
            return true;
        // Shift+Delete cuts a selection; without one it deletes the next character, as plain
        // Delete does.
        if (shift && selection)
        {
            CopySelection(hwnd);
            ReplaceSelection(hwnd, {});
            return true;
        }
        if (!selection)
        {
            // Deleting one character is done by selecting it first. The selection has to be
            // stored, since ReplaceSelection works from the stored state. At the end of the text
            // it stays empty and nothing changes.
            state.anchor = NextBoundary(text, state.caret);
            GetEditStates().Set(hwnd, state);
        }
        ReplaceSelection(hwnd, {});
        return true;
    case VK_INSERT:
        if (control)
            CopySelection(hwnd);
        else if (shift && !IsReadOnly(hwnd))
            PasteClipboard(hwnd);
        return control || shift;
    default:
        if (!control || shift)
            return false;
        if (key == 'A')
        {
            state.anchor = 0;
            state.caret = length;
            Moved(hwnd, state, text);
        }
        else if (key == 'C')
            CopySelection(hwnd);
        else if (key == 'X' && !IsReadOnly(hwnd))
        {
            CopySelection(hwnd);
            ReplaceSelection(hwnd, {});
        }
        else if (key == 'V' && !IsReadOnly(hwnd))
            PasteClipboard(hwnd);
        else
            return false;
        return true;
    }
    // Reached just by the four movement keys; the other cases have returned. Without Shift the
    // selection collapses onto the new caret.
    if (!shift)
        state.anchor = state.caret;
    Moved(hwnd, state, text);
    return true;
}

void OnChar(HWND hwnd, char16_t unit)
{
    if (IsReadOnly(hwnd))
        return;
    if (unit == 0x08)
    {
        EditState state = GetEditStates().Get(hwnd);
        if (state.caret == state.anchor)
        {
            const std::u16string text = EditText(hwnd);
            state.caret = OnBoundary(text, state.caret);
            // Selects the whole character before the caret, a surrogate pair included. At the
            // start of the text the range is empty and ReplaceSelection does nothing.
            state.anchor = PreviousBoundary(text, state.caret);
            GetEditStates().Set(hwnd, state);
        }
        ReplaceSelection(hwnd, {});
    }
    // Other control characters (Return, Escape, Tab, Ctrl+letter) type nothing.
    else if (unit >= 0x20 && unit != 0x7F)
        ReplaceSelection(hwnd, std::u16string(1, unit));
}

void PaintEdit(HWND hwnd, HDC dc)
{
    const EditState state = GetEditStates().Get(hwnd);
    RECT client{};
    GetClientRect(hwnd, &client);
    HGDIOBJ previousFont = SelectObject(dc, state.font ? static_cast<HGDIOBJ>(state.font) : GetStockObject(DEFAULT_GUI_FONT));
    // Colours are set before WM_CTLCOLOREDIT is sent, so the parent can replace them on the device
    // context.
    SetTextColor(dc, IsWindowEnabled(hwnd) ? kEditTextColour : kEditDisabledTextColour);
    SetBkColor(dc, RGB(0xFF, 0xFF, 0xFF));
    HBRUSH brush = nullptr;
    if (HWND parent = GetParent(hwnd))
        brush = reinterpret_cast<HBRUSH>(
            SendMessageW(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    // A brush from the parent is used but not deleted here; just the white fallback brush is owned
    // and freed.
    if (brush)
        FillRect(dc, &client, brush);
    else
    {
        HBRUSH white = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
        FillRect(dc, &client, white);
        DeleteObject(white);
    }
    SetBkMode(dc, TRANSPARENT);
    const std::u16string text = EditText(hwnd);
    // Saved after the font is selected, so RestoreDC undoes the clipping and colours while the
    // font is given back separately at the end.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, client.left + 1, client.top, client.right - 1, client.bottom);
    // The left edge moves out of the client area by the scroll offset, and the clip rectangle
    // hides the part that has run out.
    RECT area{client.left + kEditInset - state.scroll, client.top, client.right - kEditInset, client.bottom};
    constexpr UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
    if (GetFocus() == hwnd)
    {
        const int length = static_cast<int>(text.size());
        const int start = std::clamp(std::min(state.anchor, state.caret), 0, length);
        const int end = std::clamp(std::max(state.anchor, state.caret), 0, length);
        const int top = client.top + 2, bottom = std::max(top, static_cast<int>(client.bottom) - 2);
        const auto x = [&](int position) { return area.left + PrefixWidth(dc, text, position); };
        if (end > start)
        {
            const RECT selected{x(start), top, x(end), bottom};
            HBRUSH highlight = CreateSolidBrush(kEditSelectionColour);
            FillRect(dc, &selected, highlight);
            DeleteObject(highlight);
            // The whole text is drawn again from the same origin but clipped to the highlight, so
            // the selected letters keep their exact places and change just their colour.
            IntersectClipRect(dc, selected.left, selected.top, selected.right, selected.bottom);
            const COLORREF textColour = SetTextColor(dc, kEditSelectedTextColour);
            DrawTextW(dc, text.c_str(), length, &area, format);
            SetTextColor(dc, textColour);
        }
        else
        {
            // Drawn one pixel wide in the current text colour, so it follows the disabled colour
            // or one chosen by the parent. It appears only with the focus and without a selection.
            const RECT caret{x(state.caret), top, x(state.caret) + 1, bottom};
            HBRUSH ink = CreateSolidBrush(GetTextColor(dc));
            FillRect(dc, &caret, ink);
            DeleteObject(ink);
        }
    }
    RestoreDC(dc, saved);
    SelectObject(dc, previousFont);
}

// Sets the selection from a message's anchor and caret: (0, -1) selects all, an anchor of -1
// keeps only the caret, other values are clamped to the text.
void SetSelection(HWND hwnd, int anchor, int caret)
{
    EditState state = GetEditStates().Get(hwnd);
    const std::u16string text = EditText(hwnd);
    const int length = static_cast<int>(text.size());
    // Tested ahead of the general case, where a negative value means the end of the text: for a
    // length of 5, (2, -1) selects 2 to 5.
    if (anchor == 0 && caret == -1)
    {
        state.anchor = 0;
        state.caret = length;
    }
    else if (anchor == -1)
        state.anchor = state.caret;
    else
    {
        state.anchor = OnBoundary(text, anchor < 0 ? length : anchor);
        state.caret = OnBoundary(text, caret < 0 ? length : caret);
    }
    Moved(hwnd, state, text);
}

// Clicks place the caret (with Shift they extend the selection, a double click selects all)
// and a drag with the button held selects.
LRESULT EditMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    {
        if (!IsWindowEnabled(hwnd))
            return 0;
        // Done before the state is read, because the focus messages reach the parent, which may
        // alter the selection or the text.
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        EditState state = GetEditStates().Get(hwnd);
        const std::u16string text = EditText(hwnd);
        if (message == WM_LBUTTONDBLCLK)
        {
            state.anchor = 0;
            state.caret = static_cast<int>(text.size());
        }
        else
        {
            // The cast to short keeps the sign: during a drag left of the window, 0xFFF6 must read
            // as -10, not 65526.
            state.caret = HitTest(hwnd, state, text, static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam))));
            if ((wParam & MK_SHIFT) == 0)
                state.anchor = state.caret;
            state.selecting = true;
            // Keeps mouse moves coming when the pointer leaves the control, so a drag past either
            // side goes on selecting and scrolling.
            SetCapture(hwnd);
        }
        Moved(hwnd, state, text);
        return 0;
    }
    case WM_MOUSEMOVE:
    {
        EditState state = GetEditStates().Get(hwnd);
        if (!state.selecting || (wParam & MK_LBUTTON) == 0)
            return 0;
        const std::u16string text = EditText(hwnd);
        const int position = HitTest(hwnd, state, text, static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam))));
        if (position != state.caret)
        {
            state.caret = position;
            Moved(hwnd, state, text);
        }
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    {
        EditState state = GetEditStates().Get(hwnd);
        if (!state.selecting)
            return 0;
        state.selecting = false;
        // Stored before the capture is released, since the release brings WM_CAPTURECHANGED back
        // here; that call then finds no drag and returns.
        GetEditStates().Set(hwnd, state);
        if (message == WM_LBUTTONUP && GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    }
    default: return 0;
    }
}
} // namespace

LRESULT EditControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_SETFONT:
    {
        EditState state = GetEditStates().Get(hwnd);
        state.font = reinterpret_cast<HFONT>(wParam);
        // The new font changes the text widths, so the scroll offset is worked out again.
        Moved(hwnd, state, EditText(hwnd));
        return 0;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(GetEditStates().Get(hwnd).font);
    // Asks for characters and arrow keys but claims no push-button flag, so Enter in a dialog goes
    // on to the default button.
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: return EditMouse(hwnd, message, wParam, lParam);
    case WM_SETFOCUS:
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyParent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyParent(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_KEYDOWN:
        if (IsWindowEnabled(hwnd))
            OnKeyDown(hwnd, static_cast<int>(wParam));
        return 0;
    case WM_CHAR:
        if (IsWindowEnabled(hwnd))
            OnChar(hwnd, static_cast<char16_t>(wParam));
        return 0;
    case WM_SETTEXT:
    {
        const std::u16string before = EditText(hwnd);
        const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
        const std::u16string text = EditText(hwnd);
        // Setting the same text again keeps the caret, selection and scroll; a different text puts
        // the caret at its end. The parent gets no EN_CHANGE from here.
        if (text != before)
        {
            EditState state = GetEditStates().Get(hwnd);
            state.anchor = state.caret = static_cast<int>(text.size());
            Moved(hwnd, state, text);
        }
        return result;
    }
    case EM_GETSEL:
    {
        const EditState state = GetEditStates().Get(hwnd);
        const auto start = static_cast<DWORD>(std::min(state.anchor, state.caret));
        const auto end = static_cast<DWORD>(std::max(state.anchor, state.caret));
        if (auto* out = reinterpret_cast<DWORD*>(wParam))
            *out = start;
        if (auto* out = reinterpret_cast<DWORD*>(lParam))
            *out = end;
        // Each half holds 16 bits, so larger positions are capped: 70000 is returned as 65535. The
        // optional pointers receive the full values.
        return MAKELPARAM(static_cast<int>(std::min<DWORD>(start, 0xFFFF)), static_cast<int>(std::min<DWORD>(end, 0xFFFF)));
    }
    case EM_SETSEL:
        SetSelection(hwnd, static_cast<int>(static_cast<INT_PTR>(wParam)), static_cast<int>(lParam));
        return 0;
    case EM_GETCARETINDEX: return GetEditStates().Get(hwnd).caret;
    case EM_SETCARETINDEX:
        SetSelection(hwnd, static_cast<int>(wParam), static_cast<int>(wParam));
        return 0;
    case EM_REPLACESEL:
        // A null string is ignored. Read-only mode is not checked, so a program can still replace
        // text the user cannot.
        if (const auto* inserted = reinterpret_cast<const char16_t*>(lParam))
            ReplaceSelection(hwnd, inserted);
        return 0;
    case EM_SETLIMITTEXT:
    {
        EditState state = GetEditStates().Get(hwnd);
        // Text already longer than the new limit is kept; the limit affects later insertions.
        state.limit = wParam == 0 ? kDefaultEditLimit : static_cast<size_t>(wParam);
        GetEditStates().Set(hwnd, state);
        return 0;
    }
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(GetEditStates().Get(hwnd).limit);
    case WM_COPY: CopySelection(hwnd); return 0;
    case WM_CUT:
    case WM_CLEAR:
        if (IsReadOnly(hwnd))
            return 0;
        // The copy has to come before the removal, which also clears the selection.
        if (message == WM_CUT)
            CopySelection(hwnd);
        ReplaceSelection(hwnd, {});
        return 0;
    case WM_PASTE:
        if (!IsReadOnly(hwnd))
            PasteClipboard(hwnd);
        return 0;
    case WM_SIZE:
    {
        EditState state = GetEditStates().Get(hwnd);
        // A wider or narrower field changes how much text fits, so the caret is brought back into
        // view.
        Moved(hwnd, state, EditText(hwnd));
        return 0;
    }
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1; // painted whole in WM_PAINT
    case WM_NCDESTROY:
        GetEditStates().Forget(hwnd);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_PAINT:
    {
        PAINTSTRUCT area{};
        if (HDC dc = BeginPaint(hwnd, &area))
            PaintEdit(hwnd, dc);
        EndPaint(hwnd, &area);
        return 0;
    }
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}
} // namespace Velmo::Win32::Detail
