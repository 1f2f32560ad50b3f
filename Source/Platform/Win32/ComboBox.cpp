/*
 * Implements a drop-down list combo box with one window procedure for the closed box and one for
 * the pop-up list, both drawing from a single ComboState that hangs on the box's window. The box
 * keeps the focus and captures the mouse while the list is open, so its procedure gets the input
 * and hands it to helpers that change the state, repaint and then tell the parent. Notifications
 * are sent synchronously and the parent may destroy the control inside one, so code that goes on
 * afterwards must check the window and fetch the state again.
 */
#include "Platform/Win32/ComboBox.h"

#include "Platform/Win32/ComboBoxTesting.h"
#include "Platform/Win32/WindowPresenter.h"

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

namespace Velmo::Win32
{
namespace
{
// The control's state hangs on its window under this property, from WM_NCCREATE to WM_NCDESTROY.
constexpr LPCSTR kComboStateProperty = "Velmo::Win32::ComboBoxState";
constexpr int kVkEnd = 0x23;
constexpr int kVkHome = 0x24;
// The function key codes are consecutive, so F4 lies three after F1.
constexpr int kVkF4 = VK_F1 + 3;
// Width of the drop arrow button at the right of the closed box.
constexpr int kArrowButtonWidth = 17;
constexpr int kTextIndent = 4;
// Rows the open list shows at most; it scrolls to keep the current item in view.
constexpr int kMaxVisibleRows = 8;
// Must be registered by EnsureComboBoxClass before ShowListWindow can create a list.
constexpr LPCWSTR kListClassName = u"ComboLBox";
// Typing after this pause starts a new search for an item.
constexpr DWORD kComboTypeAheadPause = 1000;

// The text is the control's own copy; the data belongs to the application and is only stored and
// handed back.
struct ComboItem
{
    std::u16string text;
    LPARAM data = 0;
};

// Allocated in WM_NCCREATE and deleted in WM_NCDESTROY. A reference to it does not outlive the
// window, so after a notification it has to be fetched again through StateOf.
struct ComboState
{
    std::vector<ComboItem> items;
    // Index into items, or -1 for none. Inserting and deleting shift it so that it keeps naming
    // the same item.
    int selection = -1;
    // Set before the list window exists and cleared before that window goes, so it can be true
    // while popup is still null, as during CBN_DROPDOWN.
    bool dropped = false;
    // Borrowed from whoever sent WM_SETFONT and not deleted here; null selects the default GUI
    // font.
    HFONT font = nullptr;
    // The open list: its window, the item under the mouse or keys, the first row shown.
    HWND popup = nullptr;
    // The highlighted row's item, kept apart from selection because moving the mouse changes the
    // highlight without choosing anything.
    int hot = -1;
    int topIndex = 0;
    // Between 1 and kMaxVisibleRows, fixed each time the list is shown.
    int visibleRows = 1;
    int itemHeight = 16;
    // The open list holds the display's input (a presenter shows it), so a press outside the
    // program's windows closes it too.
    bool grabbed = false;
    // Letters typed in a row find an item by its start.
    std::u16string typed;
    // Tick count of the last letter typed, which decides whether the next one extends the search
    // or starts a new one.
    DWORD typedTick = 0;
};

// Gives null once WM_NCDESTROY has removed the property, which is how callers notice that the
// control is gone.
ComboState* StateOf(HWND hwnd)
{
    return static_cast<ComboState*>(GetPropA(hwnd, kComboStateProperty));
}

// Copies the caller's text, so its buffer need not outlive the message; a null pointer gives an
// empty string.
std::u16string TextOf(LPARAM lParam)
{
    const auto* text = reinterpret_cast<const WCHAR*>(lParam);
    return text ? std::u16string(text) : std::u16string();
}

// The signed test refuses -1 passed as a WPARAM, which would otherwise be a huge unsigned number.
bool IsValidIndex(const ComboState& state, WPARAM index)
{
    return static_cast<intptr_t>(index) >= 0 && static_cast<size_t>(index) < state.items.size();
}

// Compares one UTF-16 unit at a time, so case is folded only for characters that fit in a single
// unit.
bool EqualNoCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

// Sends a notification to the parent; false when the control died meanwhile.
bool NotifyParent(HWND hwnd, WORD code)
{
    const HWND parent = GetParent(hwnd);
    if (parent)
    {
        const int id = static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID));
        // SendMessageW returns only after the parent has handled the code, and in that time the
        // parent may change the list, close it or destroy the control.
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
    }
    return IsWindow(hwnd) && StateOf(hwnd);
}

