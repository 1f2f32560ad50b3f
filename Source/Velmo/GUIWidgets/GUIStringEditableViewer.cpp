/*
 * Shows a string and edits it with the mouse: a left click builds a fresh dialog on the widget's
 * string control, and a right press writes the default value. The mouse target owns the dialog,
 * which works on the control, so the widget closes it before the control is destroyed.
 */
#include "Velmo/GUIWidgets/GUIStringEditableViewer.h"

#include "Velmo/GUI/Event.h"

namespace Velmo::DataModel::GUIWidgets
{

void CGUIStringEditableViewer::CMouseEvents::OnLButtonClick(const GUI::IMouseEvent& event)
{
    // Assigning the new dialog alone would build it while the old one still existed.
    dialog.reset();
    dialog = std::make_unique<CGUISysStringFineEditDialog>(owner->control);
    dialog->Show(false);
    if (dialog->Create(owner->GetTopLevelWindow()))
    {
        const Core::C2DPoint screen = owner->GetScreenPosition();
        const Core::C2DPoint point = event.GetPosition();
        // The event position is relative to the widget: a widget at (200, 100) clicked at (5, 7)
        // puts the dialog at (205, 107).
        dialog->SetPosition(Core::C2DPoint(screen.x + point.x, screen.y + point.y));
        dialog->SetTopMost();
        dialog->Show(true);
    }
    else
        dialog.reset();
    CMouseTarget::OnLButtonClick(event);
}

void CGUIStringEditableViewer::CMouseEvents::OnRButtonDown(const GUI::IMouseEvent&)
{
    Controls::CStringControl& control = owner->control;
    control.BeginCapture();
    control.SetValue(control.GetInfo().GetDefaultValue());
    control.EndCapture();
}

CGUIStringEditableViewer::CGUIStringEditableViewer(Controls::IStringObject* string, bool transparentBackground,
                                                   bool fitToText)
    : control(string), drawer(&control, fitToText), mouseEvents(CLightWidget::GetMouseTarget(), this)
{
    drawer.SetTransparentBackground(transparentBackground);
    SetMouseSensitive(true);
    ConnectGraphics();
}

CGUIStringEditableViewer::~CGUIStringEditableViewer()
{
    DisconnectGraphics();
    mouseEvents.CloseDialog();
}

} // namespace Velmo::DataModel::GUIWidgets
