#pragma once

// The skins' param button: each click moves the param to its next position (wrapping when
// looping), shown as the frame of a film strip per state like the knob. UI thread only.

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/GUIWidgets/ButtonUserControl.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobGraphics.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIImageParamButton : public GUI::CLightWidget
{
public:
    explicit CGUIImageParamButton(Controls::IWritableParamObject* param);
    ~CGUIImageParamButton() override;

    void SetLoop(bool loop) { userControl.SetLoop(loop); }
    bool GetLoop() const { return userControl.GetLoop(); }

    Controls::CParamControl& GetParamControl() { return paramControl; }
    CPushableWidgetState& GetWidgetState() { return state; }
    CParamKnobGraphics& GetKnobGraphics() { return graphics; }
    CButtonUserControl& GetUserControl() { return userControl; }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IMouseTarget* GetMouseTarget() override { return &userControl; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &userControl; }

private:
    void OnEnableChanged();

    Controls::CParamControl paramControl;
    CPushableWidgetState state;
    CParamKnobGraphics graphics;
    CButtonUserControl userControl;
    Core::TCommand<CGUIImageParamButton> enableCommand{this, &CGUIImageParamButton::OnEnableChanged};
};

} // namespace Velmo::DataModel::GUIWidgets