HFONT FontOf(const ComboState& state)
{
    return state.font ? state.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Font height plus one pixel above and below, so a font 14 pixels high gives rows of 16. The
// minimum of 8 also keeps the division in ListItemAt away from zero.
int MeasureItemHeight(const ComboState& state)
{
    const HDC hdc = CreateCompatibleDC(nullptr);
    SelectObject(hdc, FontOf(state));
    TEXTMETRICW metrics{};
    GetTextMetricsW(hdc, &metrics);
    DeleteDC(hdc);
    return std::max(8, static_cast<int>(metrics.tmHeight) + 2);
}

// Scrolls by the least amount that shows the highlighted item. With topIndex 0 and 8 visible rows,
// item 10 moves topIndex to 10 - 8 + 1 = 3, so rows 3 to 10 are shown and the item is the last of
// them.
void KeepHotItemInView(ComboState& state)
{
    if (state.hot < 0)
        return;
    if (state.hot < state.topIndex)
        state.topIndex = state.hot;
    else if (state.hot >= state.topIndex + state.visibleRows)
        state.topIndex = state.hot - state.visibleRows + 1;
}

// The list window below the box (above it when the screen ends first), shown without
// taking the activation; the box keeps the focus and takes the mouse while it is open.
void ShowListWindow(HWND hwnd, ComboState& state)
{
    RECT box{};
    GetWindowRect(hwnd, &box);
    state.itemHeight = MeasureItemHeight(state);
    // An empty list still gets one blank row, so the window has a height.
    state.visibleRows = std::clamp(static_cast<int>(state.items.size()), 1, kMaxVisibleRows);
    state.hot = state.selection;
    state.topIndex = 0;
    KeepHotItemInView(state);
    // The two extra pixels make room for the border's top and bottom lines.
    const int height = state.visibleRows * state.itemHeight + 2;
    int y = box.bottom;
    // The list flips above the box only if it fits there. On a screen 1080 high, a box from 1000
    // to 1024 with a list 130 high would end at 1154, so the list starts at 870 instead.
    if (y + height > GetSystemMetrics(SM_CYSCREEN) && box.top - height >= 0)
        y = box.top - height;
    // The top-level window becomes the owner, which keeps the list above it. The box's handle goes
    // along as the creation parameter, where ComboListWindowProc picks it up.
    state.popup = CreateWindowExW(WS_EX_TOOLWINDOW, kListClassName, u"", WS_POPUP | WS_BORDER, box.left, y,
                                  box.right - box.left, height, GetAncestor(hwnd, GA_ROOT), nullptr, nullptr, hwnd);
    if (!state.popup)
        return;
    // Showing without activation matters: if the box lost the focus here, its WM_KILLFOCUS
    // handling would close the list at once.
    SetWindowPos(state.popup, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // From here on mouse messages reach the box in its own client coordinates, even over the list;
    // ListItemAt and IsOverWindow convert them.
    SetCapture(hwnd);
    state.grabbed = Detail::PresentGrabInput(state.popup);
}

// Undoes ShowListWindow and also copes with a list that has no window yet. Callers clear dropped
// first, because releasing the capture sends WM_CAPTURECHANGED back to the box, which would
// otherwise start a second close.
void HideListWindow(HWND hwnd, ComboState& state)
{
    const HWND popup = state.popup;
    state.popup = nullptr;
    state.hot = -1;
    if (state.grabbed)
        Detail::PresentReleaseGrab();
    state.grabbed = false;
    // Another window may already have taken the capture, which is one of the reasons for closing,
    // and it must keep it.
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (popup)
        DestroyWindow(popup);
}

void OpenList(HWND hwnd, ComboState& state)
{
    if (state.dropped)
        return;
    // Set before the parent is told, so CB_GETDROPPEDSTATE already answers true inside
    // CBN_DROPDOWN and a nested request to open does nothing.
    state.dropped = true;
    InvalidateRect(hwnd, nullptr, TRUE);
    // The parent may fill the list before it shows, as on Windows.
    if (!NotifyParent(hwnd, CBN_DROPDOWN))
        return;
    // The parent may have closed the list while handling CBN_DROPDOWN, or closed and reopened it.
    // The list is shown only if it is still wanted and has no window yet.
    ComboState* current = StateOf(hwnd);
    if (current->dropped && !current->popup)
        ShowListWindow(hwnd, *current);
}

// The accept flag only picks which notification goes out; the selection is not touched here. A
// list that is not open sends nothing, so callers need not test first.
void CloseList(HWND hwnd, ComboState& state, bool accept)
{
    if (!state.dropped)
        return;
    state.dropped = false;
    HideListWindow(hwnd, state);
    InvalidateRect(hwnd, nullptr, TRUE);
    // CBN_CLOSEUP follows only if the control survived the first notification.
    if (NotifyParent(hwnd, accept ? CBN_SELENDOK : CBN_SELENDCANCEL))
        NotifyParent(hwnd, CBN_CLOSEUP);
}

// Makes an item current as the user does; false when the control died while notifying.
bool ChooseSelection(HWND hwnd, ComboState& state, int index)
{
    // Choosing the current item again sends no CBN_SELCHANGE but still counts as success, so a
    // click on it goes on to close the list.
    if (index == state.selection)
        return true;
    state.selection = index;
    InvalidateRect(hwnd, nullptr, TRUE);
    // With the list open, the highlight follows the selection and is scrolled into view.
    if (state.popup)
    {
        state.hot = index;
        KeepHotItemInView(state);
        InvalidateRect(state.popup, nullptr, TRUE);
    }
    return NotifyParent(hwnd, CBN_SELCHANGE);
}

// Moves the selection for a navigation key, with the list open or closed, and stops at both ends
// instead of wrapping. With nothing selected, an arrow key picks the first item. On a list of 5,
// Down at index 4 stays at 4, and ChooseSelection then notifies nobody.
void StepSelection(HWND hwnd, ComboState& state, int key)
{
    const int count = static_cast<int>(state.items.size());
    if (count == 0)
        return;
    int index = state.selection;
    if (key == kVkHome)
        index = 0;
    else if (key == kVkEnd)
        index = count - 1;
    else if (index < 0)
        index = 0;
    else if (key == VK_UP || key == VK_LEFT)
        index = std::max(0, index - 1);
    else
        index = std::min(count - 1, index + 1);
    ChooseSelection(hwnd, state, index);
}

// Makes the next item that starts with the letters typed in a row current (case-insensitive).
void ComboTypeAhead(HWND hwnd, ComboState& state, char16_t typed)
{
    const DWORD now = GetTickCount();
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFFB to 5 is 10
    // milliseconds.
    if (now - state.typedTick > kComboTypeAheadPause)
        state.typed.clear();
    state.typedTick = now;
    // Stored in lower case, so the search below has to fold only the item's text.
    state.typed += char16_t(std::towlower(static_cast<wint_t>(typed)));
    // One letter typed again and again steps through the items it starts.
    const bool repeated = state.typed.find_first_not_of(state.typed[0]) == std::u16string::npos;
    const std::u16string prefix = repeated ? state.typed.substr(0, 1) : state.typed;
    const int count = static_cast<int>(state.items.size());
    // A single letter starts after the selection so that repeating it moves on; a longer prefix
    // starts at the selection so that an item which still matches stays current. With Bar, Baz and
    // Box and nothing selected, "b" picks Bar, a following "a" stays on Bar, while a second "b"
    // instead moves to Baz.
    const int first = prefix.size() == 1 ? state.selection + 1 : std::max(state.selection, 0);
    for (int step = 0; step < count; ++step)
    {
        // The remainder wraps the search round; when the last item is selected, first equals count
        // and the search begins at 0.
        const int index = (first + step) % count;
        const std::u16string& text = state.items[static_cast<size_t>(index)].text;
        // A text shorter than the prefix cannot match, and the loop below would read past its end.
        if (text.size() < prefix.size())
            continue;
        bool starts = true;
        for (size_t i = 0; i < prefix.size() && starts; ++i)
            starts = std::towlower(static_cast<wint_t>(text[i])) == static_cast<wint_t>(prefix[i]);
        if (starts)
        {
            ChooseSelection(hwnd, state, index);
            return;
        }
    }
}

void FillSolid(HDC hdc, const RECT& rect, COLORREF color)
{
    const HBRUSH brush = CreateSolidBrush(color);
    FillRect(hdc, &rect, brush);
    DeleteObject(brush);
}

// The closed box: frame, the current item's text and the drop arrow.
void PaintClosedBox(HWND hwnd, HDC hdc, const ComboState& state)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    if (IsRectEmpty(&client))
        return;
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    const bool focused = GetFocus() == hwnd;
    FillSolid(hdc, client, enabled ? RGB(255, 255, 255) : RGB(240, 240, 240));

    // On a narrow box the button takes at most half the width: 10 pixels of a box 20 wide.
    const int arrowWidth = std::min(kArrowButtonWidth, static_cast<int>(client.right / 2));
    RECT button{client.right - arrowWidth, client.top + 1, client.right - 1, client.bottom - 1};
    FillSolid(hdc, button, RGB(225, 225, 225));
    // A small downward triangle drawn row by row.
    const int centreX = (button.left + button.right) / 2;
    const int top = (client.bottom - 4) / 2;
    for (int row = 0; row < 4; ++row)
    {
        // The rows are 7, 5, 3 and 1 pixels wide, each one pixel shorter on both sides than the
        // row above.
        RECT line{centreX - 3 + row, top + row, centreX + 4 - row, top + row + 1};
        FillSolid(hdc, line, enabled ? RGB(64, 64, 64) : RGB(160, 160, 160));
    }

    RECT textArea{client.left + 2, client.top + 2, button.left - 1, client.bottom - 2};
    // The focus highlight shows only while the list is closed; once it is open, the highlight is
    // in the list.
    if (focused && !state.dropped && enabled && !IsRectEmpty(&textArea))
        FillSolid(hdc, textArea, RGB(0, 120, 215));
    if (state.selection >= 0 && state.selection < static_cast<int>(state.items.size()) && !IsRectEmpty(&textArea))
    {
        const std::u16string& text = state.items[static_cast<size_t>(state.selection)].text;
        // Restoring this saved state later removes the clip to the text area, which would
        // otherwise cut away the frame drawn last, and puts back the font and colours.
        const int saved = SaveDC(hdc);
        IntersectClipRect(hdc, textArea.left, textArea.top, textArea.right, textArea.bottom);
        SelectObject(hdc, state.font ? static_cast<HGDIOBJ>(state.font) : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, !enabled ? RGB(109, 109, 109)
                                   : (focused && !state.dropped ? RGB(255, 255, 255) : RGB(0, 0, 0)));
        TEXTMETRICW metrics{};
        GetTextMetricsW(hdc, &metrics);
        // Centres the line of text vertically in the box.
        const int y = (client.bottom - static_cast<int>(metrics.tmHeight)) / 2;
        TextOutW(hdc, client.left + kTextIndent, y, text.c_str(), static_cast<int>(text.size()));
        RestoreDC(hdc, saved);
    }

    // Frame last, so nothing draws over it.
    const COLORREF frame = enabled ? RGB(122, 122, 122) : RGB(204, 204, 204);
    FillSolid(hdc, RECT{client.left, client.top, client.right, client.top + 1}, frame);
    FillSolid(hdc, RECT{client.left, client.bottom - 1, client.right, client.bottom}, frame);
    FillSolid(hdc, RECT{client.left, client.top, client.left + 1, client.bottom}, frame);
    FillSolid(hdc, RECT{client.right - 1, client.top, client.right, client.bottom}, frame);
}

// The open list: one row per item from the first row shown, the current one highlighted.
void PaintList(HWND popup, HDC hdc, const ComboState& state)
{
    RECT client{};
    GetClientRect(popup, &client);
    FillSolid(hdc, client, RGB(255, 255, 255));
    SelectObject(hdc, FontOf(state));
    SetBkMode(hdc, TRANSPARENT);
    const int count = static_cast<int>(state.items.size());
    // Both limits are needed: items may be deleted while the list is open, leaving fewer than
    // visibleRows from topIndex on.
    for (int row = 0; row < state.visibleRows && state.topIndex + row < count; ++row)
    {
        const int index = state.topIndex + row;
        const RECT line{client.left, row * state.itemHeight, client.right, (row + 1) * state.itemHeight};
        if (index == state.hot)
            FillSolid(hdc, line, RGB(0, 120, 215));
        SetTextColor(hdc, index == state.hot ? RGB(255, 255, 255) : RGB(0, 0, 0));
        const std::u16string& text = state.items[static_cast<size_t>(index)].text;
        TextOutW(hdc, kTextIndent, line.top + 1, text.c_str(), static_cast<int>(text.size()));
    }
}

// The list window only paints; the combo box owns its state and takes its input.
LRESULT ComboListWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // Keeps the combo box's window handle, not a pointer to its state, so a list message that
        // comes late cannot reach freed memory.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    const auto comboBox = reinterpret_cast<HWND>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Looked up anew for each message; it is null once the combo box or its state is gone, and
    // then nothing is drawn.
    const ComboState* state = IsWindow(comboBox) ? StateOf(comboBox) : nullptr;
    switch (message)
    {
    // Claims the background as erased, because PaintList fills the whole client area itself;
    // erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    {
        PAINTSTRUCT paint{};
        // BeginPaint and EndPaint run even without a state, since they mark the window as painted;
        // otherwise WM_PAINT would keep coming.
        if (const HDC hdc = BeginPaint(hwnd, &paint))
        {
            if (state)
                PaintList(hwnd, hdc, *state);
            EndPaint(hwnd, &paint);
        }
        return 0;
    }
    case WM_PRINTCLIENT:
        if (state && wParam)
            PaintList(hwnd, reinterpret_cast<HDC>(wParam), *state);
        return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// The item of the open list under a point of the combo box's client area; -1 outside the rows.
int ListItemAt(HWND hwnd, const ComboState& state, LPARAM lParam)
{
    // The list counts as open before its window exists, so there may be nothing to hit yet.
    if (!state.popup)
        return -1;
    // The halves are read as signed numbers because a captured mouse may be left of or above the
    // box: 0xFFFB is -5. Over a list that opened upwards, y is negative.
    POINT point{static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))),
                static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam)))};
    MapWindowPoints(hwnd, state.popup, &point, 1);
    RECT client{};
    GetClientRect(state.popup, &client);
    if (!PtInRect(&client, point))
        return -1;
    // With topIndex 3 and rows 16 high, a point at y 40 lies in row 2 and gives item 5. The test
    // below turns the blank row of an empty list into -1.
    const int index = state.topIndex + point.y / state.itemHeight;
    return index < static_cast<int>(state.items.size()) ? index : -1;
}

