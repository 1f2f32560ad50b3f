#pragma once

// The skins' film-strip knob: a light widget bound to one param that shows the frame of the
// param's position and edits the param by drag, wheel, keys, reset and the fine-edit dialog,
// each gesture inside one capture. The skin binds the param through GetParamControl and sets
// the images through GetKnobGraphics. UI thread only.

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobGraphics.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobKeyboardControl.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobMouseControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIImageParamKnob : public GUI::CLightWidget
{
public:
    // Both may be null; the skin binds the param later. The timer provider serves the wheel
    // and must tick on this thread.
    CGUIImageParamKnob(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider);
    ~CGUIImageParamKnob() override;

    // Pixels for the whole range, in both controls (60 by default).
    void SetPixelRange(int pixels);
    void SetHorizontal(bool horizontal) { mouseControl.SetHorizontal(horizontal); }

    Controls::CParamControl& GetParamControl() { return paramControl; }
    CPushableWidgetState& GetWidgetState() { return widgetState; }
    CParamKnobGraphics& GetKnobGraphics() { return graphics; }
    CParamKnobMouseControl& GetMouseControl() { return mouseControl; }
    CParamKnobKeyboardControl& GetKeyboardControl() { return keyboardControl; }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &keyboardControl; }
    GUI::IMouseTarget* GetMouseTarget() override { return &mouseControl; }

private:
    // A knob switched off in the middle of a gesture gets no release: the gesture ends here.
    void OnEnableChanged();

    Controls::CParamControl paramControl;
    CPushableWidgetState widgetState;
    CParamKnobGraphics graphics;
    CParamKnobMouseControl mouseControl;
    CParamKnobKeyboardControl keyboardControl;
    Core::TCommand<CGUIImageParamKnob> enableCommand{this, &CGUIImageParamKnob::OnEnableChanged};
};

} // namespace Velmo::DataModel::GUIWidgets
