/*
 * Edits a string control's value in a small popup that does not wait for an answer: Show returns
 * at once and later messages drive the dialog. Create loads the current value into text, OnChar
 * changes that copy, and the control is written only by Apply. Escape and the close box hide the
 * window without writing. The window stays alive between showings and is destroyed with the
 * object.
 */
#include "Velmo/Audio/Plugin/GUI/GUISysStringFineEditDialog.h"

#include "Velmo/Audio/Plugin/GUI/FineEditTyping.h"
#include "Velmo/DataModel/Controls/BaseStringViewer.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
constexpr Win32::LPCWSTR kStringDialogClassName = u"VelmoStringFineEditDialog";
// Typed text is bounded.
constexpr size_t kMaxStringLength = 4096;
} // namespace

CGUISysStringFineEditDialog::CGUISysStringFineEditDialog(Controls::CStringControl& control) : control(control) {}

CGUISysStringFineEditDialog::~CGUISysStringFineEditDialog()
{
    if (handle)
    {
        // Detaches the object before DestroyWindow, whose messages would otherwise reach it during
        // destruction.
        Win32::SetWindowLongPtrW(handle, Win32::GWLP_USERDATA, 0);
        Win32::DestroyWindow(handle);
    }
}

bool CGUISysStringFineEditDialog::Create(Win32::HWND parent)
{
    if (handle)
        return true;
    static bool registered = false;
    RegisterFineEditClass(registered, kStringDialogClassName, &WindowProc);
    handle = Win32::CreateWindowExW(0, kStringDialogClassName, u"", Win32::WS_POPUP | Win32::WS_CAPTION, 0, 0, 200,
                                    48, parent, nullptr, nullptr, this);
    if (!handle)
        return false;
    Win32::SetWindowLongPtrW(handle, Win32::GWLP_USERDATA, reinterpret_cast<Win32::LONG_PTR>(this));
    GUI::SetWindowTextUtf8(handle, control.GetInfo().GetName());
    const char* current = control.GetValue();
    // A null value has to become an empty string, since assigning a null pointer to text is not
    // allowed.
    text = current ? current : "";
    return true;
}

void CGUISysStringFineEditDialog::SetPosition(const Core::C2DPoint& point)
{
    // The two zeros are the size, which SWP_NOSIZE makes Windows ignore; the focus stays where it
    // is.
    if (handle)
        Win32::SetWindowPos(handle, nullptr, point.x, point.y, 0, 0,
                            Win32::SWP_NOSIZE | Win32::SWP_NOZORDER | Win32::SWP_NOACTIVATE);
}

void CGUISysStringFineEditDialog::SetTopMost()
{
    if (handle)
        Win32::SetWindowPos(handle, Win32::HWND_TOPMOST, 0, 0, 0, 0, Win32::SWP_NOSIZE | Win32::SWP_NOMOVE);
}

void CGUISysStringFineEditDialog::Show(bool show)
{
    if (!handle)
        return;
    Win32::ShowWindow(handle, show ? Win32::SW_SHOW : Win32::SW_HIDE);
    if (show)
    {
        // Reset only on showing, so that Apply can set it and then hide the window without losing
        // the result.
        applied = false;
        Win32::SetActiveWindow(handle);
        Win32::SetFocus(handle);
    }
}

void CGUISysStringFineEditDialog::Apply()
{
    control.BeginCapture();
    control.SetValue(text.c_str());
    control.EndCapture();
    applied = true;
    Show(false);
}

void CGUISysStringFineEditDialog::OnChar(char16_t character)
{
    // Backspace lies below 0x20 and needs its own branch; other control characters and 0x7F are
    // dropped, and at 4096 nothing more is added.
    if (character == u'\b')
        EraseLastUtf8(text);
    else if (character >= 0x20 && character != 0x7F && text.size() < kMaxStringLength)
        AppendTypedUtf8(text, character);
}

Win32::LRESULT CGUISysStringFineEditDialog::WindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                                       Win32::LPARAM lParam)
{
    auto* dialog =
        reinterpret_cast<CGUISysStringFineEditDialog*>(Win32::GetWindowLongPtrW(hwnd, Win32::GWLP_USERDATA));
    if (dialog)
        switch (message)
        {
        case Win32::WM_CHAR:
            // Enter and Escape act in WM_KEYDOWN; their character messages are swallowed here.
            if (wParam != u'\r' && wParam != 0x1B)
                dialog->OnChar(static_cast<char16_t>(wParam));
            return 0;
        case Win32::WM_KEYDOWN:
            if (wParam == Win32::VK_RETURN)
                dialog->Apply();
            else if (wParam == Win32::VK_ESCAPE)
                dialog->Show(false);
            return 0;
        case Win32::WM_CLOSE:
            dialog->Show(false);
            return 0;
        default:
            break;
        }
    return Win32::DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace Velmo::DataModel::GUIWidgets
