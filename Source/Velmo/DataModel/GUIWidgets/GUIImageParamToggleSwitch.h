#pragma once

// The skins' momentary switch: the param goes to its last position while the switch is held
// and back to its first when released; one picture per state. UI thread only.

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableImageWidgetGraphics.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/DataModel/GUIWidgets/ToggleSwitchUserControl.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIImageParamToggleSwitch : public GUI::CLightWidget
{
public:
    explicit CGUIImageParamToggleSwitch(Controls::IWritableParamObject* param);
    ~CGUIImageParamToggleSwitch() override;

    Controls::CParamControl& GetParamControl() { return paramControl; }
    CPushableWidgetState& GetWidgetState() { return state; }
    CPushableImageWidgetGraphics& GetImageGraphics() { return graphics; }
    CToggleSwitchUserControl& GetUserControl() { return userControl; }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IMouseTarget* GetMouseTarget() override { return &userControl; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &userControl; }

private:
    void OnEnableChanged();

    Controls::CParamControl paramControl;
    CPushableWidgetState state;
    CPushableImageWidgetGraphics graphics;
    CToggleSwitchUserControl userControl;
    Core::TCommand<CGUIImageParamToggleSwitch> enableCommand{this, &CGUIImageParamToggleSwitch::OnEnableChanged};
};

} // namespace Velmo::DataModel::GUIWidgets
