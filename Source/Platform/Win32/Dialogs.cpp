/*
 * Builds modeless dialogs from templates in memory and supplies their default message handling and
 * keyboard navigation. Creation parses the whole template into owned strings first, then makes the
 * hidden window, records its dialog procedure in a mutex-guarded map, adds the controls, sends
 * WM_INITDIALOG and shows the result. Later messages reach DefDlgProcW, which looks the procedure
 * up by window handle and applies defaults to what the procedure leaves; the map entry goes at
 * WM_NCDESTROY. IsDialogMessageW sits in the message loop ahead of dispatch, and its Enter and
 * Escape handling meets the close box in SendDialogCommand.
 */
#include "Platform/Win32/Dialogs.h"

#include "Platform/Win32/Controls.h"
#include "Platform/Win32/DialogKeys.h"
#include "Platform/Win32/DialogsInternal.h"
#include "Platform/Win32/GdiInternal.h"
#include "Platform/Win32/Menus.h"
#include "Platform/Win32/WindowSystemState.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Velmo::Win32
{
using Detail::Fail;

namespace
{
constexpr char16_t kDialogClassName[] = u"#32770";

struct DialogState
{
    // May be null: DefDlgProcW then goes straight to the defaults.
    DLGPROC procedure = nullptr;
};

// Dialog procedures by dialog handle; dialogs of several GUI threads may run at once.
struct DialogStates
{
    // Held just for a lookup, insertion or removal, and not while a dialog procedure runs, because
    // the procedure may create or destroy dialogs and so need this non-recursive mutex itself.
    std::mutex mutex;
    std::unordered_map<HWND, DialogState> states;
};

DialogStates& GetDialogStates()
{
    // Allocated once and not deleted, so the map can still be used by windows torn down while
    // static objects are being destroyed.
    static DialogStates* states = new DialogStates;
    return *states;
}

// Returns a copy, so the caller can run the procedure after the lock is gone and a change to the
// map cannot leave it with a dangling reference.
std::optional<DialogState> FindDialogState(HWND dialog)
{
    DialogStates& states = GetDialogStates();
    std::lock_guard<std::mutex> lock(states.mutex);
    auto found = states.states.find(dialog);
    if (found == states.states.end())
        return std::nullopt;
    return found->second;
}

LRESULT DialogClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefDlgProcW(hwnd, message, wParam, lParam);
}

bool RegisterDialogClass()
{
    // Runs once per process and keeps its result, a failure included. A class that already exists
    // counts as registered.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &DialogClassProc;
        windowClass.lpszClassName = kDialogClassName;
        return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

// Reads a template strictly inside its block; every read fails once past the end.
class TemplateReader
{
public:
    TemplateReader(const BYTE* start, size_t size) : m_start(start), m_size(size) {}

    bool Read(void* target, size_t bytes)
    {
        // The offset stays at or below the size, so this subtraction cannot wrap, whereas m_offset
        // + bytes could for a huge count. A failed read leaves both the target and the offset as
        // they were.
        if (bytes > m_size - m_offset)
            return false;
        std::memcpy(target, m_start + m_offset, bytes);
        m_offset += bytes;
        return true;
    }
    bool ReadWord(WORD& word) { return Read(&word, sizeof word); }
    // A zero-terminated UTF-16 string.
    bool ReadString(std::u16string& text)
    {
        text.clear();
        for (;;)
        {
            WORD unit = 0;
            if (!ReadWord(unit))
                return false;
            // The terminator is consumed but not stored. If the block ends before one is found,
            // the read fails and the text holds the units read so far.
            if (unit == 0)
                return true;
            text.push_back(static_cast<char16_t>(unit));
        }
    }
    // A string, or 0xFFFF and an ordinal (the ordinal given in `ordinal`, the string empty).
    bool ReadStringOrOrdinal(std::u16string& text, WORD& ordinal)
    {
        ordinal = 0;
        text.clear();
        WORD first = 0;
        if (!ReadWord(first))
            return false;
        // The words 0xFFFF, 0x0080 give ordinal 0x80 and no text; a single 0 gives ordinal 0 and
        // no text; 'O', 'K', 0 gives "OK". Callers tell the first two apart by the ordinal.
        if (first == 0xFFFF)
            return ReadWord(ordinal);
        if (first == 0)
            return true;
        text.push_back(static_cast<char16_t>(first));
        std::u16string rest;
        if (!ReadString(rest))
            return false;
        text += rest;
        return true;
    }
    bool AlignTo4()
    {
        // Rounds the offset, not the address, up to a multiple of 4: 26 becomes 28 and 28 stays.
        // The padding has to lie inside the block as well.
        const size_t aligned = (m_offset + 3) & ~size_t(3);
        if (aligned > m_size)
            return false;
        m_offset = aligned;
        return true;
    }
    bool Skip(size_t bytes)
    {
        if (bytes > m_size - m_offset)
            return false;
        m_offset += bytes;
        return true;
    }

private:
    const BYTE* m_start;
    size_t m_size;
    size_t m_offset = 0;
};

// Holds its own copies of the strings, so window creation no longer depends on the template's
// memory.
struct ParsedItem
{
    DLGITEMTEMPLATE header{};
    std::u16string className;
    std::u16string text;
};

struct ParsedTemplate
{
    DLGTEMPLATE header{};
    std::u16string className;
    std::u16string title;
    std::vector<ParsedItem> items;
};

// Parses a template; the last error tells why it was refused.
bool ParseTemplate(const DLGTEMPLATE* dialogTemplate, ParsedTemplate& parsed)
{
    // The byte count becomes the bound for the reads that follow; a null template and a count of 0
    // are refused alike.
    const size_t size = dialogTemplate ? LocalBytesFrom(dialogTemplate) : 0;
    if (size == 0)
        return Fail(ERROR_INVALID_PARAMETER, false);
    TemplateReader reader(reinterpret_cast<const BYTE*>(dialogTemplate), size);
    if (!reader.Read(&parsed.header, sizeof parsed.header) || parsed.header.cdit > kMaxDialogItems)
        return Fail(ERROR_INVALID_PARAMETER, false);
    // With DS_SETFONT, font data follows the title. Nothing below reads it, so it would be taken
    // for the first item; such templates are refused before that.
    if (parsed.header.style & DS_SETFONT)
        return Fail(ERROR_NOT_SUPPORTED, false);
    std::u16string menuName;
    WORD menuOrdinal = 0;
    if (!reader.ReadStringOrOrdinal(menuName, menuOrdinal))
        return Fail(ERROR_INVALID_PARAMETER, false);
    if (!menuName.empty() || menuOrdinal != 0)
        return Fail(ERROR_NOT_SUPPORTED, false);
    WORD classOrdinal = 0;
    // An ordinal class is refused, while an empty name is accepted and later stands for the dialog
    // class.
    if (!reader.ReadStringOrOrdinal(parsed.className, classOrdinal) || classOrdinal != 0 ||
        !reader.ReadString(parsed.title))
        return Fail(ERROR_INVALID_PARAMETER, false);
    for (int i = 0; i < parsed.header.cdit; ++i)
    {
        ParsedItem item;
        WORD classAtom = 0;
        WORD textOrdinal = 0;
        WORD creationBytes = 0;
        // The calls follow the byte layout, so their order matters. With no menu, the default
        // class and an empty title, the first item starts at 18 + 2 + 2 + 2 = 24. Its header ends
        // at 42, an atom class at 46, the text "OK" at 52 and an empty creation word at 54, so the
        // next item starts at 56.
        if (!reader.AlignTo4() || !reader.Read(&item.header, sizeof item.header) ||
            !reader.ReadStringOrOrdinal(item.className, classAtom) ||
            !reader.ReadStringOrOrdinal(item.text, textOrdinal) || !reader.ReadWord(creationBytes) ||
            !reader.Skip(creationBytes))
            return Fail(ERROR_INVALID_PARAMETER, false);
        // Windows are created by class name, so the known atoms are turned into names here. A lone
        // zero word, which leaves neither name nor atom, is refused with the unknown atoms.
        if (item.className.empty())
        {
            if (classAtom == kButtonClassAtom)
                item.className = kButtonClassName;
            else if (classAtom == kStaticClassAtom)
                item.className = kStaticClassName;
            else
                return Fail(ERROR_INVALID_PARAMETER, false);
        }
        parsed.items.push_back(std::move(item));
    }
    return true;
}

bool IsTabStop(HWND control)
{
    // Looks at the control's own WS_VISIBLE bit rather than at whether it shows on screen, so this
    // works while the dialog itself is still hidden during creation.
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
    return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

std::vector<HWND> DialogControls(HWND dialog)
{
    // Items made in the order A, B, C are met as C, B, A and reversed to template order, which is
    // the Tab order. The list is a snapshot, so callers do not walk the sibling chain while
    // sending messages.
    std::vector<HWND> controls;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        controls.push_back(child);
    // Children are kept top first; a dialog's items are created in template order, each on top.
    std::reverse(controls.begin(), controls.end());
    return controls;
}

HWND FirstTabStop(HWND dialog)
{
    for (HWND control : DialogControls(dialog))
        if (IsTabStop(control))
            return control;
    return nullptr;
}

void MoveFocusByTab(HWND dialog, bool backwards)
{
    // With no other control to go to, a null result leaves the focus where it is.
    if (const HWND next = NextDialogControl(DialogControls(dialog), backwards, &IsTabStop))
        SetFocus(next);
}

void SendDialogCommand(HWND dialog, int id)
{
    // A missing control does not stop the command: it is sent with a null handle, so Escape works
    // in a dialog that has no Cancel button.
    HWND control = GetDlgItem(dialog, id);
    if (control && !IsWindowEnabled(control))
        return; // a disabled button ignores its key
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// The command Enter gives: the focused push button's, else the default push button's, else IDOK.
int EnterCommand(HWND dialog)
{
    HWND focus = GetFocus();
    // Either flag marks a push button, default or not. The focus must be on a direct child of the
    // dialog; a focused edit control, for example, falls through to the default button.
    if (focus && GetParent(focus) == dialog &&
        (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
        return GetDlgCtrlID(focus);
    for (HWND control : DialogControls(dialog))
        if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
            return GetDlgCtrlID(control);
    return kDialogOkId;
}

} // namespace

HWND CreateDialogIndirectParamA(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM initParam)
{
    ParsedTemplate parsed;
    if (!ParseTemplate(dialogTemplate, parsed))
        return nullptr;
    if (!RegisterDialogClass() || !RegisterSystemControlClasses())
        return Fail(ERROR_CANNOT_FIND_WND_CLASS, HWND{nullptr});

    const LONG units = GetDialogBaseUnits();
    const int baseX = LOWORD(static_cast<uintptr_t>(units));
    const int baseY = HIWORD(static_cast<uintptr_t>(units));
    // Dialog units are quarters of the base width and eighths of the base height. With base units
    // of 8 by 16, a width of 50 gives 50 * 8 / 4 = 100 pixels and a height of 14 gives 14 * 16 / 8
    // = 28.
    auto toPixelsX = [baseX](int x) { return MulDiv(x, baseX, 4); };
    auto toPixelsY = [baseY](int y) { return MulDiv(y, baseY, 8); };

    const DWORD style = parsed.header.style;
    // The template gives the size of the client area, so the frame is added around it. The
    // dialog-only style bits are masked out of that calculation.
    RECT frame{0, 0, toPixelsX(parsed.header.cx), toPixelsY(parsed.header.cy)};
    AdjustWindowRectEx(&frame, style & ~(DS_SYSMODAL | DS_MODALFRAME | DS_CENTER), FALSE,
                       parsed.header.dwExtendedStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Taken as relative to the owner's client area when there is an owner, else as a screen
    // position. DS_CENTER replaces it: an owner from 100 to 900 and a dialog 300 wide give 100 +
    // (800 - 300) / 2 = 350.
    POINT origin{toPixelsX(parsed.header.x), toPixelsY(parsed.header.y)};
    if (style & DS_CENTER)
    {
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (owner)
            GetWindowRect(owner, &area);
        origin = POINT{area.left + (area.right - area.left - width) / 2, area.top + (area.bottom - area.top - height) / 2};
    }
    else if (owner)
        ClientToScreen(owner, &origin);

    const LPCWSTR className = parsed.className.empty() ? kDialogClassName : parsed.className.c_str();
    // Created hidden so that it appears only once its controls exist and WM_INITDIALOG has run.
    // The procedure is not recorded yet, so messages sent during this call get just the defaults.
    HWND dialog = CreateWindowExW(parsed.header.dwExtendedStyle, className, parsed.title.c_str(), style & ~WS_VISIBLE,
                                  origin.x, origin.y, width, height, owner, nullptr, nullptr, nullptr);
    if (!dialog)
        return nullptr;
    {
        DialogStates& states = GetDialogStates();
        std::lock_guard<std::mutex> lock(states.mutex);
        // Recorded before the controls are made, so the procedure receives whatever they send to
        // their parent while being created.
        states.states[dialog].procedure = procedure;
    }
    for (const ParsedItem& item : parsed.items)
    {
        const DLGITEMTEMPLATE& header = item.header;
        HWND control = CreateWindowExW(header.dwExtendedStyle, item.className.c_str(), item.text.c_str(),
                                       header.style | WS_CHILD, toPixelsX(header.x), toPixelsY(header.y),
                                       toPixelsX(header.cx), toPixelsY(header.cy), dialog,
                                       reinterpret_cast<HMENU>(static_cast<uintptr_t>(header.id)), nullptr, nullptr);
        if (!control)
        {
            // Saved first because DestroyWindow may overwrite the last error, and the caller
            // should see why the control failed.
            const DWORD error = GetLastError();
            DestroyWindow(dialog);
            return Fail(error, HWND{nullptr});
        }
    }
    HWND first = FirstTabStop(dialog);
    // A nonzero answer asks for the default focus; zero means the procedure has placed the focus
    // itself, so it is left alone.
    if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam) && first)
        SetFocus(first);
    // The procedure may have destroyed the dialog during WM_INITDIALOG; the caller then gets null
    // instead of a dead handle.
    if (!IsWindow(dialog))
        return nullptr;
    if (style & WS_VISIBLE)
    {
        ShowWindow(dialog, SW_SHOW);
        UpdateWindow(dialog);
    }
    return dialog;
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    const std::optional<DialogState> state = FindDialogState(dialog);
    if (state && state->procedure)
    {
        // A nonzero result ends the handling and is itself returned to the sender, which is how
        // the answer to WM_INITDIALOG reaches CreateDialogIndirectParamA.
        const INT_PTR handled = state->procedure(dialog, message, wParam, lParam);
        if (handled)
            return handled;
    }
    switch (message)
    {
    case WM_ERASEBKGND:
    {
        RECT client{};
        GetClientRect(dialog, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_CLOSE:
        // As the close box: refused while Close is greyed in the system menu.
        if (!Detail::IsSystemCloseDisabled(dialog))
            SendDialogCommand(dialog, kDialogCancelId);
        return 0;
    case WM_NCDESTROY:
    {
        DialogStates& states = GetDialogStates();
        std::lock_guard<std::mutex> lock(states.mutex);
        states.states.erase(dialog);
        return 0;
    }
    default:
        return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

BOOL IsDialogMessageW(HWND dialog, LPMSG msg)
{
    // FALSE tells the message loop to translate and dispatch the message itself; after TRUE it
    // must not, or the window would receive the message twice.
    if (!msg || !dialog || !IsWindow(dialog) || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
        return FALSE;
    if (const DialogKey key = ReadDialogKey(*msg); key != DialogKey::None)
    {
        // The character the key types is the dialog's too, and goes nowhere.
        if (msg->message == WM_KEYDOWN)
        {
            if (key == DialogKey::Next || key == DialogKey::Previous)
                MoveFocusByTab(dialog, key == DialogKey::Previous);
            else
                SendDialogCommand(dialog, key == DialogKey::Accept ? EnterCommand(dialog) : kDialogCancelId);
        }
        return TRUE;
    }
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}

BOOL IsDialogMessageA(HWND dialog, LPMSG msg)
{
    return IsDialogMessageW(dialog, msg);
}

HWND GetDlgItem(HWND dialog, int id)
{
    // Searches direct children from the top of the stacking order. If two template items share an
    // id, the later one lies on top and is found.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetWindowLongPtrW(child, GWLP_ID) == id)
            return child;
    return nullptr;
}

int GetDlgCtrlID(HWND control)
{
    return static_cast<int>(GetWindowLongPtrW(control, GWLP_ID));
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    const std::u16string wide = text ? Detail::Utf8ToUtf16(text, std::strlen(text)) : std::u16string();
    return SetWindowTextW(control, wide.c_str());
}

UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int maxCount)
{
    // The result 0 covers a useless buffer, a missing control and an empty text. From here on a
    // usable buffer is terminated on each path.
    if (!buffer || maxCount <= 0)
        return 0;
    buffer[0] = 0;
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return 0;
    std::u16string wide(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, u'\0');
    // Shrinks to the count really copied, which drops the terminator and allows for text that
    // changed after it was measured.
    wide.resize(static_cast<size_t>(GetWindowTextW(control, wide.data(), static_cast<int>(wide.size()))));
    const std::string utf8 = Detail::ToUtf8(wide.c_str(), static_cast<int>(wide.size()));
    // Cut on a character boundary so that the buffer always holds valid UTF-8.
    size_t length = std::min(utf8.size(), static_cast<size_t>(maxCount) - 1);
    // Steps back while the first byte left out is a continuation byte. For 61 C3 A9 and a maxCount
    // of 3, length starts at 2; the byte there is A9, so length drops to 1 and the buffer holds
    // just "a".
    while (length > 0 && length < utf8.size() && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(buffer, utf8.data(), length);
    buffer[length] = 0;
    return static_cast<UINT>(length);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    SendMessageW(control, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    // A missing control reads the same as an unchecked one.
    return control ? static_cast<UINT>(SendMessageW(control, BM_GETCHECK, 0, 0)) : 0;
}
} // namespace Velmo::Win32
