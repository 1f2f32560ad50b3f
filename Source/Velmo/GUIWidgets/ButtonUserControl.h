#pragma once

// The mouse and keys of a param push button (image and invisible): a release over the button
// moves the param to its next position, wrapping from the last to the first when looping; the
// reset modifier, the key 'd' or a right click reset the param; Shift held on a click makes the
// control fine. UI thread only; lives inside its widget, whose param control and state it uses.

#include "Velmo/GUIWidgets/ButtonGestureTargets.h"

namespace Velmo::DataModel::Controls
{
class CParamControl;
}

namespace Velmo::DataModel::GUIWidgets
{
class CPushableWidgetState;

// The gesture's kind is a base before the targets, which keep a reference to it.
class CButtonUserControl : private CButtonGestureTargets::IKind, public CButtonGestureTargets
{
public:
    CButtonUserControl(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys, GUI::IWidgetBase* widget,
                       CPushableWidgetState& state, Controls::CParamControl& paramControl);

    void SetLoop(bool loop) { GetBehavior().SetLoop(loop); }
    bool GetLoop() const { return GetBehavior().GetLoop(); }
    // The modifier whose click resets the param (0: none).
    void SetResetModifierKey(int modifier) { GetBehavior().SetResetModifierKey(modifier); }
    int GetResetModifierKey() const { return GetBehavior().GetResetModifierKey(); }

private:
    // The pushed flag, not the shown state: a disabled button still ends its gesture.
    bool IsHeld() const override;
    void OnHold(int button, bool fresh) override;
    void OnLetGo(int button, bool commit) override;
    bool Resets() const override { return true; }
    void BeginReset() override;
    void EndReset() override;
    void OnLeftButtonModifiers(const GUI::IMouseEvent& event) override;
    void Advance();

    CPushableWidgetState& state;
    Controls::CParamControl& paramControl;
};

} // namespace Velmo::DataModel::GUIWidgets