bool IsOverWindow(HWND hwnd, HWND other, LPARAM lParam)
{
    POINT point{static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))),
                static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam)))};
    ClientToScreen(hwnd, &point);
    RECT rect{};
    // Measures the whole window including its border, so a press on the border counts as inside
    // although ListItemAt finds no item there.
    GetWindowRect(other, &rect);
    return PtInRect(&rect, point) != FALSE;
}

// Answers the CB_ messages. Only CB_SHOWDROPDOWN notifies the parent, through OpenList or
// CloseList, so that case must not touch the state afterwards.
LRESULT HandleListMessage(HWND hwnd, ComboState& state, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The count before the message changes anything, which is also the index a newly added item
    // gets.
    const auto count = static_cast<LRESULT>(state.items.size());
    switch (message)
    {
    case CB_ADDSTRING:
        if (!lParam)
            return CB_ERR;
        state.items.push_back({TextOf(lParam), 0});
        return count;
    case CB_INSERTSTRING:
    {
        if (!lParam)
            return CB_ERR;
        const auto at = static_cast<intptr_t>(wParam);
        if (at < -1 || at > count)
            return CB_ERR;
        // An index of -1 appends, and so does one equal to the count.
        const intptr_t index = at == -1 ? count : at;
        state.items.insert(state.items.begin() + index, {TextOf(lParam), 0});
        // Keeps the same item selected: with item 2 selected, inserting at 2 pushes it to 3. No
        // selection stays -1, since index is at least 0.
        if (state.selection >= index)
            ++state.selection;
        return index;
    }
    case CB_DELETESTRING:
    {
        if (!IsValidIndex(state, wParam))
            return CB_ERR;
        const auto index = static_cast<int>(wParam);
        state.items.erase(state.items.begin() + index);
        // Deleting the selected item leaves none selected; deleting an earlier one moves the index
        // down, so selection 2 becomes 1 after item 0 goes.
        if (state.selection == index)
        {
            state.selection = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        else if (state.selection > index)
            --state.selection;
        return count - 1;
    }
    case CB_RESETCONTENT:
        state.items.clear();
        state.selection = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        return CB_OKAY;
    case CB_GETCOUNT: return count;
    case CB_GETCURSEL: return state.selection;
    case CB_SETCURSEL:
    {
        // An index that names no item, -1 included, clears the selection and is answered with
        // CB_ERR.
        const int index = IsValidIndex(state, wParam) ? static_cast<int>(wParam) : -1;
        if (index != state.selection)
            InvalidateRect(hwnd, nullptr, TRUE);
        state.selection = index;
        return index >= 0 ? index : CB_ERR;
    }
    case CB_GETLBTEXTLEN:
        return IsValidIndex(state, wParam) ? static_cast<LRESULT>(state.items[wParam].text.size()) : CB_ERR;
    case CB_GETLBTEXT:
    {
        auto* buffer = reinterpret_cast<WCHAR*>(lParam);
        if (!IsValidIndex(state, wParam) || !buffer)
            return CB_ERR;
        const std::u16string& text = state.items[wParam].text;
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
        return static_cast<LRESULT>(text.size());
    }
    case CB_GETITEMDATA: return IsValidIndex(state, wParam) ? state.items[wParam].data : CB_ERR;
    case CB_SETITEMDATA:
        if (!IsValidIndex(state, wParam))
            return CB_ERR;
        state.items[wParam].data = lParam;
        return TRUE;
    case CB_FINDSTRINGEXACT:
    {
        if (!lParam || count == 0)
            return CB_ERR;
        const std::u16string wanted = TextOf(lParam);
        const auto after = static_cast<intptr_t>(wParam);
        // The search begins after wParam and reaches that item last. With 3 items and wParam 2,
        // start is 3 and the remainder gives the order 0, 1, 2. A wParam out of range starts at 0.
        const intptr_t start = after < 0 || after >= count ? 0 : after + 1;
        for (intptr_t step = 0; step < count; ++step)
        {
            const intptr_t index = (start + step) % count;
            if (EqualNoCase(state.items[static_cast<size_t>(index)].text, wanted))
                return index;
        }
        return CB_ERR;
    }
    case CB_SHOWDROPDOWN:
        if (wParam)
            OpenList(hwnd, state);
        else
            CloseList(hwnd, state, false);
        return TRUE;
    case CB_GETDROPPEDSTATE: return state.dropped ? TRUE : FALSE;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// The keys of the box, closed or open (Alt+Up or Down and F4 open or close the list); other
// keys go on to the default handling.
LRESULT ComboKeyDown(HWND hwnd, ComboState& state, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Alt combinations arrive as WM_SYSKEYDOWN, where the high bit of the key state confirms that
    // Alt is held; plain F4 comes as WM_KEYDOWN.
    const bool toggle = message == WM_SYSKEYDOWN
                            ? (wParam == VK_DOWN || wParam == VK_UP) && (GetKeyState(VK_MENU) & 0x8000)
                            : wParam == kVkF4;
    if (toggle)
    {
        // Closing by the toggle key accepts, so the parent gets CBN_SELENDOK, not the cancel code.
        if (state.dropped)
            CloseList(hwnd, state, true);
        else
            OpenList(hwnd, state);
        return 0;
    }
    if (message == WM_KEYDOWN)
        switch (static_cast<int>(wParam))
        {
        case VK_UP:
        case VK_DOWN:
        case VK_LEFT:
        case VK_RIGHT:
        case kVkHome:
        case kVkEnd: StepSelection(hwnd, state, static_cast<int>(wParam)); return 0;
        case VK_RETURN:
        case VK_ESCAPE:
            // With the list closed, Enter and Escape are not used here and go on to the default
            // handling.
            if (!state.dropped)
                break;
            CloseList(hwnd, state, wParam == VK_RETURN);
            return 0;
        default: break;
        }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT ComboBoxWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        // The property owns this allocation until WM_NCDESTROY takes it back.
        SetPropA(hwnd, kComboStateProperty, new ComboState);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    ComboState* state = StateOf(hwnd);
    if (message == WM_NCDESTROY)
    {
        // Removed before the delete, so StateOf can give null but not a pointer to freed memory.
        RemovePropA(hwnd, kComboStateProperty);
        delete state;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // Messages can arrive before WM_NCCREATE has attached the state; they get the default
    // handling.
    if (!state)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message)
    {
    case WM_SETFONT:
        state->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(static_cast<uintptr_t>(lParam)))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(state->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    {
        PAINTSTRUCT paint{};
        if (const HDC hdc = BeginPaint(hwnd, &paint))
        {
            PaintClosedBox(hwnd, hdc, *state);
            EndPaint(hwnd, &paint);
        }
        return 0;
    }
    case WM_PRINTCLIENT:
        if (wParam)
            PaintClosedBox(hwnd, reinterpret_cast<HDC>(wParam), *state);
        return 0;
    // While the list is open the box claims all keys; otherwise a dialog would take Enter and
    // Escape for its own buttons before the list could use them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (state->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A press on the box itself also counts as outside the list, so it closes the list and
        // returns without opening it again.
        if (state->dropped)
        {
            // A press outside the open list closes it; a press inside chooses on release.
            if (!state->popup || !IsOverWindow(hwnd, state->popup, lParam))
                CloseList(hwnd, *state, false);
            return 0;
        }
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        // SetFocus makes the box send CBN_SETFOCUS before it returns, so the control may be gone
        // by now.
        if (IsWindow(hwnd) && (state = StateOf(hwnd)))
            OpenList(hwnd, *state);
        return 0;
    case WM_LBUTTONUP:
        if (state->dropped)
        {
            // The release of the click that opened the list usually lands on the box and gives -1,
            // which leaves the list open.
            const int index = ListItemAt(hwnd, *state, lParam);
            if (index >= 0 && ChooseSelection(hwnd, *state, index))
                CloseList(hwnd, *StateOf(hwnd), true);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (state->dropped)
        {
            const int index = ListItemAt(hwnd, *state, lParam);
            if (index >= 0 && index != state->hot)
            {
                // Only the highlight moves; the selection changes on release.
                state->hot = index;
                InvalidateRect(state->popup, nullptr, TRUE);
            }
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_CAPTURECHANGED:
        // Losing the capture to another window cancels the list. When CloseList gives the capture
        // up itself, dropped is already false and nothing happens here.
        if (state->dropped && reinterpret_cast<HWND>(lParam) != hwnd)
            CloseList(hwnd, *state, false);
        return 0;
    case WM_DESTROY:
        // Going away closes the list without telling anyone.
        state->dropped = false;
        // Takes down the list window, grab and capture while the state still exists; WM_NCDESTROY
        // frees it later.
        HideListWindow(hwnd, *state);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: return ComboKeyDown(hwnd, *state, message, wParam, lParam);
    case WM_CHAR:
        // Space, control codes and delete are kept out of the search text and get the default
        // handling.
        if (wParam > 0x20 && wParam != 0x7F)
        {
            ComboTypeAhead(hwnd, *state, static_cast<char16_t>(wParam));
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_SETFOCUS:
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyParent(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, TRUE);
        // Closed first, so the parent sees the cancel and close-up codes before CBN_KILLFOCUS.
        // Either of them may destroy the control, hence the check that follows.
        CloseList(hwnd, *state, false);
        if (IsWindow(hwnd) && StateOf(hwnd))
            NotifyParent(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        if (!wParam)
            CloseList(hwnd, *state, false);
        if (IsWindow(hwnd))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    default:
    {
        const LRESULT result = HandleListMessage(hwnd, *state, message, wParam, lParam);
        // Repaints an open list after a message in this range, which may have changed its rows.
        // The state is fetched again because CB_SHOWDROPDOWN lies in the range and notifies the
        // parent.
        if (IsWindow(hwnd) && (state = StateOf(hwnd)) && state->popup && message >= CB_ADDSTRING &&
            message <= CB_SETITEMDATA)
            InvalidateRect(state->popup, nullptr, TRUE);
        return result;
    }
    }
}

// A combo box of this layer that the user could reach; null otherwise.
ComboState* UsableComboBox(HWND hwnd)
{
    // Room for 15 units and the terminator; a longer class name is cut but still cannot equal the
    // 8 letters compared with.
    WCHAR className[16] = {};
    if (!IsWindow(hwnd) || !IsWindowEnabled(hwnd) || GetClassNameW(hwnd, className, 16) <= 0 ||
        std::u16string(className) != WC_COMBOBOXW)
        return nullptr;
    return StateOf(hwnd);
}
} // namespace

bool EnsureComboBoxClass()
{
    // Written inside call_once and read after it, so a thread that arrives during registration
    // waits and sees the final result.
    static bool registered = false;
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = &ComboBoxWindowProc;
        windowClass.lpszClassName = WC_COMBOBOXW;
        // A class that already exists counts as registered.
        registered = RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        windowClass.style = 0;
        windowClass.lpfnWndProc = &ComboListWindowProc;
        windowClass.lpszClassName = kListClassName;
        registered = registered && (RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
    });
    return registered;
}

namespace Testing
{
bool ChooseComboBoxItem(HWND comboBox, int index)
{
    ComboState* state = UsableComboBox(comboBox);
    if (!state || index < 0 || index >= static_cast<int>(state->items.size()))
        return false;
    OpenList(comboBox, *state);
    // The parent may have emptied or destroyed the control while it opened.
    state = StateOf(comboBox);
    if (!IsWindow(comboBox) || !state || index >= static_cast<int>(state->items.size()))
        return false;
    // False means the control died in CBN_SELCHANGE; the item had been chosen by then, so the
    // answer is still true.
    if (!ChooseSelection(comboBox, *state, index))
        return true;
    CloseList(comboBox, *StateOf(comboBox), true);
    return true;
}

bool DismissComboBox(HWND comboBox)
{
    ComboState* state = UsableComboBox(comboBox);
    if (!state)
        return false;
    OpenList(comboBox, *state);
    // The parent may have destroyed the control during CBN_DROPDOWN; the list did open, so the
    // result stays true.
    if (IsWindow(comboBox) && (state = StateOf(comboBox)))
        CloseList(comboBox, *state, false);
    return true;
}
} // namespace Testing
} // namespace Velmo::Win32
