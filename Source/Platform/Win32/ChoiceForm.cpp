/*
 * Builds a modal form around a drop-down list, runs it and reports the item picked. RunChoiceForm
 * creates the windows and fills the list, then hands control to RunModalWindow until the shared
 * state stops running. ChoiceProc ends the run on a button, Return, Escape or close, while
 * TypeAheadProc sits in front of the list's own procedure and turns typed letters into a
 * selection. Both procedures reach one ChoiceState on RunChoiceForm's stack, so it is attached
 * after the windows exist and detached before they are destroyed.
 */
#include "Platform/Win32/ChoiceForm.h"

#include "Platform/Win32/ComboBox.h"
#include "Platform/Win32/Controls.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/ModalForms.h"

#include <string>

namespace Velmo::Win32
{
namespace
{
constexpr char16_t kChoiceClassName[] = u"VelmoDropDownDialog";
constexpr char kTypeAheadProperty[] = "VelmoTypeAhead";
constexpr int kOkId = 1;
constexpr int kCancelId = 2;

// Letters typed within this time go on one search.
constexpr DWORD kTypeAheadMs = 1000;

std::u16string WideChoiceText(const char* text)
{
    return Detail::WidenForm(text != nullptr ? text : "");
}

// Folds ASCII capitals only: 'Q' becomes 'q', while 'É' and 'é' stay different letters to the
// search.
char16_t Folded(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// Lives on the stack of RunChoiceForm; the form holds it as user data and the list as a property,
// and neither may keep the pointer after that call returns.
struct ChoiceState
{
    bool running = true;
    bool confirmed = false;
    WNDPROC listProcedure = nullptr;
    std::u16string typed;
    DWORD lastTyped = 0;
};

// Null until RunChoiceForm attaches the state and again once it detaches it, so messages sent
// during creation and destruction get default handling.
ChoiceState* ChoiceStateOf(HWND window)
{
    return reinterpret_cast<ChoiceState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT ChoiceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (ChoiceState* state = ChoiceStateOf(window))
        switch (message)
        {
        case WM_COMMAND:
            // Only the two button identifiers end the run; notifications from the list carry
            // kChoiceListId and are swallowed.
            if (LOWORD(static_cast<uintptr_t>(wParam)) == kOkId || LOWORD(static_cast<uintptr_t>(wParam)) == kCancelId)
            {
                state->confirmed = LOWORD(static_cast<uintptr_t>(wParam)) == kOkId;
                state->running = false;
            }
            return 0;
        case WM_KEYDOWN:
            if (wParam == WPARAM(VK_RETURN) || wParam == WPARAM(VK_ESCAPE))
            {
                state->confirmed = wParam == WPARAM(VK_RETURN);
                state->running = false;
            }
            return 0;
        case WM_CLOSE:
            // `confirmed` stays false here, so closing the box counts as a cancel.
            state->running = false;
            return 0;
        case WM_ERASEBKGND:
        {
            RECT client{};
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
        default: break;
        }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The list takes typed letters as a search for the item they begin.
LRESULT TypeAheadProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = reinterpret_cast<ChoiceState*>(GetPropA(list, kTypeAheadProperty));
    if (!state)
        return DefWindowProcW(list, message, wParam, lParam);
    // Control characters such as Backspace, Return and Escape lie below 0x20 and go on to the
    // list's own procedure.
    if (message == WM_CHAR && wParam >= 0x20)
    {
        const DWORD now = GetTickCount();
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to
        // 0x00000100 gives 0x200, or 512 ms, so the search goes on.
        if (now - state->lastTyped > kTypeAheadMs)
            state->typed.clear();
        state->lastTyped = now;
        state->typed.push_back(Folded(char16_t(wParam)));
        const int count = int(SendMessageW(list, CB_GETCOUNT, 0, 0));
        // Each letter searches again from the top with the whole typed text, and the first match
        // wins. With "Sine" and "Square", "s" picks Sine and a quick "q" moves on to Square;
        // without a match the selection stays.
        for (int i = 0; i < count; ++i)
        {
            const auto length = SendMessageW(list, CB_GETLBTEXTLEN, WPARAM(i), 0);
            // Skipping shorter items keeps the comparison below inside the text; an error length
            // of -1 is skipped too, as `typed` holds at least one letter.
            if (length < LRESULT(state->typed.size()))
                continue;
            // One unit more than the length, for the terminating null that CB_GETLBTEXT writes.
            std::u16string item(size_t(length) + 1, u'\0');
            SendMessageW(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()));
            bool starts = true;
            for (size_t c = 0; c < state->typed.size() && starts; ++c)
                starts = Folded(item[c]) == state->typed[c];
            if (starts)
            {
                SendMessageW(list, CB_SETCURSEL, WPARAM(i), 0);
                break;
            }
        }
        return 0;
    }
    return CallWindowProcW(state->listProcedure, list, message, wParam, lParam);
}

bool RegisterChoiceClass()
{
    // Tried once per process and the result kept; a class that already exists counts as
    // registered.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &ChoiceProc;
        windowClass.lpszClassName = kChoiceClassName;
        return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered && RegisterSystemControlClasses() && EnsureComboBoxClass();
}
} // namespace

bool IsChoiceForm(HWND window)
{
    WCHAR className[32] = {};
    return window != nullptr && GetClassNameW(window, className, 32) > 0 &&
           std::u16string(className) == kChoiceClassName;
}

ChoiceFormEnd RunChoiceForm(HWND owner, const char* title, const char* prompt, const std::vector<std::string>& items,
                            int& chosen)
{
    // Set before anything can fail, so every end but Confirmed leaves -1.
    chosen = -1;
    if (!RegisterChoiceClass())
        return ChoiceFormEnd::Unavailable;
    constexpr int clientWidth = 340, clientHeight = 118, margin = 12, buttonWidth = 84, buttonHeight = 26;
    constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    // The adjusted frame can start at negative coordinates, so its size is taken as a difference.
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const HWND ownerRoot = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (ownerRoot)
        GetWindowRect(ownerRoot, &area);
    const std::u16string caption = WideChoiceText(title);
    const HWND window = CreateWindowExW(0, kChoiceClassName, caption.c_str(), style,
                                        area.left + (area.right - area.left - width) / 2,
                                        area.top + (area.bottom - area.top - height) / 2, width, height, ownerRoot,
                                        nullptr, nullptr, nullptr);
    if (!window)
        return ChoiceFormEnd::Unavailable;
    ChoiceState state;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    const std::u16string promptText = WideChoiceText(prompt);
    CreateWindowExW(0, kStaticClassName, promptText.c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX, margin, margin,
                    clientWidth - 2 * margin, 20, window, nullptr, nullptr, nullptr);
    const HWND list = CreateWindowExW(0, WC_COMBOBOXW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST,
                                      margin, 38, clientWidth - 2 * margin, 24, window,
                                      reinterpret_cast<HMENU>(uintptr_t(kChoiceListId)), nullptr, nullptr);
    for (const std::string& item : items)
    {
        const std::u16string wide = WideChoiceText(item.c_str());
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
    // With no items nothing gets selected, and even Return then ends as Cancelled.
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    state.listProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TypeAheadProc)));
    SetPropA(list, kTypeAheadProperty, &state);
    // Laid out from the right and bottom edges: the top is 118 - 12 - 26 = 80, OK starts at 152
    // and Cancel at 244, 8 apart.
    const int buttonsTop = clientHeight - margin - buttonHeight;
    CreateWindowExW(0, kButtonClassName, u"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                    clientWidth - margin - 2 * buttonWidth - 8, buttonsTop, buttonWidth, buttonHeight, window,
                    reinterpret_cast<HMENU>(uintptr_t(kOkId)), nullptr, nullptr);
    CreateWindowExW(0, kButtonClassName, u"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                    clientWidth - margin - buttonWidth, buttonsTop, buttonWidth, buttonHeight, window,
                    reinterpret_cast<HMENU>(uintptr_t(kCancelId)), nullptr, nullptr);

