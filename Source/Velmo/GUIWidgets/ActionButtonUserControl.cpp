/*
 * Turns the hold and let-go calls of a button gesture into a pushed state, a capture on both
 * action controls and a run of the pressed button's action. The execute-on-mouse-down setting
 * decides whether that action runs on the press or on the release.
 */
#include "Velmo/GUIWidgets/ActionButtonUserControl.h"

#include "Velmo/DataModel/Controls/ActionControl.h"
#include "Velmo/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::DataModel::GUIWidgets
{

CActionButtonUserControl::CActionButtonUserControl(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys,
                                                   GUI::IWidgetBase* widget, CPushableWidgetState& state,
                                                   const SActions& actions)
    : CButtonGestureTargets(nextMouse, nextKeys, widget, *this), state(state), left(actions.left), right(actions.right)
{
}

bool CActionButtonUserControl::IsHeld() const
{
    return state.IsPushed();
}

bool CActionButtonUserControl::IsHoldKey(const GUI::IKeyEvent& event) const
{
    return event.GetKeyCode() == GUI::kKeyEnter;
}

// Every press begins a capture on both controls; only a fresh one may run its action.
void CActionButtonUserControl::OnHold(int button, bool execute)
{
    left.BeginCapture();
    right.BeginCapture();
    state.SetPushed(true);
    // Runs after both captures have begun, so the action falls inside them.
    if (execute && GetExecuteOnMouseDown())
        ControlOf(button).Execute();
}

void CActionButtonUserControl::OnLetGo(int button, bool execute)
{
    // The action runs before the captures end, and a let-go without execute still releases the
    // state and both captures.
    if (execute && !GetExecuteOnMouseDown())
        ControlOf(button).Execute();
    state.SetPushed(false);
    left.EndCapture();
    right.EndCapture();
}

} // namespace Velmo::DataModel::GUIWidgets
