/*
 * Connects the typing window to a string control: Create fills the window with the control's name
 * and text, and Enter sends the typed text back through the control.
 */
#include "Velmo/DataModel/Controls/GUISysStringFineEditDialog.h"

#include "Velmo/DataModel/Controls/BaseStringViewer.h"

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
// Typed text is bounded.
constexpr CFineEditWindow::SKind kStringKind{u"VelmoStringFineEditDialog", 200, 4096};
} // namespace

CGUISysStringFineEditDialog::CGUISysStringFineEditDialog(Controls::CStringControl& control)
    : CFineEditWindow(kStringKind), control(control)
{
}

bool CGUISysStringFineEditDialog::Create(Win32::HWND parent)
{
    return CreateEditWindow(parent, control.GetInfo().GetName(), control.GetValue());
}

void CGUISysStringFineEditDialog::Show(bool show)
{
    const Win32::HWND handle = GetNativeHandle();
    if (!handle)
        return;
    Win32::ShowWindow(handle, show ? Win32::SW_SHOW : Win32::SW_HIDE);
    if (show)
    {
        // Cleared on showing only, so the flag that OnApply sets just before hiding the window can
        // still be read afterwards.
        SetApplied(false);
        Win32::SetActiveWindow(handle);
        Win32::SetFocus(handle);
    }
}

void CGUISysStringFineEditDialog::OnApply()
{
    // The begin and end calls frame the single write, so the bound string receives it as one
    // complete gesture.
    control.BeginCapture();
    control.SetValue(GetText().c_str());
    control.EndCapture();
    SetApplied(true);
    Show(false);
}

} // namespace Velmo::DataModel::GUIWidgets
