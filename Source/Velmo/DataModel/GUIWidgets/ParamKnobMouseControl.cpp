/*
 * Turns mouse gestures on a knob into moves of its parameter. A left press stores an anchor, each
 * drag event computes the position from that anchor rather than from the previous event, and the
 * release ends the capture. The wheel hands its timing to a shared capture helper, resets frame
 * their own capture, and a double click opens the fine-edit dialog, through a function the
 * keyboard control also uses.
 */
#include "Velmo/DataModel/GUIWidgets/ParamKnobMouseControl.h"

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

void OpenParamFineEditDialog(std::unique_ptr<CGUISysParamFineEditDialog>& dialog, Controls::CParamControl& control,
                             GUI::ILightWidget& widget, const Core::C2DPoint& point)
{
    dialog.reset();
    dialog = std::make_unique<CGUISysParamFineEditDialog>(control);
    // Kept hidden until it has been created and positioned, so that it does not appear first in
    // the wrong place.
    dialog->Show(false);
    if (!dialog->Create(widget.GetTopLevelWindow()))
    {
        // A failed creation leaves the pointer null, so GetFineEditDialog does not return a dialog
        // without a window.
        dialog.reset();
        return;
    }
    const Core::C2DPoint screen = widget.GetScreenPosition();
    dialog->SetPosition(Core::C2DPoint(screen.x + point.x, screen.y + point.y));
    dialog->SetTopMost();
    dialog->Show(true);
}

CParamKnobMouseControl::CParamKnobMouseControl(GUI::IMouseTarget* next, GUI::ILightWidget* widget,
                                               CPushableWidgetState* state, Controls::CParamControl* control,
                                               System::ITimerProvider* timerProvider)
    : GUI::CMouseTarget(next), widget(widget), control(control), state(state), wheel(control, timerProvider)
{
}

CParamKnobMouseControl::~CParamKnobMouseControl()
{
    dialog.reset();
    // A wheel burst may still be waiting for its quiet period; its capture must not outlast this
    // object.
    wheel.EndPending();
}

Core::C2DPoint CParamKnobMouseControl::ScreenPoint(const GUI::IMouseEvent& event) const
{
    const Core::C2DPoint local = event.GetPosition();
    // Screen coordinates keep the drag distance right even if the widget itself moves during the
    // drag.
    const Core::C2DPoint screen = widget->GetScreenPosition();
    return Core::C2DPoint(local.x + screen.x, local.y + screen.y);
}

void CParamKnobMouseControl::SetPushed(bool pushed)
{
    if (state)
        state->SetPushed(pushed);
}

void CParamKnobMouseControl::OnLButtonDown(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnLButtonDown(event);
    control->SetFineMode(event.IsModifierDown(kShift));
    // A reset click is complete within the press and returns before dragging is set, so moves with
    // the button still down leave the value alone.
    if (event.IsModifierDown(resetModifier))
    {
        control->BeginCapture();
        control->ResetToDefault();
        control->EndCapture();
        return;
    }
    dragging = true;
    dragStartPosition = control->GetPosition();
    dragStartPoint = ScreenPoint(event);
    lastPoint = dragStartPoint;
    lastFineMode = control->IsFineMode();
    control->BeginCapture();
    SetPushed(true);
}

bool CParamKnobMouseControl::OnMouseDrag(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnMouseDrag(event);
    // Reached after a reset click or CancelGesture, when the button is still down but no anchor is
    // valid.
    if (!dragging)
        return true;
    control->SetFineMode(event.IsModifierDown(kShift));
    const bool fine = control->IsFineMode();
    // Toggling Shift starts a new anchor at the last point. Otherwise the whole distance would be
    // rescaled and the value would jump: with a range of 60 and a fine factor of 10, 30 pixels up
    // would fall from +0.5 to +0.05.
    if (fine != lastFineMode)
    {
        dragStartPoint = lastPoint;
        dragStartPosition = control->GetPosition();
    }
    double scale = 1.0;
    if (fine && control->GetFineFactor() > 0)
        scale = 1.0 / control->GetFineFactor();
    const Core::C2DPoint point = ScreenPoint(event);
    // A range of 0 would divide by zero, so it moves nothing. With 60, moving 15 pixels up adds
    // 0.25 to the anchor position; the vertical difference is taken the other way round because y
    // grows downwards.
    if (pixelRange != 0.0)
    {
        if (horizontal && point.x != dragStartPoint.x)
            control->SetPosition(double(point.x - dragStartPoint.x) * scale / pixelRange + dragStartPosition);
        else if (!horizontal && point.y != dragStartPoint.y)
            control->SetPosition(double(dragStartPoint.y - point.y) * scale / pixelRange + dragStartPosition);
    }
    lastFineMode = fine;
    lastPoint = point;
    return true;
}

void CParamKnobMouseControl::OnLButtonUp(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnLButtonUp(event);
    control->SetFineMode(event.IsModifierDown(kShift));
    dragging = false;
    SetPushed(false);
    // Always: a reset click's capture is already over and the control ignores this end.
    control->EndCapture();
}

void CParamKnobMouseControl::OnLButtonDoubleClick(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnLButtonDoubleClick(event);
    if (fineEditEnabled)
        OpenParamFineEditDialog(dialog, *control, *widget, event.GetPosition());
}

void CParamKnobMouseControl::OnRButtonDown(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnRButtonDown(event);
    // Unlike the modifier click, this capture stays open until the right button is released.
    control->BeginCapture();
    control->ResetToDefault();
}

void CParamKnobMouseControl::OnRButtonUp(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnRButtonUp(event);
    control->EndCapture();
}

void CParamKnobMouseControl::OnMouseWheel(const GUI::IMouseWheelEvent& event)
{
    CMouseTarget::OnMouseWheel(event);
    const double delta = double(event.GetDelta());
    MoveByWheel(*control, wheel, wheelEndCaptureDelayMs, reverseWheel ? -delta : delta, event.IsModifierDown(kShift),
                pixelRange);
}

void CParamKnobMouseControl::CancelGesture()
{
    // Clearing the flag makes OnMouseDrag ignore further moves while the button is still held.
    dragging = false;
    SetPushed(false);
    wheel.EndPending();
    control->EndCapture();
}

} // namespace Velmo::DataModel::GUIWidgets
