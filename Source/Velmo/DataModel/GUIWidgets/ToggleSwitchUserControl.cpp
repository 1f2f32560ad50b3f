/*
 * Turns left-button, key and SetOn input into one momentary hold that moves a param between 0.0
 * and 1.0. The input handlers never write the param: they tell the button behavior, which holds
 * this object as its callback and reports back through OnHold and OnLetGo. Those two switch the
 * flag, capture, pushed state and position together.
 */
#include "Velmo/DataModel/GUIWidgets/ToggleSwitchUserControl.h"

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
bool IsHoldKey(const GUI::IKeyEvent& event)
{
    const int code = event.GetKeyCode();
    // The range test needs the arrow and page codes to stay contiguous; a key code added between
    // kKeyArrowUp and kKeyPgDn would hold the switch too.
    return code == GUI::kKeyEnter || (code >= GUI::kKeyArrowUp && code <= GUI::kKeyPgDn);
}
} // namespace

CToggleSwitchUserControl::CToggleSwitchUserControl(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys,
                                                   GUI::ILightWidget* widget, Controls::CParamControl* control,
                                                   CPushableWidgetState* state)
    : GUI::CMouseTarget(nextMouse), GUI::CKeyboardTarget(nextKeys), control(control), state(state),
      behavior(widget, *this)
{
}

CToggleSwitchUserControl::~CToggleSwitchUserControl()
{
    // Lets go while the members still exist and the virtual OnLetGo still resolves to this class,
    // so control and state must outlive this object.
    SetOn(false);
}

void CToggleSwitchUserControl::SetOn(bool newOn)
{
    if (newOn)
        behavior.Hold(0, true);
    else
        behavior.LetGo(0, false);
}

void CToggleSwitchUserControl::OnHold(int, bool)
{
    on = true;
    // Capture opens before 1.0 is written and closes after OnLetGo has written 0.0, so both writes
    // fall inside one gesture.
    control->BeginCapture();
    if (state)
        state->SetPushed(true);
    control->SetPosition(1.0);
}

void CToggleSwitchUserControl::OnLetGo(int, bool)
{
    on = false;
    control->SetPosition(0.0);
    if (state)
        state->SetPushed(false);
    control->EndCapture();
}

void CToggleSwitchUserControl::OnLButtonDown(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnLButtonDown(event);
    SetOn(true);
}

void CToggleSwitchUserControl::OnLButtonUp(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnLButtonUp(event);
    behavior.Release(0);
}

void CToggleSwitchUserControl::OnLButtonDoubleClick(const GUI::IMouseEvent& event)
{
    SetOn(true);
    behavior.Release(0);
    CMouseTarget::OnLButtonDoubleClick(event);
}

void CToggleSwitchUserControl::OnMouseLeave(const GUI::IEvent& event)
{
    CMouseTarget::OnMouseLeave(event);
    behavior.Leave();
}

void CToggleSwitchUserControl::OnMouseEnter(const GUI::IMouseEvent& event)
{
    CMouseTarget::OnMouseEnter(event);
    behavior.Enter();
}

bool CToggleSwitchUserControl::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    // Keep this test the same as in OnKeyDown and OnKeyUp, so that the keys claimed here are the
    // ones acted on there.
    if (IsEnabled() && IsHoldKey(event))
        return true;
    return CKeyboardTarget::AcceptsKeyEvent(event);
}

void CToggleSwitchUserControl::OnKeyDown(const GUI::IKeyEvent& event)
{
    if (IsEnabled() && IsHoldKey(event))
        SetOn(true);
    CKeyboardTarget::OnKeyDown(event);
}

void CToggleSwitchUserControl::OnKeyUp(const GUI::IKeyEvent& event)
{
    if (IsEnabled() && IsHoldKey(event))
        SetOn(false);
    CKeyboardTarget::OnKeyUp(event);
}

} // namespace Velmo::DataModel::GUIWidgets
