/*
 * Turns pointer movement into the positions of two params at once. A press stores both positions
 * and the pointer's point as anchors and opens a capture on each param; a drag event then computes
 * both positions afresh from these anchors instead of adding up small steps, and the release
 * closes the captures. The dragging flag links press, drag, release and cancel. The derived target
 * sets x and y before it runs the same press code, so the anchors stored there are the new
 * positions.
 */
#include "Velmo/GUIWidgets/ScratchPadMouseControl.h"

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/ParamKeyboardControl.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

// The base gets z as its own param, while x and y are driven here. hasZ is a reference into the
// settings record, so that record must outlive this object.
CScratchPadMouseControl::CScratchPadMouseControl(GUI::IMouseTarget* next, GUI::ILightWidget* widget,
                                                 Controls::CParamControl* x, Controls::CParamControl* y,
                                                 Controls::CParamControl* z, CPushableWidgetState* state,
                                                 System::ITimerProvider* timerProvider,
                                                 SParamGestureSettings& settings)
    : CParamMouseControl(next, widget, state, z, timerProvider, settings), hasZ(settings.hasZ), x(x), y(y), z(z)
{
}

CScratchPadMouseControl::~CScratchPadMouseControl() = default;

void CScratchPadMouseControl::CancelGesture()
{
    if (dragging)
    {
        // Cleared before the captures end, so a nested call finds no drag left to end a second
        // time.
        dragging = false;
        x->EndCapture();
        y->EndCapture();
    }
    SetPushed(false);
    EndWheel();
}

void CScratchPadMouseControl::OnLButtonDown(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnLButtonDown(event);
    if (IsResetDown(event))
    {
        // A reset press returns before dragging is set, so the moves and the release that follow
        // leave x and y where the reset put them.
        ResetToDefaults({x, y, z});
        return;
    }
    dragging = true;
    xStart = x->GetPosition();
    yStart = y->GetPosition();
    dragStartPoint = lastPoint = ScreenPoint(event);
    const bool fine = event.IsModifierDown(kShift);
    x->SetFineMode(fine);
    y->SetFineMode(fine);
    lastFineMode = x->IsFineMode() || y->IsFineMode();
    x->BeginCapture();
    y->BeginCapture();
    SetPushed(true);
}

void CParamPadMouseTarget::OnLButtonDown(const GUI::IMouseEvent& event)
{
    // A reset press must not jump first. Otherwise a press at (50, 25) on a 200 by 100 widget
    // gives x 0.25 and y 0.75, since pixels count downwards and y upwards. Missing graphics or an
    // empty size gives 0 for both.
    if (!IsResetDown(event))
    {
        x->BeginCapture();
        y->BeginCapture();
        Graphics::I2DGraphics* graphics = GetWidget()->GetGraphics();
        const Core::C2DSize size = graphics ? graphics->GetSize() : Core::C2DSize();
        const Core::C2DPoint point = event.GetPosition();
        x->SetPosition(size.width >= 1 ? double(point.x) / double(size.width) : 0.0);
        y->SetPosition(size.height >= 1 ? 1.0 - double(point.y) / double(size.height) : 0.0);
    }
    CScratchPadMouseControl::OnLButtonDown(event);
}

bool CScratchPadMouseControl::OnMouseDrag(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnMouseMove(event);
    if (!dragging)
        return true;
    const bool shift = event.IsModifierDown(kShift);
    x->SetFineMode(shift);
    y->SetFineMode(shift);
    const bool fine = x->IsFineMode() || y->IsFineMode();
    // A change of fine mode restarts the drag from the previous event's point, so that only later
    // movement uses the new scale. With a range of 200 and a fine factor of 10, a 40 pixel drag
    // from 0.5 reaches 0.7; with the old anchor, pressing Shift would throw it back to 0.52.
    if (fine != lastFineMode)
    {
        dragStartPoint = lastPoint;
        xStart = x->GetPosition();
        yStart = y->GetPosition();
    }
    // Either param in fine mode slows both axes, each by its own factor. A factor below 1 is
    // ignored, which also rules out a division by zero.
    const double sx = fine && x->GetFineFactor() >= 1 ? 1.0 / x->GetFineFactor() : 1.0;
    const double sy = fine && y->GetFineFactor() >= 1 ? 1.0 / y->GetFineFactor() : 1.0;
    const Core::C2DPoint point = ScreenPoint(event);
    const double xRange = GetPixelRangeX(), yRange = GetPixelRangeY();
    // A zero range leaves its axis unmoved.
    if (xRange != 0.0)
        x->SetPosition(double(point.x - dragStartPoint.x) * sx / xRange + xStart);
    if (yRange != 0.0)
        y->SetPosition(double(dragStartPoint.y - point.y) * sy / yRange + yStart);
    lastFineMode = fine;
    lastPoint = point;
    return true;
}

void CScratchPadMouseControl::OnLButtonUp(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnLButtonUp(event);
    if (dragging)
    {
        dragging = false;
        SetPushed(false);
        x->EndCapture();
        y->EndCapture();
    }
    const bool fine = event.IsModifierDown(kShift);
    x->SetFineMode(fine);
    y->SetFineMode(fine);
}

void CScratchPadMouseControl::OnLButtonDoubleClick(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnLButtonDoubleClick(event);
    if (hasZ)
        OpenFineEdit(event);
}

void CScratchPadMouseControl::OnRButtonDown(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnRButtonDown(event);
    for (Controls::CParamControl* c : {x, y, z})
    {
        // These captures stay open until OnRButtonUp, so the reset and the release form one
        // gesture.
        c->BeginCapture();
        c->ResetToDefault();
    }
}

void CScratchPadMouseControl::OnRButtonUp(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnRButtonUp(event);
    x->EndCapture();
    y->EndCapture();
    z->EndCapture();
}

void CScratchPadMouseControl::OnMouseWheel(const GUI::IMouseWheelEvent& event)
{
    CMouseTarget::OnMouseWheel(event);
    if (hasZ)
        MoveWheel(event, GetPixelRangeZ());
}

} // namespace Velmo::DataModel::GUIWidgets
