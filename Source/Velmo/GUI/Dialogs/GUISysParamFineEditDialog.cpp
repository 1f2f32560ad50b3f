#include "Velmo/GUI/Dialogs/GUISysParamFineEditDialog.h"

#include "Platform/Win32/ModalAnswers.h"
#include "Velmo/DataModel/Controls/ParamControl.h"

#include <memory>

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
// Typed text is bounded: a value needs a few dozen characters at most.
constexpr CFineEditWindow::SKind kParamKind{u"VelmoParamFineEditDialog", 160, 256};
} // namespace

CGUISysParamFineEditDialog::CGUISysParamFineEditDialog(Controls::CParamControl& control)
    : CFineEditWindow(kParamKind), control(control)
{
}

CGUISysParamFineEditDialog::~CGUISysParamFineEditDialog()
{
    running = false;
    *alive = false;
}

bool CGUISysParamFineEditDialog::Create(Win32::HWND parent)
{
    if (GetNativeHandle())
        return true;
    Controls::IWritableParamObject* param = control.GetParam();
    std::unique_ptr<char[]> current(param ? param->GetValueAsText() : nullptr);
    return CreateEditWindow(parent, param ? param->GetInfo().GetName() : nullptr, current.get());
}

void CGUISysParamFineEditDialog::Show(bool show)
{
    const Win32::HWND handle = GetNativeHandle();
    if (!handle)
        return;
    if (!show)
    {
        // A dialog that was shown is done with; one not shown yet stays for its showing.
        if (Win32::IsWindowVisible(handle))
            Close();
        return;
    }
    if (running)
        return;
    // Keys go back where they were once the dialog closes.
    previousFocus = Win32::GetFocus();
    running = true;
    SetApplied(false);
    const char* name = control.GetParam() ? control.GetParam()->GetInfo().GetName() : nullptr;
    // The owner is left enabled: the mixer stays in use while a value is typed. The modal run
    // shows the window, and its field takes the keyboard then.
    const std::shared_ptr<bool> living = alive;
    Win32::RunModalWindow(
        handle, name ? name : "", [this, living] { return *living && running && GetNativeHandle() != nullptr; },
        false);
    if (*living)
        Close();
}

void CGUISysParamFineEditDialog::BringForward()
{
    const Win32::HWND handle = GetNativeHandle();
    if (!handle)
        return;
    Win32::SetActiveWindow(handle);
    FocusField();
}

void CGUISysParamFineEditDialog::Close()
{
    const bool wasRunning = running;
    running = false;
    if (!GetNativeHandle())
        return;
    DestroyEditWindow();
    if (wasRunning && previousFocus && Win32::IsWindow(previousFocus))
    {
        if (Win32::HWND top = Win32::GetAncestor(previousFocus, Win32::GA_ROOT))
            Win32::SetActiveWindow(top);
        Win32::SetFocus(previousFocus);
    }
}

void CGUISysParamFineEditDialog::OnApply()
{
    Controls::IWritableParamObject* param = control.GetParam();
    if (param && control.IsEnabled())
    {
        control.BeginCapture();
        param->SetValueFromText(GetText().c_str());
        control.EndCapture();
        SetApplied(true);
    }
    Close();
}

} // namespace Velmo::DataModel::GUIWidgets
