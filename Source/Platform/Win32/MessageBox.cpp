/*
 * Puts up a modal message box and turns its answer into a button identifier. The public entry
 * points convert their texts and hand them to RunBox, which first checks for the unattended case,
 * then measures the text, lays out the window and its buttons, and drives RunModal through the
 * show, running, idle and take callbacks. BoxProc and RunBox share one BoxState on RunBox's stack,
 * reached through GWLP_USERDATA: a WM_COMMAND with an accepted button fills in the result and sets
 * `done`, which ends the run. RunBox then detaches the state, destroys the window and picks the
 * outcome.
 */
#include "Platform/Win32/MessageBox.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/GdiInternal.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/ModalForms.h"

namespace Velmo::Win32
{
namespace
{
// Counts up to the NUL because ToUtf8 is given an explicit length; null gives an empty string.
std::string Narrow(LPCWSTR text)
{
    if (!text)
        return {};
    int length = 0;
    while (text[length])
        ++length;
    return Detail::ToUtf8(text, length);
}

// An unknown set counts as OK alone, as in ButtonsOfSet. The two must list the same identifiers,
// since BoxProc ignores a click on a button that this function does not accept.
bool IsButtonOfSet(UINT set, int id)
{
    auto among = [id](std::initializer_list<int> ids) {
        for (int candidate : ids)
            if (candidate == id)
                return true;
        return false;
    };
    switch (set)
    {
    case MB_OK:
        return among({IDOK});
    case MB_OKCANCEL:
        return among({IDOK, IDCANCEL});
    case MB_ABORTRETRYIGNORE:
        return among({IDABORT, IDRETRY, IDIGNORE});
    case MB_YESNOCANCEL:
        return among({IDYES, IDNO, IDCANCEL});
    case MB_YESNO:
        return among({IDYES, IDNO});
    case MB_RETRYCANCEL:
        return among({IDRETRY, IDCANCEL});
    case MB_CANCELTRYCONTINUE:
        return among({IDCANCEL, IDTRYAGAIN, IDCONTINUE});
    default:
        return among({IDOK});
    }
}

// The result when no button was pressed: Cancel where the set has it, OK for a plain OK box, and 0
// for sets such as MB_YESNO that offer no neutral way out.
int DismissedResult(UINT set)
{
    switch (set)
    {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
    case MB_CANCELTRYCONTINUE:
        return IDCANCEL;
    case MB_OK:
        return IDOK;
    default:
        return 0;
    }
}
struct BoxButton
{
    int id;
    const char16_t* label;
};

// The order is the order on screen from left to right, and also the order the default button index
// counts in.
std::vector<BoxButton> ButtonsOfSet(UINT set)
{
    switch (set)
    {
    case MB_OKCANCEL: return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, u"Abort"}, {IDRETRY, u"Retry"}, {IDIGNORE, u"Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, u"Yes"}, {IDNO, u"No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO: return {{IDYES, u"Yes"}, {IDNO, u"No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, u"Retry"}, {IDCANCEL, u"Cancel"}};
    case MB_CANCELTRYCONTINUE: return {{IDCANCEL, u"Cancel"}, {IDTRYAGAIN, u"Try Again"}, {IDCONTINUE, u"Continue"}};
    default: return {{IDOK, u"OK"}};
    }
}

constexpr char16_t kBoxClassName[] = u"VelmoMessageBox";
constexpr int kMargin = 14;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 8;
constexpr int kIconSize = 32;

// What the box window keeps while it runs (GWLP_USERDATA).
struct BoxState
{
    UINT set = MB_OK;
    HICON icon = nullptr;
    int result = 0;
    bool done = false;
};

// Null until RunBox stores the pointer after creating the window, and again once it clears it
// before destroying the window, so BoxProc has to test for null.
BoxState* StateOf(HWND box)
{
    return reinterpret_cast<BoxState*>(GetWindowLongPtrW(box, GWLP_USERDATA));
}

LRESULT BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    BoxState* state = StateOf(box);
    switch (message)
    {
    case WM_COMMAND:
    {
        // The first accepted answer stands; commands that arrive after it are dropped.
        if (!state || state->done)
            return 0;
        int id = LOWORD(static_cast<uintptr_t>(wParam));
        // Escape and the close box cancel only a box that has Cancel (or only OK).
        if (id == IDCANCEL && !IsButtonOfSet(state->set, IDCANCEL))
        {
            if (state->set != MB_OK)
                return 0;
            // With a lone OK button, cancelling counts as pressing it, so Escape on an MB_OK box
            // gives IDOK.
            id = IDOK;
        }
        if (!IsButtonOfSet(state->set, id))
            return 0;
        state->result = id;
        state->done = true;
        return 0;
    }
    case WM_CLOSE:
        // Closing takes the same path as Cancel, so a Yes/No box ignores it. The message is kept
        // from DefWindowProcW, which would destroy the window; RunBox does that itself after the
        // run.
        SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    case WM_ERASEBKGND:
    {
        RECT client{};
        GetClientRect(box, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_PAINT:
    {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(box, &paint);
        // BeginPaint and EndPaint run even without an icon, because they validate the window;
        // otherwise WM_PAINT would keep coming.
        if (dc && state && state->icon)
            DrawIcon(dc, kMargin, kMargin, state->icon);
        EndPaint(box, &paint);
        return 0;
    }
    default: return DefWindowProcW(box, message, wParam, lParam);
    }
}

bool RegisterBoxClass()
{
    // The static runs the registration once per process and keeps its outcome, failure included. A
    // class that already exists counts as success.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &BoxProc;
        windowClass.lpszClassName = kBoxClassName;
        return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered && RegisterSystemControlClasses();
}

HICON IconOf(UINT type)
{
    // Keeps only the icon bits: 0x34 (MB_ICONWARNING with MB_YESNO) leaves 0x30, the exclamation
    // icon.
    switch (type & 0xF0)
    {
    case MB_ICONHAND: return LoadIconA(nullptr, MAKEINTRESOURCEA(IDI_HAND));
    case MB_ICONQUESTION: return LoadIconA(nullptr, MAKEINTRESOURCEA(IDI_QUESTION));
    case MB_ICONEXCLAMATION: return LoadIconA(nullptr, MAKEINTRESOURCEA(IDI_EXCLAMATION));
    case MB_ICONASTERISK: return LoadIconA(nullptr, MAKEINTRESOURCEA(IDI_ASTERISK));
    default: return nullptr;
    }
}

// The text's size when wrapped at `width` pixels in the controls' font.
SIZE MeasureText(const std::u16string& text, int width)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    // DT_CALCRECT draws nothing and writes the needed size back into `area`. DT_NOPREFIX matches
    // the SS_NOPREFIX of the text control, so an ampersand is measured as it is shown.
    RECT area{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    // The stock font must be out of the DC before the DC is deleted.
    SelectObject(dc, previous);
    DeleteDC(dc);
    return SIZE{area.right - area.left, area.bottom - area.top};
}

std::vector<HWND> BoxButtons(HWND box)
{
    std::vector<HWND> buttons;
    // Tells buttons from the text control by their dialog code; both flags are tested because a
    // button reports one or the other depending on whether it is the default.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (SendMessageW(child, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
            buttons.push_back(child);
    return buttons;
}

// The focused button is the one Return presses and looks it.
void ShowFocusAsDefault(HWND box)
{
    const HWND focus = GetFocus();
    const std::vector<HWND> buttons = BoxButtons(box);
    // When the focus is on no button of the box, the present default keeps its look.
    if (std::find(buttons.begin(), buttons.end(), focus) == buttons.end())
        return;
    for (HWND button : buttons)
    {
        const bool isDefault = (SendMessageW(button, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0;
        // Restyles only the buttons whose look is wrong, so an unchanged focus causes no redraw.
        if (isDefault != (button == focus))
            SendMessageW(button, BM_SETSTYLE, button == focus ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

// The box as a window of its own: caption, icon, text and the set's buttons, the default one
// focused; Return, Escape, Tab, the arrows and the mouse answer it, whether a person in front of
// the display presses them or the answerer's answer does (`asked` is the request's text). It
// runs on the one modal run (RunModal), which holds the owner. 0 when it cannot be shown.
MessageBoxOutcome RunBox(HWND owner, const std::u16string& text, const std::u16string& caption,
                         const std::string& asked, UINT type)
{
    const UINT set = type & MB_TYPEMASK;
    // Nobody to answer and nothing waiting for the thread: the box would be cancelled unseen at
    // its run's first idle moment, so it is neither laid out nor drawn; its line is logged all
    // the same.
    MSG waiting{};
    // PM_NOREMOVE leaves a waiting message in the queue for the run, and with one waiting
    // CancelIfUnattended is not called at all.
    if (!PeekMessageW(&waiting, nullptr, 0, 0, PM_NOREMOVE) &&
        CancelIfUnattended(ModalRequest{ModalKind::MessageBox, owner, asked}))
    {
        MessageBoxOutcome outcome;
        outcome.unattended = true;
        outcome.result = DismissedResult(set);
        return outcome;
    }
    if (!RegisterBoxClass())
        return {};
    const std::vector<BoxButton> buttons = ButtonsOfSet(set);
    // Lives on this stack frame while the window holds its address, so it must be detached before
    // returning.
    BoxState state;
    state.set = set;
    state.icon = IconOf(type);

    const int iconSpace = state.icon ? kIconSize + kMargin : 0;
    // Three buttons take 3 * 84 + 2 * 8 = 268 pixels. With an icon and text of 100 by 16, the
    // content is max(268, 46 + 100) = 268 wide, the client area 268 + 28 = 296 wide and 14 + 32 +
    // 14 + 26 + 14 = 100 high.
    const int buttonsWidth = int(buttons.size()) * kButtonWidth + int(buttons.size() - 1) * kButtonGap;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    // Half the screen, held between 200 and 560: a screen 800 wide gives 400, one 1920 wide gives
    // 560.
    const int textLimit = std::max(200, std::min(560, screenWidth / 2));
    const SIZE textSize = MeasureText(text, textLimit);
    const int contentWidth = std::max<int>(buttonsWidth, iconSpace + textSize.cx);
    const int clientWidth = contentWidth + 2 * kMargin;
    const int textHeight = std::max<int>(textSize.cy, state.icon ? kIconSize : 0);
    const int clientHeight = kMargin + textHeight + kMargin + kButtonHeight + kMargin;

    constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, clientWidth, clientHeight};
    // Grows the client rectangle by the frame and caption; its left and top can turn negative, so
    // the size is taken as differences.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // `owner` may be a child window; the box is owned by, and centred on, its top-level window, or
    // centred on the screen without an owner.
    const HWND ownerRoot = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    RECT area{0, 0, screenWidth, GetSystemMetrics(SM_CYSCREEN)};
    if (ownerRoot)
        GetWindowRect(ownerRoot, &area);
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    const HWND box = CreateWindowExW(0, kBoxClassName, caption.c_str(), style, x, y, width, height, ownerRoot, nullptr,
                                     nullptr, nullptr);
    if (!box)
        return {};
    // Messages sent during creation have already passed with a null state; from here on BoxProc
    // can record an answer.
    SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    CreateWindowExW(0, kStaticClassName, text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                    kMargin + iconSpace, kMargin, textSize.cx, std::max<int>(textSize.cy, 1), box, nullptr, nullptr,
                    nullptr);
    // MB_DEFBUTTON2 (0x100) gives index 1. An index past the last button is clamped to it, so
    // MB_DEFBUTTON3 on an OK box picks index 0.
    const size_t defaultIndex = std::min<size_t>((type >> 8) & 0xF, buttons.size() - 1);
    HWND defaultButton = nullptr;
    int left = (clientWidth - buttonsWidth) / 2;
    const int top = kMargin + textHeight + kMargin;
    for (size_t i = 0; i < buttons.size(); ++i, left += kButtonWidth + kButtonGap)
    {
        const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        // For a child window the menu argument is its identifier, which comes back in the low word
        // of WM_COMMAND's wParam.
        const HWND button = CreateWindowExW(0, kButtonClassName, buttons[i].label, buttonStyle, left, top, kButtonWidth,
                                            kButtonHeight, box, reinterpret_cast<HMENU>(uintptr_t(buttons[i].id)),
                                            nullptr, nullptr);
        if (i == defaultIndex)
            defaultButton = button;
    }

    ModalRun run;
    run.element = box;
    run.owner = ownerRoot;
    run.show = [&] {
        ShowWindow(box, SW_SHOW);
        SetFocus(defaultButton ? defaultButton : box);
        UpdateWindow(box);
    };
    // Also stops when the box is destroyed without an answer, which then counts as dismissed.
    run.running = [&] { return !state.done && IsWindow(box); };
    const ModalRequest request{ModalKind::MessageBox, owner, asked};
    FormAnswers answers;
    run.idle = [&] {
        return AnswerOnForm(request, answers, [box](const ModalAnswer& answer, int) { return PlayOnBox(box, answer); });
    };
    run.take = [&](const MSG& msg) {
        // Messages for the thread's other windows skip the key handling and are simply dispatched.
        // For the box, UseBoxKey comes first, then IsDialogMessageW, and a message either one
        // takes must not be dispatched again. The copy is there because `msg` is const.
        const bool ours = msg.hwnd == box || IsChild(box, msg.hwnd);
        MSG copy = msg;
        if (!ours || (!UseBoxKey(box, msg) && !IsDialogMessageW(box, &copy)))
        {
            TranslateMessage(&copy);
            DispatchMessageW(&copy);
        }
        // Handling the message may have moved the focus or destroyed the box.
        if (IsWindow(box))
            ShowFocusAsDefault(box);
        return true;
    };
    const bool quit = RunModal(run) == ModalMessage::Quit;
    if (IsWindow(box))
    {
        // Cleared first, so messages sent during destruction find no state.
        SetWindowLongPtrW(box, GWLP_USERDATA, 0);
        DestroyWindow(box);
    }
    MessageBoxOutcome outcome;
    outcome.unattended = answers.answer.unattended;
    // A chosen button the box does not press gives 0, as a box that could not be answered.
    if (state.done && !quit)
        outcome.result = state.result;
    else if (!quit && answers.refused && answers.answer.action == ModalAnswer::Action::Choose)
        outcome.result = 0;
    else
        outcome.result = DismissedResult(set);
    return outcome;
}

// Null gives an empty string, since a string must not be built from a null pointer.
std::u16string Wide(LPCWSTR text)
{
    return text ? std::u16string(text) : std::u16string();
}
} // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    // A null caption is shown as "Error", but the request's text then starts with an empty caption
    // line.
    return RunBox(owner, Wide(text), caption ? Wide(caption) : u"Error", Narrow(caption) + "\n" + Narrow(text), type)
        .result;
}

MessageBoxOutcome RunMessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    const std::u16string wideText = Detail::WidenForm(text != nullptr ? text : "");
    const std::u16string wideCaption = Detail::WidenForm(caption != nullptr ? caption : "");
    // The request's text is made from the widened strings, so the answerer reads what the box
    // shows, replaced sequences included. A null caption stays empty here.
    return RunBox(owner, wideText, wideCaption, Narrow(wideCaption.c_str()) + "\n" + Narrow(wideText.c_str()), type);
}

int MessageBoxUtf8(HWND owner, const char* text, const char* caption, UINT type)
{
    return RunMessageBox(owner, text, caption, type).result;
}

} // namespace Velmo::Win32
