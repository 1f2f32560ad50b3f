#pragma once

// The mouse and keys of a skin action button (image and invisible): the left action on a left
// click or Return, the right one on a right click, run on the release over the button (or on
// the press with "execute on mouse down"); every press begins a capture on both action
// controls. UI thread only; lives inside its widget, whose action controls and state it uses.

#include "Velmo/GUIWidgets/ButtonGestureTargets.h"

namespace Velmo::DataModel::Controls
{
class CActionControl;
}

namespace Velmo::DataModel::GUIWidgets
{
class CPushableWidgetState;

// The gesture's kind is a base before the targets, which keep a reference to it.
class CActionButtonUserControl : private CButtonGestureTargets::IKind, public CButtonGestureTargets
{
public:
    // The button's two action controls.
    struct SActions
    {
        Controls::CActionControl& left;
        Controls::CActionControl& right;
    };

    CActionButtonUserControl(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys, GUI::IWidgetBase* widget,
                             CPushableWidgetState& state, const SActions& actions);

    // The action runs on the press rather than on the release.
    void SetExecuteOnMouseDown(bool execute) { GetBehavior().SetExecuteOnMouseDown(execute); }
    bool GetExecuteOnMouseDown() const { return GetBehavior().GetExecuteOnMouseDown(); }
    // The one rule for pressing and releasing: holds, or lets go of, button 0 (left and
    // Return) or 1 (right), running its action when `execute` is set and the setting says so.
    void SetPushed(bool pushed, bool execute, int button = 0) { Push(pushed, execute, button); }

private:
    // The pushed flag, not the shown state: a disabled button shows state 0 while held, and
    // its release must still end the gesture's captures.
    bool IsHeld() const override;
    void OnHold(int button, bool execute) override;
    void OnLetGo(int button, bool execute) override;
    bool HoldsOnRightButton() const override { return true; }
    bool IsHoldKey(const GUI::IKeyEvent& event) const override;

    // The control of button 0 (left) or 1 (right).
    Controls::CActionControl& ControlOf(int button) { return button == 0 ? left : right; }

    CPushableWidgetState& state;
    Controls::CActionControl& left;
    Controls::CActionControl& right;
};

} // namespace Velmo::DataModel::GUIWidgets
