/*
 * Lets the user type a new value for a string control in a non-modal window. Create fills the
 * window, Show reveals it and gives it the keyboard, and OnApply writes the text back. Applying
 * and dismissing both end in Show(false), which destroys a visible window.
 */
#include "Velmo/GUI/Dialogs/GUISysStringFineEditDialog.h"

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

bool CGUISysStringFineEditDialog::Create(Win32::HWND parent, const char* title)
{
    return CreateEditWindow(parent, title ? title : control.GetInfo().GetName(), control.GetValue());
}

void CGUISysStringFineEditDialog::Show(bool show)
{
    const Win32::HWND handle = GetNativeHandle();
    if (!handle)
        return;
    if (!show)
    {
        // A dialog that was shown is done with; one not shown yet stays for its showing.
        if (Win32::IsWindowVisible(handle))
            DestroyEditWindow();
        return;
    }
    Win32::ShowWindow(handle, Win32::SW_SHOW);
    // Cleared at each showing, so WasApplied speaks of this one and not of an earlier apply.
    SetApplied(false);
    Win32::SetActiveWindow(handle);
    FocusField();
}

void CGUISysStringFineEditDialog::OnApply()
{
    control.BeginCapture();
    control.SetValue(GetText().c_str());
    control.EndCapture();
    SetApplied(true);
    Show(false);
}

} // namespace Velmo::DataModel::GUIWidgets