    // Shown by the modal run, once the owner takes no input.
    bool unattended = false;
    // An answer is played with a person's keys: Tab to the list, Home and Down to the chosen
    // item, Return; a dismissal is Escape.
    const FormPlayer play = [window, list](const ModalAnswer& answer, int) {
        if (answer.action != ModalAnswer::Action::Choose)
        {
            PostFormEscape(window);
            return FormPlay::Posted;
        }
        // The range is checked first, so an impossible choice is refused before any key is posted.
        if (answer.choice < 0 || answer.choice >= int(SendMessageW(list, CB_GETCOUNT, 0, 0)) || !PostTabsTo(window, list))
            return FormPlay::Refused;
        // Home makes the count independent of the current selection: choice 2 is Home, Down, Down,
        // Return.
        PostFormKey(list, VK_HOME);
        for (int item = 0; item < answer.choice; ++item)
            PostFormKey(list, VK_DOWN);
        PostFormKey(list, VK_RETURN);
        return FormPlay::Posted;
    };
    const ModalWindowEnd end =
        RunModalWindow(window, title != nullptr ? title : "", [&] { return state.running && IsWindow(window); }, true,
                       &unattended, play);
    // Read while the list still exists; if the form was destroyed during the run, this is -1.
    const int selection = IsWindow(list) ? int(SendMessageW(list, CB_GETCURSEL, 0, 0)) : -1;
    if (IsWindow(window))
    {
        // The list's own procedure gets its last messages, so that it frees its state.
        RemovePropA(list, kTypeAheadProperty);
        if (state.listProcedure)
            SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(state.listProcedure));
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    // Tested before the general case below, which would report this dismissal as Cancelled.
    if (end == ModalWindowEnd::Dismissed && unattended)
        return ChoiceFormEnd::Unattended;
    if (end != ModalWindowEnd::Finished || !state.confirmed || selection < 0 || size_t(selection) >= items.size())
        return ChoiceFormEnd::Cancelled;
    chosen = selection;
    return ChoiceFormEnd::Confirmed;
}
} // namespace Velmo::Win32
