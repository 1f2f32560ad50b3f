#pragma once

// The kinds of skin button, each what a TButtonWidget adds to the pushed state it holds: the
// model controls it drives and the user control that handles its mouse and keys.
// - param button (CButtonUserControl): a release over it moves the param to its next position
//   (wrapping to the first when looping); the reset modifier, the key 'd' or a right click
//   resets the param.
// - momentary switch (CToggleSwitchUserControl): the param (two positions) sits at its first
//   position and goes to its last exactly while the switch is held.
// - action button (CActionButtonUserControl): the left action on a left click or Return, the
//   right one on a right click. Enabled exactly while its left action is.
// A widget binds its kind once its user control exists. UI thread only.

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Controls/ActionControl.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/ActionButtonUserControl.h"
#include "Velmo/GUIWidgets/ButtonUserControl.h"
#include "Velmo/GUIWidgets/ParamControlWidget.h"
#include "Velmo/GUIWidgets/ToggleSwitchUserControl.h"

namespace Velmo::GUI
{
class ILightWidget;
}

namespace Velmo::DataModel::GUIWidgets
{

// What the param button and the momentary switch share: the param control, as the plug-in's
// editor sees it.
class CParamButtonKindBase : public IParamControlWidget
{
public:
    Controls::CParamControl& GetParamControl() { return paramControl; }
    Controls::CParamControl& GetParamControlAt(int) override { return paramControl; }
    // What the user control is made with.
    Controls::CParamControl& UserControlModels() { return paramControl; }

protected:
    explicit CParamButtonKindBase(Controls::IWritableParamObject* param) : paramControl(param) {}

    Controls::CParamControl paramControl;
};

class CParamButtonKind : public CParamButtonKindBase
{
public:
    using UserControl = CButtonUserControl;

    explicit CParamButtonKind(Controls::IWritableParamObject* param) : CParamButtonKindBase(param) {}

    void SetLoop(bool loop) { control->SetLoop(loop); }
    bool GetLoop() const { return control->GetLoop(); }
    EKind GetParamWidgetKind() const override { return EKind::kButton; }

protected:
    void Bind(GUI::ILightWidget&, CButtonUserControl& userControl) { control = &userControl; }

private:
    CButtonUserControl* control = nullptr;
};

class CParamSwitchKind : public CParamButtonKindBase
{
public:
    using UserControl = CToggleSwitchUserControl;

    explicit CParamSwitchKind(Controls::IWritableParamObject* param) : CParamButtonKindBase(param)
    {
        paramControl.SetPositionsCount(2);
    }

    EKind GetParamWidgetKind() const override { return EKind::kSwitch; }

protected:
    void Bind(GUI::ILightWidget&, CToggleSwitchUserControl&) {}
};

class CActionButtonKind
{
public:
    using UserControl = CActionButtonUserControl;

    virtual ~CActionButtonKind();

    // Enabled while the left action control is.
    void UpdateEnabled();
    Controls::CActionControl& GetLeftActionControl() { return left; }
    Controls::CActionControl& GetRightActionControl() { return right; }
    // What the user control is made with.
    CActionButtonUserControl::SActions UserControlModels() { return {left, right}; }

protected:
    // Both may be null; the skin binds them afterwards.
    CActionButtonKind(Objects::IAction* leftAction, Objects::IAction* rightAction)
        : left(leftAction), right(rightAction)
    {
    }
    void Bind(GUI::ILightWidget& widget, CActionButtonUserControl& userControl);

private:
    Controls::CActionControl left;
    Controls::CActionControl right;
    GUI::ILightWidget* widget = nullptr;
    Core::TCommand<CActionButtonKind> enableCommand{this, &CActionButtonKind::UpdateEnabled};
};

} // namespace Velmo::DataModel::GUIWidgets
