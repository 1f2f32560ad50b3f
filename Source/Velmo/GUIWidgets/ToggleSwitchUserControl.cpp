/*
 * Turns a hold gesture into one framed param change: the hold and let-go hooks both end in SetOn,
 * which drives the capture, the pushed state and the position.
 */
#include "Velmo/GUIWidgets/ToggleSwitchUserControl.h"

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/PushableWidgetState.h"

namespace Velmo::DataModel::GUIWidgets
{

CToggleSwitchUserControl::CToggleSwitchUserControl(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys,
                                                   GUI::IWidgetBase* widget, CPushableWidgetState& state,
                                                   Controls::CParamControl& paramControl)
    : CButtonGestureTargets(nextMouse, nextKeys, widget, *this), state(state), paramControl(paramControl)
{
}

void CToggleSwitchUserControl::SetOn(bool value)
{
    // Dropping repeated values keeps BeginCapture and EndCapture paired.
    if (value == on)
        return;
    on = value;
    if (on)
    {
        paramControl.BeginCapture();
        state.SetPushed(true);
        paramControl.SetPosition(1.0);
    }
    else
    {
        // Mirrors the switching-on order, so the return to 0.0 is still written inside the
        // capture.
        paramControl.SetPosition(0.0);
        state.SetPushed(false);
        paramControl.EndCapture();
    }
}

} // namespace Velmo::DataModel::GUIWidgets
