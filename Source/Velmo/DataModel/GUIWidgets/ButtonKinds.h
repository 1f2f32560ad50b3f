#pragma once

// The kinds of skin button, each what a TButtonWidget adds to the one user control and pushed
// state it holds: the model controls it drives and what holding and letting go do with them.
// - param button: a release over it moves the param to its next position (wrapping to the first
//   when looping); the reset modifier, the key 'd' or a right click resets the param.
// - momentary switch: the param (two positions) sits at its first position and goes to its last
//   exactly while the switch is held.
// - action button: the left action on a left click or Return, the right one on a right click,
//   run on the release over the button (or on the press with "execute on mouse down"); every
//   press begins a capture on both controls. Enabled exactly while its left action is.
// A widget binds its kind once its user control exists. UI thread only.

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Controls/ActionControl.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/GUIWidgets/ButtonUserControl.h"
#include "Velmo/DataModel/GUIWidgets/ParamControlWidget.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"

namespace Velmo::GUI
{
class ILightWidget;
}

namespace Velmo::DataModel::GUIWidgets
{

// What the param button and the momentary switch share: the param control, as the plug-in's
// editor sees it.
class CParamButtonKindBase : public CButtonUserControl::IKind, public IParamControlWidget
{
public:
    Controls::CParamControl& GetParamControl() { return paramControl; }
    Controls::CParamControl& GetParamControlAt(int) override { return paramControl; }

protected:
    explicit CParamButtonKindBase(Controls::IWritableParamObject* param) : paramControl(param) {}
    void Bind(GUI::ILightWidget&, CButtonUserControl& userControl, CPushableWidgetState& pushed)
    {
        control = &userControl;
        state = &pushed;
    }

    Controls::CParamControl paramControl;
    CButtonUserControl* control = nullptr;
    CPushableWidgetState* state = nullptr;
};

class CParamButtonKind : public CParamButtonKindBase
{
public:
    explicit CParamButtonKind(Controls::IWritableParamObject* param) : CParamButtonKindBase(param) {}

    void SetLoop(bool loop) { control->SetLoop(loop); }
    bool GetLoop() const { return control->GetLoop(); }
    EKind GetParamWidgetKind() const override { return EKind::kButton; }

private:
    // The pushed flag, not the shown state: a disabled button still ends its gesture.
    bool IsHeld() const override { return state->IsPushed(); }
    void OnHold(int button, bool fresh) override;
    void OnLetGo(int button, bool commit) override;
    bool Resets() const override { return true; }
    void BeginReset() override;
    void EndReset() override { paramControl.EndCapture(); }
    void OnLeftButtonModifiers(const GUI::IMouseEvent& event) override;
    void Advance();
};

class CParamSwitchKind : public CParamButtonKindBase
{
public:
    explicit CParamSwitchKind(Controls::IWritableParamObject* param) : CParamButtonKindBase(param)
    {
        paramControl.SetPositionsCount(2);
    }

    EKind GetParamWidgetKind() const override { return EKind::kSwitch; }

private:
    bool IsHeld() const override { return on; }
    void OnHold(int button, bool fresh) override;
    void OnLetGo(int button, bool commit) override;
    // Being disabled lets go but remembers a hold that left the switch.
    bool ForgetsPressWhenDisabled() const override { return false; }
    bool PassesMouseOnFirst() const override { return true; }

    bool on = false;
};

class CActionButtonKind : public CButtonUserControl::IKind
{
public:
    ~CActionButtonKind() override;

    // Enabled while the left action control is.
    void UpdateEnabled();
    Controls::CActionControl& GetLeftActionControl() { return left; }
    Controls::CActionControl& GetRightActionControl() { return right; }

protected:
    // Both may be null; the skin binds them afterwards.
    CActionButtonKind(Objects::IAction* leftAction, Objects::IAction* rightAction)
        : left(leftAction), right(rightAction)
    {
    }
    void Bind(GUI::ILightWidget& widget, CButtonUserControl& userControl, CPushableWidgetState& pushed);

private:
    // The pushed flag, not the shown state: a disabled button shows state 0 while held, and
    // its release must still end the gesture's captures.
    bool IsHeld() const override { return state->IsPushed(); }
    void OnHold(int button, bool execute) override;
    void OnLetGo(int button, bool execute) override;
    bool HoldsOnRightButton() const override { return true; }
    bool IsHoldKey(const GUI::IKeyEvent& event) const override;

    // The control of button 0 (left) or 1 (right).
    Controls::CActionControl& ControlOf(int button) { return button == 0 ? left : right; }

    Controls::CActionControl left;
    Controls::CActionControl right;
    GUI::ILightWidget* widget = nullptr;
    CButtonUserControl* control = nullptr;
    CPushableWidgetState* state = nullptr;
    Core::TCommand<CActionButtonKind> enableCommand{this, &CActionButtonKind::UpdateEnabled};
};

} // namespace Velmo::DataModel::GUIWidgets
