/*
 * Turns mouse events into captured changes of one param control. A left press stores an anchor,
 * made of a screen point and a position; each drag computes the new position from that anchor
 * instead of adding up small steps, and the release closes the capture. Shift is read again on
 * press, drag and release.
 */
#include "Velmo/GUIWidgets/ParamKnobMouseControl.h"

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUI/Event.h"

namespace Velmo::DataModel::GUIWidgets
{

CParamKnobMouseControl::CParamKnobMouseControl(GUI::IMouseTarget* next, GUI::ILightWidget* widget,
                                               CPushableWidgetState* state, Controls::CParamControl* control,
                                               System::ITimerProvider* timerProvider,
                                               SParamGestureSettings& settings)
    : CParamMouseControl(next, widget, state, control, timerProvider, settings), control(control)
{
}

CParamKnobMouseControl::~CParamKnobMouseControl() = default;

void CParamKnobMouseControl::OnLButtonDown(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnLButtonDown(event);
    control->SetFineMode(event.IsModifierDown(kShift));
    // A reset click is a complete capture of its own and does not set dragging, so moves before
    // the release leave the default value alone.
    if (IsResetDown(event))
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
    if (!dragging)
        return true;
    control->SetFineMode(event.IsModifierDown(kShift));
    const bool fine = control->IsFineMode();
    // Shift changed during the drag, so the anchor moves to the last point; otherwise the new
    // scale would apply to the whole travel and the value would jump. With range 60 and fine
    // factor 10, 30 pixels up from 0 give 0.5, which would drop to 0.05.
    if (fine != lastFineMode)
    {
        dragStartPoint = lastPoint;
        dragStartPosition = control->GetPosition();
    }
    double scale = 1.0;
    if (fine && control->GetFineFactor() > 0)
        scale = 1.0 / control->GetFineFactor();
    const Core::C2DPoint point = ScreenPoint(event);
    const double pixelRange = GetPixelRange();
    const bool horizontal = IsHorizontal();
    // A zero range cannot be divided by, so such a drag leaves the param alone. Upward travel
    // raises the value, hence the swapped subtraction for y: from 0.25 with range 60, 15 pixels up
    // give 0.5.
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
    OpenFineEdit(event);
}

void CParamKnobMouseControl::OnRButtonDown(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnRButtonDown(event);
    // This capture stays open until the right button's release or CancelGesture ends it.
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
    MoveWheel(event, GetPixelRange());
}

// Does the work of a missing release. It must also cope with no gesture under way, since the
// behaviour calls it when the widget is disabled and the widget calls it on destruction.
void CParamKnobMouseControl::CancelGesture()
{
    dragging = false;
    SetPushed(false);
    EndWheel();
    control->EndCapture();
}

} // namespace Velmo::DataModel::GUIWidgets
