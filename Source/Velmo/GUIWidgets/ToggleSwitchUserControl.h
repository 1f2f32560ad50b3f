#pragma once

// The mouse and keys of a momentary switch bound to a param (two positions): the param sits at
// its first position and goes to its last exactly while the switch is held, by the left button
// or a hold key; the widget's own targets hear of each mouse event first. UI thread only; lives
// inside its widget, whose param control and state it uses.

#include "Velmo/GUIWidgets/ButtonGestureTargets.h"

namespace Velmo::DataModel::Controls
{
class CParamControl;
}

namespace Velmo::DataModel::GUIWidgets
{
class CPushableWidgetState;

// The gesture's kind is a base before the targets, which keep a reference to it.
class CToggleSwitchUserControl : private CButtonGestureTargets::IKind, public CButtonGestureTargets
{
public:
    CToggleSwitchUserControl(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys, GUI::IWidgetBase* widget,
                             CPushableWidgetState& state, Controls::CParamControl& paramControl);

    // Switching on begins a capture, pushes the state and moves the param to its last
    // position; switching off moves it to its first, lets the state go and ends the capture.
    // Nothing when the switch is so already.
    void SetOn(bool on);
    bool IsOn() const { return on; }

private:
    bool IsHeld() const override { return on; }
    void OnHold(int, bool) override { SetOn(true); }
    void OnLetGo(int, bool) override { SetOn(false); }
    // Being disabled lets go but remembers a hold that left the switch.
    bool ForgetsPressWhenDisabled() const override { return false; }
    bool PassesMouseOnFirst() const override { return true; }

    CPushableWidgetState& state;
    Controls::CParamControl& paramControl;
    bool on = false;
};

} // namespace Velmo::DataModel::GUIWidgets
