/*
 * Gives the shared gesture its meaning for a param: holding opens a capture, and a committed
 * release steps the param to its next position before the capture closes. A reset is a capture of
 * its own, spanning BeginReset to EndReset.
 */
#include "Velmo/GUIWidgets/ButtonUserControl.h"

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/Event.h"

namespace Velmo::DataModel::GUIWidgets
{

CButtonUserControl::CButtonUserControl(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys,
                                       GUI::IWidgetBase* widget, CPushableWidgetState& state,
                                       Controls::CParamControl& paramControl)
    : CButtonGestureTargets(nextMouse, nextKeys, widget, *this), state(state), paramControl(paramControl)
{
}

bool CButtonUserControl::IsHeld() const
{
    return state.IsPushed();
}

void CButtonUserControl::OnHold(int, bool)
{
    paramControl.BeginCapture();
    state.SetPushed(true);
}

void CButtonUserControl::OnLetGo(int, bool commit)
{
    // The step comes before EndCapture so that the change falls inside the capture begun by
    // OnHold.
    if (commit)
        Advance();
    state.SetPushed(false);
    paramControl.EndCapture();
}

void CButtonUserControl::Advance()
{
    const float count = float(int(paramControl.GetVisiblePositionsCount()));
    // With fewer than two positions there is nowhere to go, and last would be zero as a divisor
    // below.
    if (!(count > 1.0f))
        return;
    const float last = count - 1.0f;
    // Rounds to the nearest position: with 5 positions last is 4, so 0.5 gives index 2 and moves
    // to 0.75.
    const int index = int(paramControl.GetPosition() * double(last) + 0.5);
    if (float(index) >= last)
        paramControl.SetPosition(GetLoop() ? 0.0 : 1.0);
    else
        paramControl.SetPosition(double(float(index + 1) / last));
}

void CButtonUserControl::BeginReset()
{
    paramControl.BeginCapture();
    paramControl.ResetToDefault();
}

void CButtonUserControl::EndReset()
{
    paramControl.EndCapture();
}

void CButtonUserControl::OnLeftButtonModifiers(const GUI::IMouseEvent& event)
{
    constexpr int kShiftModifier = 1;
    paramControl.SetFineMode(event.IsModifierDown(kShiftModifier));
}

} // namespace Velmo::DataModel::GUIWidgets
