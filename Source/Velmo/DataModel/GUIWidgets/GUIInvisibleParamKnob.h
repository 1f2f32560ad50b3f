#pragma once

// An input area that behaves like the film-strip knob and draws nothing: drag, wheel, keys,
// reset and the fine-edit dialog on the param's own positions. UI thread only.

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobKeyboardControl.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobMouseControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/SimpleDrawers.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleParamKnob : public GUI::CLightWidget
{
public:
    CGUIInvisibleParamKnob(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider);
    ~CGUIInvisibleParamKnob() override;

    void SetPixelRange(int pixels);
    Controls::CParamControl& GetParamControl() { return paramControl; }
    CPushableWidgetState& GetWidgetState() { return state; }
    CParamKnobMouseControl& GetMouseControl() { return mouseControl; }
    CParamKnobKeyboardControl& GetKeyboardControl() { return keyboardControl; }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IMouseTarget* GetMouseTarget() override { return &mouseControl; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &keyboardControl; }

private:
    void OnEnableChanged();

    Controls::CParamControl paramControl;
    CPushableWidgetState state;
    Graphics::C2DEmptyGraphics graphics{true, true};
    CParamKnobMouseControl mouseControl;
    CParamKnobKeyboardControl keyboardControl;
    Core::TCommand<CGUIInvisibleParamKnob> enableCommand{this, &CGUIInvisibleParamKnob::OnEnableChanged};
};

} // namespace Velmo::DataModel::GUIWidgets
