#include "Platform/Win32/ColorDialog.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#include "Platform/Win32/Controls.h"
#include "Platform/Win32/DialogKeys.h"
#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/ModalForms.h"

namespace Velmo::Win32
{
namespace
{
constexpr LPCWSTR kChooserClass = u"Velmo.Win32.ChooseColor";
// The notification a colour field sends when its text changes.
constexpr WORD kFieldChanged = 0x0300;
constexpr int kColourFields[3] = {COLOR_RED, COLOR_GREEN, COLOR_BLUE};

struct ChooserForm;

struct ChooserState
{
    CHOOSECOLORW* record = nullptr;
    LPCCHOOKPROC hook = nullptr;
    ChooserForm* form = nullptr;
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


void ShowColour(HWND dialog, COLORREF colour)
{
    const BYTE parts[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    for (int i = 0; i < 3; ++i)
        SetDlgItemTextA(dialog, kColourFields[i], std::to_string(parts[i]).c_str());
}

// The chooser as a person sees it: a swatch of the colour, its red, green and blue fields
// (0-255), OK and Cancel; Tab and Shift+Tab move between them, Return takes the colour, Escape
// and the close box cancel. The fields are the chooser's colour fields themselves, the layer's
// Edit field (caret, selection, Home and End, Ctrl+A, typing replaces the selection), each
// reached with its text selected; they take digits only, up to 255, and Up and Down step the
// value. The hook sees every change as it would a pick.
enum ChooserPart
{
    RedPart,
    GreenPart,
    BluePart,
    ChooserOkPart,
    ChooserCancelPart,
    ChooserPartCount
};

constexpr int kChooserFormWidth = 300;
constexpr int kChooserFormHeight = 150;

struct ChooserForm
{
    HWND dialog = nullptr;
    int focus = RedPart;
    bool done = false;
    bool chosen = false;

    static RECT FieldRect(int part)
    {
        const int row = Detail::GetFormMetrics().rowHeight + 4;
        return RECT{190, 10 + part * (row + 8), 290, 10 + part * (row + 8) + row};
    }
    static RECT ButtonRect(int part)
    {
        const int row = Detail::GetFormMetrics().rowHeight + 4;
        const int y = kChooserFormHeight - 10 - row;
        return part == ChooserOkPart ? RECT{100, y, 190, y + row} : RECT{200, y, 290, y + row};
    }

    HWND Field(int part) const { return GetDlgItem(dialog, kColourFields[part]); }
    int Component(int part) const
    {
        char text[16] = {};
        GetDlgItemTextA(dialog, kColourFields[part], text, sizeof text);
        return std::clamp(std::atoi(text), 0, 255);
    }
    COLORREF Colour() const { return RGB(BYTE(Component(RedPart)), BYTE(Component(GreenPart)), BYTE(Component(BluePart))); }

    // Puts the text in the field and tells the chooser, as a pick does.
    void SetField(int part, const std::string& text)
    {
        SetDlgItemTextA(dialog, kColourFields[part], text.c_str());
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kColourFields[part], kFieldChanged),
                     reinterpret_cast<LPARAM>(Field(part)));
        InvalidateRect(dialog, nullptr, FALSE);
    }

    // The part with the keyboard; a field reached so has its text selected, so that typing
    // replaces it.
    void Focus(int part)
    {
        focus = part;
        if (part <= BluePart)
        {
            SetFocus(Field(part));
            SendMessageW(Field(part), EM_SETSEL, 0, -1);
        }
        else
            SetFocus(dialog);
        InvalidateRect(dialog, nullptr, FALSE);
    }

    void Finish(bool ok)
    {
        chosen = ok;
        done = true;
    }

