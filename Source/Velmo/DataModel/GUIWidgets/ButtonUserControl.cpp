/*
 * Turns mouse and key events into a param button's steps and resets. Left presses and step keys go
 * to the behaviour object, which tracks the gesture and answers through OnHold and OnLetGo, where
 * the capture is opened and closed. Resets bypass it and handle their own capture. Each handler
 * does its own work first and then passes the event on to the next target.
 */
#include "Velmo/DataModel/GUIWidgets/ButtonUserControl.h"

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
constexpr int kShiftModifier = 1;

bool IsStepKey(const GUI::IKeyEvent& event)
{
    const int code = event.GetKeyCode();
    // Every code from kKeyArrowUp through kKeyPgDn counts as a step key, so this depends on the
    // order of those constants.
    return code == GUI::kKeyEnter || (code >= GUI::kKeyArrowUp && code <= GUI::kKeyPgDn);
}

bool IsResetKey(const GUI::IKeyEvent& event)
{
    return event.GetKeyCode() == GUI::kKeyCharacter && (event.GetCharacter() == 'd' || event.GetCharacter() == 'D');
}
} // namespace

CButtonUserControl::CButtonUserControl(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys,
                                       GUI::ILightWidget* widget, Controls::CParamControl* control,
                                       CPushableWidgetState* state)
    : GUI::CMouseTarget(nextMouse), GUI::CKeyboardTarget(nextKeys), control(control), state(state),
      behavior(widget, *this)
{
}

CButtonUserControl::~CButtonUserControl()
{
    // A gesture still under way ends through OnLetGo, so the param control and the pushed state
    // must outlive this object.
    behavior.Cancel();
}

bool CButtonUserControl::IsHeld() const
{
    // The state may be null, and the button then never reports itself held; the param control has
    // no such check and is required.
    return state && state->IsPushed();
}

void CButtonUserControl::OnHold(int, bool)
{
    control->BeginCapture();
    if (state)
        state->SetPushed(true);
}

void CButtonUserControl::OnLetGo(int, bool commit)
{
    // The step comes before EndCapture so that it belongs to the gesture's capture.
    if (commit)
        Advance();
    if (state)
        state->SetPushed(false);
    control->EndCapture();
}

void CButtonUserControl::Advance()
{
    const float count = float(int(control->GetVisiblePositionsCount()));
    // With one position last would be 0 and the division below would have no meaning.
    if (!(count > 1.0f))
        return;
    const float last = count - 1.0f;
    // Rounds to the nearest position. With three positions last is 2: 0.5 gives index 1 and moves
    // to 1.0; from there index 2 reaches last, so the param wraps to 0.0 when looping and
    // otherwise stays at 1.0.
    const int index = int(control->GetPosition() * double(last) + 0.5);
    if (float(index) >= last)
        control->SetPosition(behavior.GetLoop() ? 0.0 : 1.0);
    else
        control->SetPosition(double(float(index + 1) / last));
}

void CButtonUserControl::Reset()
{
    // Opens and closes the capture in one go, so a reset by key or modifier leaves nothing for the
    // release to end.
    control->BeginCapture();
    control->ResetToDefault();
    control->EndCapture();
}

void CButtonUserControl::SetPushed(bool pushed, bool advance)
{
    if (pushed)
        behavior.Hold(0, true);
    else
        behavior.LetGo(0, advance);
}

void CButtonUserControl::Cancel()
{
    behavior.Cancel();
}

void CButtonUserControl::Press(const GUI::IMouseEvent& event)
{
    // Set before the reset or hold, so that fine mode is already current when the capture begins.
    control->SetFineMode(event.IsModifierDown(kShiftModifier));
    if (event.IsModifierDown(behavior.GetResetModifierKey()))
        Reset();
    else
        behavior.Hold(0, true);
}

void CButtonUserControl::Release(const GUI::IMouseEvent& event)
{
    control->SetFineMode(event.IsModifierDown(kShiftModifier));
    behavior.Release(0);
}

void CButtonUserControl::OnLButtonDown(const GUI::IMouseEvent& event)
{
    Press(event);
    CMouseTarget::OnLButtonDown(event);
}

void CButtonUserControl::OnLButtonUp(const GUI::IMouseEvent& event)
{
    Release(event);
    CMouseTarget::OnLButtonUp(event);
}

void CButtonUserControl::OnLButtonDoubleClick(const GUI::IMouseEvent& event)
{
    // A double click counts as a whole press and release, so it can step the param by itself.
    Press(event);
    Release(event);
    CMouseTarget::OnLButtonDoubleClick(event);
}

void CButtonUserControl::OnRButtonDown(const GUI::IMouseEvent& event)
{
    // Unlike Reset, this leaves the capture open until the right button comes up.
    control->BeginCapture();
    control->ResetToDefault();
    CMouseTarget::OnRButtonDown(event);
}

void CButtonUserControl::OnRButtonUp(const GUI::IMouseEvent& event)
{
    control->EndCapture();
    CMouseTarget::OnRButtonUp(event);
}

void CButtonUserControl::OnMouseLeave(const GUI::IEvent& event)
{
    behavior.Leave();
    CMouseTarget::OnMouseLeave(event);
}

void CButtonUserControl::OnMouseEnter(const GUI::IMouseEvent& event)
{
    behavior.Enter();
    CMouseTarget::OnMouseEnter(event);
}

bool CButtonUserControl::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    // While disabled, even step and reset keys are left to the base class to decide.
    if (IsEnabled() && (IsResetKey(event) || IsStepKey(event)))
        return true;
    return CKeyboardTarget::AcceptsKeyEvent(event);
}

void CButtonUserControl::OnKeyDown(const GUI::IKeyEvent& event)
{
    if (IsEnabled())
    {
        if (IsResetKey(event))
            Reset();
        else if (IsStepKey(event))
            SetPushed(true, true);
    }
    CKeyboardTarget::OnKeyDown(event);
}

void CButtonUserControl::OnKeyUp(const GUI::IKeyEvent& event)
{
    if (IsEnabled() && IsStepKey(event))
        SetPushed(false, true);
    CKeyboardTarget::OnKeyUp(event);
}

} // namespace Velmo::DataModel::GUIWidgets
