/*
 * Hands mouse and keyboard input to one user control and exposes the param control that the button
 * is bound to. The loop setting lives in the user control alone, so there is no second copy to
 * keep in step. An empty drawer fills the graphics role.
 */
#pragma once

// An input area that behaves like the param button and draws nothing: each click steps the
// param through its own positions. UI thread only.

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/GUIWidgets/ButtonUserControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/SimpleDrawers.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleParamButton : public GUI::CLightWidget
{
public:
    explicit CGUIInvisibleParamButton(Controls::IWritableParamObject* param);
    ~CGUIInvisibleParamButton() override;

    void SetLoop(bool loop) { userControl.SetLoop(loop); }
    bool GetLoop() const { return userControl.GetLoop(); }
    Controls::CParamControl& GetParamControl() { return paramControl; }
    CPushableWidgetState& GetWidgetState() { return state; }
    CButtonUserControl& GetUserControl() { return userControl; }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IMouseTarget* GetMouseTarget() override { return &userControl; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &userControl; }

private:
    void OnEnableChanged();

    // The declaration order matters at the end of life: enableCommand and userControl are
    // destroyed before the state and param control above them.
    Controls::CParamControl paramControl;
    CPushableWidgetState state;
    Graphics::C2DEmptyGraphics graphics{true, true};
    CButtonUserControl userControl;
    Core::TCommand<CGUIInvisibleParamButton> enableCommand{this, &CGUIInvisibleParamButton::OnEnableChanged};
};

} // namespace Velmo::DataModel::GUIWidgets