    // Carries an answer out as a person types it: Tab round to the red field (reached so, its
    // text is selected and typing replaces it), each component typed with Tab between them,
    // then Return. A dismissal, or an answer that fails with an error, is Escape.
    FormPlay Play(const ModalAnswer& answer) const
    {
        if (answer.action != ModalAnswer::Action::Choose || answer.error != 0)
        {
            PostFormKey(dialog, VK_ESCAPE);
            return FormPlay::Posted;
        }
        const int tabs = focus == RedPart ? ChooserPartCount : (ChooserPartCount - focus) % ChooserPartCount;
        for (int i = 0; i < tabs; ++i)
            PostFormKey(dialog, VK_TAB);
        const BYTE parts[3] = {GetRValue(answer.colour), GetGValue(answer.colour), GetBValue(answer.colour)};
        for (int part = RedPart; part <= BluePart; ++part)
        {
            if (part != RedPart)
                PostFormKey(dialog, VK_TAB);
            PostFormText(dialog, std::to_string(parts[part]));
        }
        PostFormKey(dialog, VK_RETURN);
        return FormPlay::Posted;
    }

    // Whether the digit `c` typed into the field keeps it a component (at most 255).
    bool TakesDigit(int part, char16_t c) const
    {
        char text[16] = {};
        GetDlgItemTextA(dialog, kColourFields[part], text, sizeof text);
        DWORD start = 0, end = 0;
        SendMessageW(Field(part), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const std::string now = text;
        const std::string next = now.substr(0, std::min<size_t>(start, now.size())) + char(c) +
                                 now.substr(std::min<size_t>(end, now.size()));
        return next.size() <= 3 && std::atoi(next.c_str()) <= 255;
    }

    void OnKey(const MSG& msg)
    {
        const bool field = focus <= BluePart;
        if (msg.message == WM_CHAR)
        {
            const auto c = char16_t(msg.wParam);
            // Digits and the control characters the field edits with (Backspace); nothing else
            // is a component's text.
            const bool digit = c >= u'0' && c <= u'9';
            if (field && ((digit && TakesDigit(focus, c)) || (!digit && c < 0x20)))
                SendMessageW(Field(focus), msg.message, msg.wParam, msg.lParam);
            return;
        }
        if (msg.message != WM_KEYDOWN)
        {
            if (field)
                SendMessageW(Field(focus), msg.message, msg.wParam, msg.lParam);
            return;
        }
        const DialogKey dialogKey = ReadDialogKey(msg, 0);
        if (dialogKey == DialogKey::Cancel || dialogKey == DialogKey::Accept)
        {
            Finish(dialogKey == DialogKey::Accept && focus != ChooserCancelPart);
            return;
        }
        if (dialogKey != DialogKey::None)
        {
            Focus((focus + (dialogKey == DialogKey::Previous ? ChooserPartCount - 1 : 1)) % ChooserPartCount);
            return;
        }
        switch (int(msg.wParam))
        {
        case VK_SPACE:
            if (!field)
                Finish(focus == ChooserOkPart);
            return;
        case VK_UP:
        case VK_DOWN:
            if (field)
                SetField(focus, std::to_string(std::clamp(Component(focus) + (int(msg.wParam) == VK_UP ? 1 : -1), 0, 255)));
            return;
        default: break;
        }
        // The field's caret, selection and editing keys are the Edit field's.
        if (field)
            SendMessageW(Field(focus), msg.message, msg.wParam, msg.lParam);
    }

    void OnPress(POINT at)
    {
        for (int part = 0; part < ChooserPartCount; ++part)
        {
            const RECT area = part <= BluePart ? FieldRect(part) : ButtonRect(part);
            if (!PtInRect(&area, at))
                continue;
            if (part <= BluePart)
                Focus(part);
            else
                Finish(part == ChooserOkPart);
            return;
        }
    }

    void Paint(HDC hdc) const
    {
        RECT client{};
        GetClientRect(dialog, &client);
        Detail::FillFormRect(hdc, client, Detail::kFormFace);
        const RECT swatch{10, 10, 110, 10 + 3 * (Detail::GetFormMetrics().rowHeight + 12) - 8};
        Detail::FillFormRect(hdc, swatch, Colour());
        Detail::FrameFormRect(hdc, swatch, RGB(122, 122, 122));
        static const char16_t* const labels[] = {u"Red:", u"Green:", u"Blue:"};
        const int offset = (Detail::GetFormMetrics().rowHeight + 4 - Detail::GetFormMetrics().textHeight) / 2;
        for (int part = RedPart; part <= BluePart; ++part)
        {
            const RECT area = FieldRect(part);
            Detail::PaintFormText(hdc, 130, area.top + offset, labels[part], RGB(0, 0, 0));
            // The field's Edit paints inside this frame.
            Detail::FillFormRect(hdc, area, RGB(255, 255, 255));
            Detail::FrameFormRect(hdc, area, focus == part ? Detail::kFormFocus : RGB(122, 122, 122), focus == part ? 2 : 1);
        }
        Detail::PaintFormButton(hdc, ButtonRect(ChooserOkPart), u"OK", focus == ChooserOkPart, true);
        Detail::PaintFormButton(hdc, ButtonRect(ChooserCancelPart), u"Cancel", focus == ChooserCancelPart, false);
    }
};

// The field part a colour field's identifier names; -1 for another control.
int FieldPart(int id)
{
    for (int part = RedPart; part <= BluePart; ++part)
        if (kColourFields[part] == id)
            return part;
    return -1;
}

LRESULT ChooserProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ChooserState* state = ChooserStateOf(window);
    if (message == WM_COMMAND && state != nullptr)
    {
        // A field's change reaches the hook (and the swatch); a click into a field makes it
        // the form's part.
        const int part = FieldPart(LOWORD(uintptr_t(wParam)));
        if (HIWORD(uintptr_t(wParam)) == kFieldChanged)
        {
            if (state->hook != nullptr)
                state->hook(window, message, wParam, lParam);
            InvalidateRect(window, nullptr, FALSE);
        }
        else if (HIWORD(uintptr_t(wParam)) == EN_SETFOCUS && part >= 0 && state->form != nullptr &&
                 state->form->focus != part)
        {
            state->form->focus = part;
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    }
    if (ChooserForm* form = state ? state->form : nullptr)
        switch (message)
        {
        case WM_PAINT:
        {
            PAINTSTRUCT paint;
            const HDC hdc = BeginPaint(window, &paint);
            form->Paint(hdc);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_ERASEBKGND: return 1;
        case WM_LBUTTONDOWN:
            form->OnPress(POINT{int(short(LOWORD(uintptr_t(lParam)))), int(short(HIWORD(uintptr_t(lParam))))});
            return 0;
        case WM_CLOSE: form->Finish(false); return 0;
        default: break;
        }
    return DefWindowProcW(window, message, wParam, lParam);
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
    const HWND dialog = Detail::CreateFormWindow(kChooserClass, u"Color", owner, kChooserFormWidth, kChooserFormHeight);
    if (!dialog)
        return nullptr;
    // The colour fields: Edit fields inside the frames the form paints.
    for (int part = RedPart; part <= BluePart; ++part)
    {
        const RECT area = ChooserForm::FieldRect(part);
        const HWND field = CreateWindowExW(0, kEditClassName, u"0", WS_CHILD | WS_VISIBLE, area.left + 2, area.top + 2,
                                           area.right - area.left - 4, area.bottom - area.top - 4, dialog,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kColourFields[part])), nullptr,
                                           nullptr);
        if (!field)
        {
            DestroyWindow(dialog);
            return nullptr;
        }
        SendMessageW(field, WM_SETFONT, reinterpret_cast<WPARAM>(Detail::GetFormFont()), 0);
        SendMessageW(field, EM_SETLIMITTEXT, 3, 0);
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
    if (state.hook)
        state.hook(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(chooser));
    ChooserForm form;
    form.dialog = dialog;
    state.form = &form;
    // Picks reach the hook only once it has seen WM_INITDIALOG.
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));

    const ModalRequest request{ModalKind::ColorDialog, dialog, "Color"};
    FormAnswers answers;
    // The red field has the keyboard, its text selected.
    Detail::RunFormLoop(
        dialog, owner, [&form] { return !form.done; }, [&form](const MSG& msg) { form.OnKey(msg); },
        [&form] { form.Focus(RedPart); },
        [&] { return AnswerOnForm(request, answers, [&form](const ModalAnswer& answer, int) { return form.Play(answer); }); });
    {
        std::lock_guard<std::mutex> lock(chooserRecordLock);
        if (lastChooser.dialog == dialog)
            ++lastChooser.asked;
    }
    const bool chosen = form.done && form.chosen;
    if (chosen)
        chooser->rgbResult = form.Colour();

    SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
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
