#pragma once

// What the image and the invisible momentary switch share: the param control (two positions),
// the pushed state and the switch gesture. A variant (a TButtonWidget) adds its drawing,
// calls InitButton once its graphics exist and DisconnectGraphics when destroyed. UI thread
// only.

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/GUIWidgets/ParamControlWidget.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/DataModel/GUIWidgets/ToggleSwitchUserControl.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

class CParamToggleSwitchWidget : public GUI::CLightWidget, public IParamControlWidget
{
public:
    Controls::CParamControl& GetParamControl() { return paramControl; }
    EKind GetParamWidgetKind() const override { return EKind::kSwitch; }
    Controls::CParamControl& GetParamControlAt(int) override { return GetParamControl(); }
    CPushableWidgetState& GetWidgetState() { return state; }
    CToggleSwitchUserControl& GetUserControl() { return userControl; }

    GUI::IMouseTarget* GetMouseTarget() override { return &userControl; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &userControl; }

protected:
    explicit CParamToggleSwitchWidget(Controls::IWritableParamObject* param);
    void InitButton();

private:
    Controls::CParamControl paramControl;
    CPushableWidgetState state;
    CToggleSwitchUserControl userControl;
};

} // namespace Velmo::DataModel::GUIWidgets
