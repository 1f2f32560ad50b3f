/*
 * Runs a small modal popup in which the text of a parameter's value is typed and then handed back
 * to the control. Create makes the window and loads the text, and Show(true) blocks in a message
 * loop until running is cleared. WindowProc turns keys into OnChar, Apply or Close; both endings
 * pass through Close, which clears running, hides the window and returns the focus. Create has to
 * succeed first, since the other window calls do nothing without a handle.
 */
#include "Velmo/Audio/Plugin/GUI/GUISysParamFineEditDialog.h"

#include "Platform/Win32/ModalAnswers.h"
#include "Velmo/Audio/Plugin/GUI/FineEditTyping.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUI/WindowHelpers.h"

#include <memory>

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
constexpr Win32::LPCWSTR kClassName = u"VelmoParamFineEditDialog";
// Typed text is bounded: a value needs a few dozen characters at most.
constexpr size_t kMaxTextLength = 256;
} // namespace

CGUISysParamFineEditDialog::CGUISysParamFineEditDialog(Controls::CParamControl& control) : control(control) {}

CGUISysParamFineEditDialog::~CGUISysParamFineEditDialog()
{
    running = false;
    if (handle)
    {
        // The stored pointer is cleared first, because DestroyWindow sends messages to WindowProc
        // while this object is being torn down.
        Win32::SetWindowLongPtrW(handle, Win32::GWLP_USERDATA, 0);
        Win32::DestroyWindow(handle);
    }
}

bool CGUISysParamFineEditDialog::Create(Win32::HWND parent)
{
    if (handle)
        return true;
    static bool registered = false;
    RegisterFineEditClass(registered, kClassName, &WindowProc);
    handle = Win32::CreateWindowExW(0, kClassName, u"", Win32::WS_POPUP | Win32::WS_CAPTION, 0, 0, 160, 48, parent,
                                    nullptr, nullptr, this);
    if (!handle)
        return false;
    // Messages sent during CreateWindowExW arrive before this pointer is set, so WindowProc leaves
    // them to DefWindowProcW.
    Win32::SetWindowLongPtrW(handle, Win32::GWLP_USERDATA, reinterpret_cast<Win32::LONG_PTR>(this));
    text.clear();
    if (Controls::IWritableParamObject* param = control.GetParam())
    {
        GUI::SetWindowTextUtf8(handle, param->GetInfo().GetName());
        std::unique_ptr<char[]> current(param->GetValueAsText());
        if (current)
            text = current.get();
    }
    return true;
}

void CGUISysParamFineEditDialog::SetPosition(const Core::C2DPoint& point)
{
    if (handle)
        Win32::SetWindowPos(handle, nullptr, point.x, point.y, 0, 0,
                            Win32::SWP_NOSIZE | Win32::SWP_NOZORDER | Win32::SWP_NOACTIVATE);
}

void CGUISysParamFineEditDialog::SetTopMost()
{
    if (handle)
        Win32::SetWindowPos(handle, Win32::HWND_TOPMOST, 0, 0, 0, 0, Win32::SWP_NOSIZE | Win32::SWP_NOMOVE);
}

void CGUISysParamFineEditDialog::Show(bool show)
{
    if (!handle)
        return;
    if (!show)
    {
        Win32::ShowWindow(handle, Win32::SW_HIDE);
        return;
    }
    // A nested call while the loop runs must not start a second one or overwrite previousFocus.
    if (running)
        return;
    // Keys go back where they were once the dialog closes.
    previousFocus = Win32::GetFocus();
    Win32::ShowWindow(handle, Win32::SW_SHOW);
    Win32::SetActiveWindow(handle);
    Win32::SetFocus(handle);
    running = true;
    applied = false;
    const char* name = control.GetParam() ? control.GetParam()->GetInfo().GetName() : nullptr;
    Win32::RunModalWindow(handle, name ? name : "", [this] { return running && handle != nullptr; });
    // If the loop ended with running still set, this call restores the focus; after an earlier
    // Close it finds running false and only hides the window again.
    Close();
}

void CGUISysParamFineEditDialog::Close()
{
    const bool wasRunning = running;
    running = false;
    if (!handle)
        return;
    Win32::ShowWindow(handle, Win32::SW_HIDE);
    // The previous window may have been destroyed in the meantime, so it is checked; its top-level
    // window is activated before the focus moves.
    if (wasRunning && previousFocus && Win32::IsWindow(previousFocus))
    {
        if (Win32::HWND top = Win32::GetAncestor(previousFocus, Win32::GA_ROOT))
            Win32::SetActiveWindow(top);
        Win32::SetFocus(previousFocus);
    }
}

void CGUISysParamFineEditDialog::Apply()
{
    Controls::IWritableParamObject* param = control.GetParam();
    // A missing parameter or a disabled control discards the text: applied stays false, yet the
    // dialog closes.
    if (param && control.IsEnabled())
    {
        control.BeginCapture();
        param->SetValueFromText(text.c_str());
        control.EndCapture();
        applied = true;
    }
    Close();
}

void CGUISysParamFineEditDialog::OnChar(char16_t character)
{
    // The length is tested before appending, so at 256 only backspace still has an effect; control
    // characters such as tab are dropped.
    if (character == u'\b')
        EraseLastUtf8(text);
    else if (character >= 0x20 && character != 0x7F && text.size() < kMaxTextLength)
        AppendTypedUtf8(text, character);
}

Win32::LRESULT CGUISysParamFineEditDialog::WindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                                      Win32::LPARAM lParam)
{
    auto* dialog = reinterpret_cast<CGUISysParamFineEditDialog*>(Win32::GetWindowLongPtrW(hwnd, Win32::GWLP_USERDATA));
    if (dialog)
        switch (message)
        {
        case Win32::WM_CHAR:
            // Enter and Escape also produce WM_CHAR, but WM_KEYDOWN has already acted on them.
            if (wParam != u'\r' && wParam != 0x1B)
                dialog->OnChar(static_cast<char16_t>(wParam));
            return 0;
        case Win32::WM_KEYDOWN:
            if (wParam == Win32::VK_RETURN)
                dialog->Apply();
            else if (wParam == Win32::VK_ESCAPE)
                dialog->Close();
            return 0;
        case Win32::WM_CLOSE:
            dialog->Close();
            return 0;
        default:
            break;
        }
    return Win32::DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace Velmo::DataModel::GUIWidgets
