/*
 * Turns mouse buttons and the Enter key into presses on two action controls, index 0 for left and
 * 1 for right. The event handlers report to behavior, then pass the event on to their base class.
 * OnHold and OnLetGo carry out the start and end of a press: capture, pushed state and action.
 * Both controls must be non-null, while the pushed state is optional.
 */
#include "Velmo/DataModel/GUIWidgets/ActionButtonUserControl.h"

#include "Velmo/DataModel/Controls/ActionControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::DataModel::GUIWidgets
{

CActionButtonUserControl::CActionButtonUserControl(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys,
                                                   GUI::IWidgetBase* widget, Controls::CActionControl* left,
                                                   Controls::CActionControl* right, CPushableWidgetState* state)
    : GUI::CMouseTarget(nextMouse), GUI::CKeyboardTarget(nextKeys), controls{left, right}, state(state),
      behavior(widget, *this)
{
}

CActionButtonUserControl::~CActionButtonUserControl()
{
    // Cancelled while the members are still alive, since behavior was given a reference to this
    // object.
    behavior.Cancel();
}

// Reads the pushed state object, so without one the answer is false even during a press.
bool CActionButtonUserControl::IsHeld() const
{
    return state && state->IsPushed();
}

// Every press begins a capture on both controls; only a fresh one may run its action.
void CActionButtonUserControl::OnHold(int button, bool execute)
{
    controls[0]->BeginCapture();
    controls[1]->BeginCapture();
    if (state)
        state->SetPushed(true);
    // OnLetGo tests the same setting the other way round, so a press and its release run the
    // action once between them as long as the setting stays put.
    if (execute && behavior.GetExecuteOnMouseDown())
        controls[button]->Execute();
}

void CActionButtonUserControl::OnLetGo(int button, bool execute)
{
    // The action runs before the captures end, so it falls inside the capture that OnHold began.
    if (execute && !behavior.GetExecuteOnMouseDown())
        controls[button]->Execute();
    if (state)
        state->SetPushed(false);
    controls[0]->EndCapture();
    controls[1]->EndCapture();
}

void CActionButtonUserControl::SetPushed(bool pushed, bool execute, int button)
{
    // The button indexes controls in OnHold and OnLetGo, so anything but 0 or 1 is ignored here.
    if (button < 0 || button > 1)
        return;
    if (pushed)
        behavior.Hold(button, execute);
    else
        behavior.LetGo(button, execute);
}

void CActionButtonUserControl::Cancel()
{
    behavior.Cancel();
}

void CActionButtonUserControl::OnLButtonDown(const GUI::IMouseEvent& event)
{
    behavior.Hold(0, true);
    CMouseTarget::OnLButtonDown(event);
}

void CActionButtonUserControl::OnRButtonDown(const GUI::IMouseEvent& event)
{
    behavior.Hold(1, true);
    CMouseTarget::OnRButtonDown(event);
}

void CActionButtonUserControl::OnLButtonUp(const GUI::IMouseEvent& event)
{
    behavior.Release(0);
    CMouseTarget::OnLButtonUp(event);
}

void CActionButtonUserControl::OnRButtonUp(const GUI::IMouseEvent& event)
{
    behavior.Release(1);
    CMouseTarget::OnRButtonUp(event);
}

// A double click goes through a whole press and release within this one event, without waiting for
// the button to come up.
void CActionButtonUserControl::OnLButtonDoubleClick(const GUI::IMouseEvent& event)
{
    behavior.Hold(0, true);
    behavior.Release(0);
    CMouseTarget::OnLButtonDoubleClick(event);
}

void CActionButtonUserControl::OnRButtonDoubleClick(const GUI::IMouseEvent& event)
{
    behavior.Hold(1, true);
    behavior.Release(1);
    CMouseTarget::OnRButtonDoubleClick(event);
}

void CActionButtonUserControl::OnMouseLeave(const GUI::IEvent& event)
{
    behavior.Leave();
    CMouseTarget::OnMouseLeave(event);
}

void CActionButtonUserControl::OnMouseEnter(const GUI::IMouseEvent& event)
{
    behavior.Enter();
    CMouseTarget::OnMouseEnter(event);
}

// Claims Enter just while enabled; other keys, and Enter when disabled, are left to the base class
// to decide.
bool CActionButtonUserControl::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    if (IsEnabled() && event.GetKeyCode() == GUI::kKeyEnter)
        return true;
    return CKeyboardTarget::AcceptsKeyEvent(event);
}

// Enter acts as the left button, index 0, and the event still reaches the base class afterwards.
void CActionButtonUserControl::OnKeyDown(const GUI::IKeyEvent& event)
{
    if (IsEnabled() && event.GetKeyCode() == GUI::kKeyEnter)
        behavior.Hold(0, true);
    CKeyboardTarget::OnKeyDown(event);
}

// Ends the hold through LetGo, as SetPushed does, where the mouse handlers use Release.
void CActionButtonUserControl::OnKeyUp(const GUI::IKeyEvent& event)
{
    if (IsEnabled() && event.GetKeyCode() == GUI::kKeyEnter)
        behavior.LetGo(0, true);
    CKeyboardTarget::OnKeyUp(event);
}

} // namespace Velmo::DataModel::GUIWidgets
