#include "Platform/Win32/ColorDialog.h"

#include <mutex>
#include <string>

#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/ModalAnswers.h"

namespace Velmo::Win32
{
namespace
{
constexpr LPCWSTR kChooserClass = u"Velmo.Win32.ChooseColor";
// The notification a colour field sends when its text changes.
constexpr WORD kFieldChanged = 0x0300;
constexpr int kColourFields[3] = {COLOR_RED, COLOR_GREEN, COLOR_BLUE};

struct ChooserState
{
    CHOOSECOLORW* record = nullptr;
    LPCCHOOKPROC hook = nullptr;
};

std::mutex chooserRecordLock;
Testing::ColorDialogRecord lastChooser;

// The state of an open chooser; null for any other window.
ChooserState* ChooserStateOf(HWND dialog)
{
    WCHAR name[64] = {};
    if (!IsWindow(dialog) || GetClassNameW(dialog, name, 64) <= 0 || std::u16string(name) != kChooserClass)
        return nullptr;
    return reinterpret_cast<ChooserState*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

LRESULT ChooserProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        if (ChooserState* state = ChooserStateOf(window); state != nullptr && state->hook != nullptr)
        {
            state->hook(window, message, wParam, lParam);
            return 0;
        }
    return DefWindowProcW(window, message, wParam, lParam);
}

void ShowColour(HWND dialog, COLORREF colour)
{
    const BYTE parts[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    for (int i = 0; i < 3; ++i)
        SetDlgItemTextA(dialog, kColourFields[i], std::to_string(parts[i]).c_str());
}

HWND CreateChooserWindow(HWND owner)
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &ChooserProcedure;
        windowClass.lpszClassName = kChooserClass;
        RegisterClassExW(&windowClass);
    });
    if (!RegisterSystemControlClasses())
        return nullptr;
    const HWND dialog = CreateWindowExW(0, kChooserClass, u"Color", WS_POPUP, 0, 0, 0, 0,
                                        IsWindow(owner) ? owner : nullptr, nullptr, nullptr, nullptr);
    if (!dialog)
        return nullptr;
    for (int field : kColourFields)
        if (!CreateWindowExW(0, kStaticClassName, u"0", WS_CHILD, 0, 0, 0, 0, dialog,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(field)), nullptr, nullptr))
        {
            DestroyWindow(dialog);
            return nullptr;
        }
    return dialog;
}
} // namespace

BOOL ChooseColorW(CHOOSECOLORW* chooser)
{
    if (!chooser || chooser->lStructSize != sizeof(CHOOSECOLORW))
    {
        LogModalLine("Colour dialog not shown: malformed record");
        return FALSE;
    }
    const COLORREF initial = (chooser->Flags & CC_RGBINIT) ? (chooser->rgbResult & 0xFFFFFF) : 0;
    // A child window as owner stands for its top-level window, as with the system's dialogs.
    const HWND owner = IsWindow(chooser->hwndOwner) ? GetAncestor(chooser->hwndOwner, GA_ROOT) : nullptr;
    const HWND dialog = CreateChooserWindow(owner);
    if (!dialog)
    {
        LogModalLine("Colour dialog not shown: its window could not be made");
        return FALSE;
    }
    ChooserState state;
    state.record = chooser;
    state.hook = (chooser->Flags & CC_ENABLEHOOK) ? chooser->lpfnHook : nullptr;
    ShowColour(dialog, initial);
    {
        std::lock_guard<std::mutex> lock(chooserRecordLock);
        lastChooser = Testing::ColorDialogRecord{};
        lastChooser.owner = chooser->hwndOwner;
        lastChooser.dialog = dialog;
        lastChooser.flags = chooser->Flags;
        lastChooser.initial = initial;
    }
    // Modal: the owner takes no input while the chooser is open.
    const bool disableOwner = owner != nullptr && IsWindowEnabled(owner);
    if (disableOwner)
        EnableWindow(owner, FALSE);
    if (state.hook)
        state.hook(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(chooser));
    // Picks reach the hook only once it has seen WM_INITDIALOG.
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));

    ModalRequest request;
    request.kind = ModalKind::ColorDialog;
    request.window = dialog;
    request.text = "Color";
    const ModalAnswer answer = AskModalAnswerUntilSettled(request);
    {
        std::lock_guard<std::mutex> lock(chooserRecordLock);
        if (lastChooser.dialog == dialog)
            ++lastChooser.asked;
    }
    const bool chosen = answer.action == ModalAnswer::Action::Choose && answer.error == 0;
    if (chosen)
        chooser->rgbResult = answer.colour & 0xFFFFFF;

    SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
    if (disableOwner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    DestroyWindow(dialog);
    return chosen ? TRUE : FALSE;
}

namespace Testing
{
bool PickChooserColor(HWND dialog, COLORREF colour)
{
    ChooserState* state = ChooserStateOf(dialog);
    if (state == nullptr)
        return false;
    ShowColour(dialog, colour & 0xFFFFFF);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(COLOR_RED, kFieldChanged),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, COLOR_RED)));
    return true;
}

ColorDialogRecord GetLastColorDialog()
{
    std::lock_guard<std::mutex> lock(chooserRecordLock);
    return lastChooser;
}
} // namespace Testing
} // namespace Velmo::Win32
