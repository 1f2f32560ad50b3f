/*
 * Sends mouse and keyboard input to one user control, so the switch is held or released in a
 * single place whichever device is used. An empty drawer takes the place of the state pictures,
 * and a command calls back into the widget when enabling changes.
 */
#pragma once

// An input area that behaves like the momentary switch and draws nothing. UI thread only.

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/DataModel/GUIWidgets/ToggleSwitchUserControl.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/SimpleDrawers.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleParamToggleSwitch : public GUI::CLightWidget
{
public:
    explicit CGUIInvisibleParamToggleSwitch(Controls::IWritableParamObject* param);
    ~CGUIInvisibleParamToggleSwitch() override;

    Controls::CParamControl& GetParamControl() { return paramControl; }
    CPushableWidgetState& GetWidgetState() { return state; }
    CToggleSwitchUserControl& GetUserControl() { return userControl; }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IMouseTarget* GetMouseTarget() override { return &userControl; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &userControl; }

private:
    void OnEnableChanged();

    // Destruction runs from the bottom up: enableCommand and userControl are gone before the state
    // and param control.
    Controls::CParamControl paramControl;
    CPushableWidgetState state;
    Graphics::C2DEmptyGraphics graphics{true, true};
    CToggleSwitchUserControl userControl;
    Core::TCommand<CGUIInvisibleParamToggleSwitch> enableCommand{this,
                                                                 &CGUIInvisibleParamToggleSwitch::OnEnableChanged};
};

} // namespace Velmo::DataModel::GUIWidgets
