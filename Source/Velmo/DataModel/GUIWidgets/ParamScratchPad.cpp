#include "Velmo/DataModel/GUIWidgets/ParamScratchPad.h"

#include "Velmo/DataModel/GUIWidgets/ParamKnobKeyboardControl.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobMouseControl.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
void ResetAll(Controls::CParamControl* const (&controls)[3])
{
    for (Controls::CParamControl* c : controls)
        c->BeginCapture();
    for (Controls::CParamControl* c : controls)
        c->ResetToDefault();
    for (Controls::CParamControl* c : controls)
        c->EndCapture();
}

} // namespace

CScratchPadMouseControl::CScratchPadMouseControl(GUI::IMouseTarget* next, GUI::ILightWidget* widget,
                                                 Controls::CParamControl* x, Controls::CParamControl* y,
                                                 Controls::CParamControl* z, CPushableWidgetState* state,
                                                 System::ITimerProvider* timerProvider)
    : GUI::CMouseTarget(next), widget(widget), x(x), y(y), z(z), state(state), wheel(z, timerProvider)
{
}

CScratchPadMouseControl::~CScratchPadMouseControl()
{
    dialog.reset();
    wheel.EndPending();
}

Core::C2DPoint CScratchPadMouseControl::ScreenPoint(const GUI::IMouseEvent& event) const
{
    const Core::C2DPoint local = event.GetPosition();
    const Core::C2DPoint screen = widget->GetScreenPosition();
    return Core::C2DPoint(local.x + screen.x, local.y + screen.y);
}

void CScratchPadMouseControl::SetPushed(bool pushed)
{
    if (state)
        state->SetPushed(pushed);
}

void CScratchPadMouseControl::CancelGesture()
{
    if (dragging)
    {
        dragging = false;
        x->EndCapture();
        y->EndCapture();
    }
    SetPushed(false);
    wheel.EndPending();
}

