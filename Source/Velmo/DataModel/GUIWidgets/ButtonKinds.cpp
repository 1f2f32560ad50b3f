/*
 * Carries out what holding and letting go do to the models behind each kind of button. OnHold
 * opens the capture and marks the button held; OnLetGo makes its change first and closes the
 * capture last, so a step or an action run on release still falls inside it. Bind has to come
 * before any gesture, because the handlers use the pointers it stores.
 */
#include "Velmo/DataModel/GUIWidgets/ButtonKinds.h"

#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::DataModel::GUIWidgets
{

void CParamButtonKind::OnHold(int, bool)
{
    paramControl.BeginCapture();
    state->SetPushed(true);
}

void CParamButtonKind::OnLetGo(int, bool commit)
{
    if (commit)
        Advance();
    state->SetPushed(false);
    paramControl.EndCapture();
}

void CParamButtonKind::Advance()
{
    const float count = float(int(paramControl.GetVisiblePositionsCount()));
    if (!(count > 1.0f))
        return;
    const float last = count - 1.0f;
    // With four positions last is 3: position 0.33 gives 0.99 + 0.5, so index 1, and the next
    // position is 2/3. Plain truncation would give index 0 and step to 1/3.
    const int index = int(paramControl.GetPosition() * double(last) + 0.5);
    if (float(index) >= last)
        paramControl.SetPosition(control->GetLoop() ? 0.0 : 1.0);
    else
        paramControl.SetPosition(double(float(index + 1) / last));
}

void CParamButtonKind::BeginReset()
{
    paramControl.BeginCapture();
    paramControl.ResetToDefault();
}

void CParamButtonKind::OnLeftButtonModifiers(const GUI::IMouseEvent& event)
{
    constexpr int kShiftModifier = 1;
    paramControl.SetFineMode(event.IsModifierDown(kShiftModifier));
}

void CParamSwitchKind::OnHold(int, bool)
{
    on = true;
    paramControl.BeginCapture();
    state->SetPushed(true);
    paramControl.SetPosition(1.0);
}

// The commit flag is ignored: even a cancelled hold puts the param back to 0.0.
void CParamSwitchKind::OnLetGo(int, bool)
{
    on = false;
    paramControl.SetPosition(0.0);
    state->SetPushed(false);
    paramControl.EndCapture();
}

CActionButtonKind::~CActionButtonKind()
{
    left.GetEnableChangedEvent().RemoveListener(enableCommand);
}

void CActionButtonKind::Bind(GUI::ILightWidget& owner, CButtonUserControl& userControl, CPushableWidgetState& pushed)
{
    widget = &owner;
    control = &userControl;
    state = &pushed;
    left.GetEnableChangedEvent().AddListener(enableCommand);
    // Takes over the state the left action already has; it dereferences the widget, so the pointer
    // is stored first.
    UpdateEnabled();
}

void CActionButtonKind::UpdateEnabled()
{
    widget->Enable(left.IsEnabled());
}

bool CActionButtonKind::IsHoldKey(const GUI::IKeyEvent& event) const
{
    return event.GetKeyCode() == GUI::kKeyEnter;
}

// Every press begins a capture on both controls; only a fresh one may run its action.
void CActionButtonKind::OnHold(int button, bool execute)
{
    left.BeginCapture();
    right.BeginCapture();
    state->SetPushed(true);
    if (execute && control->GetExecuteOnMouseDown())
        ControlOf(button).Execute();
}

void CActionButtonKind::OnLetGo(int button, bool execute)
{
    // In the other mode OnHold runs the action, so one click never runs it twice.
    if (execute && !control->GetExecuteOnMouseDown())
        ControlOf(button).Execute();
    state->SetPushed(false);
    left.EndCapture();
    right.EndCapture();
}

} // namespace Velmo::DataModel::GUIWidgets