void CScratchPadMouseControl::OnLButtonDown(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnLButtonDown(event);
    if (IsResetDown(event))
    {
        ResetAll({x, y, z});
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
    if (!IsResetDown(event))
    {
        x->BeginCapture();
        y->BeginCapture();
        const Core::C2DSize size = widget->GetGraphics() ? widget->GetGraphics()->GetSize() : Core::C2DSize();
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
    if (fine != lastFineMode)
    {
        dragStartPoint = lastPoint;
        xStart = x->GetPosition();
        yStart = y->GetPosition();
    }
    const double sx = fine && x->GetFineFactor() >= 1 ? 1.0 / x->GetFineFactor() : 1.0;
    const double sy = fine && y->GetFineFactor() >= 1 ? 1.0 / y->GetFineFactor() : 1.0;
    const Core::C2DPoint point = ScreenPoint(event);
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
    if (fineEditEnabled && hasZ)
        OpenParamFineEditDialog(dialog, *z, *widget, event.GetPosition());
}

void CScratchPadMouseControl::OnRButtonDown(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnRButtonDown(event);
    for (Controls::CParamControl* c : {x, y, z})
    {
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
    if (!hasZ)
        return;
    const double delta = double(event.GetDelta());
    MoveByWheel(*z, wheel, wheelEndCaptureDelayMs, reverseWheel ? -delta : delta, event.IsModifierDown(kShift), zRange);
}

CScratchPadKeyboardControl::CScratchPadKeyboardControl(GUI::IKeyboardTarget* next, GUI::ILightWidget* widget,
                                                       Controls::CParamControl* x, Controls::CParamControl* y,
                                                       Controls::CParamControl* z)
    : GUI::CKeyboardTarget(next), widget(widget), x(x), y(y), z(z)
{
}

CScratchPadKeyboardControl::~CScratchPadKeyboardControl() = default;

void CScratchPadKeyboardControl::SetFine(bool fine)
{
    x->SetFineMode(fine);
    y->SetFineMode(fine);
    z->SetFineMode(fine);
}

void CScratchPadKeyboardControl::EndCaptures()
{
    x->EndCapture();
    y->EndCapture();
    z->EndCapture();
}

bool CScratchPadKeyboardControl::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    if (IsEnabled())
    {
        if (((IsKeyCharacter(event, '+') || IsKeyCharacter(event, '-') || IsKeyCharacter(event, 'e')) && hasZ) ||
            IsKeyCharacter(event, 'd'))
            return true;
        switch (event.GetKeyCode())
        {
        case GUI::kKeyArrowUp:
        case GUI::kKeyArrowDown:
        case GUI::kKeyArrowLeft:
        case GUI::kKeyArrowRight:
        case GUI::kKeyPgUp:
        case GUI::kKeyPgDn:
            return true;
        default:
            break;
        }
    }
    return CKeyboardTarget::AcceptsKeyEvent(event);
}

void CScratchPadKeyboardControl::OnKeyDown(const GUI::IKeyEvent& event)
{
    if (IsEnabled())
    {
        SetFine(event.IsModifierDown(CScratchPadMouseControl::kShift));
        const int r = event.GetRepeatCount() > 0 ? event.GetRepeatCount() : 1;
        if (hasZ && (IsKeyCharacter(event, '+') || IsKeyCharacter(event, '-')))
        {
            const bool up = IsKeyCharacter(event, '+') != z->IsReverse();
            StepBy(*z, up ? r : -r, zRange);
            // A typed character has no key-up of its own here: its capture ends with it.
            z->EndCapture();
        }
        else if (IsKeyCharacter(event, 'd'))
            ResetAll({x, y, z});
        else if (IsKeyCharacter(event, 'e'))
        {
            if (fineEditEnabled && hasZ)
            {
                const Core::C2DSize size = widget->GetGraphics() ? widget->GetGraphics()->GetSize() : Core::C2DSize();
                OpenParamFineEditDialog(dialog, *z, *widget, Core::C2DPoint(size.width / 2, size.height / 2));
            }
        }
        else
            switch (event.GetKeyCode())
            {
            case GUI::kKeyArrowRight:
                StepBy(*x, r, xRange);
                break;
            case GUI::kKeyArrowLeft:
                StepBy(*x, -r, xRange);
                break;
            case GUI::kKeyArrowUp:
                StepBy(*y, r, yRange);
                break;
            case GUI::kKeyArrowDown:
                StepBy(*y, -r, yRange);
                break;
            case GUI::kKeyPgUp:
                PageStepBy(*y, r, yRange);
                break;
            case GUI::kKeyPgDn:
                PageStepBy(*y, -r, yRange);
                break;
            default:
                break;
            }
    }
    CKeyboardTarget::OnKeyDown(event);
}

void CScratchPadKeyboardControl::OnKeyUp(const GUI::IKeyEvent& event)
{
    if (IsEnabled())
    {
        if (AcceptsKeyEvent(event))
            EndCaptures();
        SetFine(event.IsModifierDown(CScratchPadMouseControl::kShift));
    }
    CKeyboardTarget::OnKeyUp(event);
}

void CScratchPadKeyboardControl::OnKillFocus(const GUI::IEvent& event)
{
    EndCaptures();
    CKeyboardTarget::OnKillFocus(event);
}

void CParamScratchPad::SetPixelRangeX(int pixels)
{
    mouseControl.SetPixelRangeX(pixels);
    keyboardControl.SetPixelRangeX(pixels);
}

void CParamScratchPad::SetPixelRangeY(int pixels)
{
    mouseControl.SetPixelRangeY(pixels);
    keyboardControl.SetPixelRangeY(pixels);
}

void CParamScratchPad::SetPixelRangeZ(int pixels)
{
    mouseControl.SetPixelRangeZ(pixels);
    keyboardControl.SetPixelRangeZ(pixels);
}

CGUIInvisibleParamPad::CGUIInvisibleParamPad(Controls::IWritableParamObject* xParam,
                                             Controls::IWritableParamObject* yParam,
                                             Controls::IWritableParamObject* zParam,
                                             System::ITimerProvider* timerProvider)
    : TParamPad(xParam, yParam, zParam, timerProvider)
{
    graphics.GetSizeChangedEvent().AddListener(sizeCommand);
}

CGUIInvisibleParamPad::~CGUIInvisibleParamPad()
{
    graphics.GetSizeChangedEvent().RemoveListener(sizeCommand);
}

void CGUIInvisibleParamPad::OnSizeChanged()
{
    const Core::C2DSize size = graphics.GetSize();
    mouseControl.SetPixelRangeX(size.width);
    keyboardControl.SetPixelRangeX(size.width);
    mouseControl.SetPixelRangeY(size.height);
    keyboardControl.SetPixelRangeY(size.height);
}

} // namespace Velmo::DataModel::GUIWidgets
