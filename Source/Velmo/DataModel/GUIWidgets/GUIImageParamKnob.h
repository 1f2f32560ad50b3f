#pragma once

// The skins' film-strip knob: a light widget bound to one param that shows the frame of the
// param's position and edits the param by drag, wheel, keys, reset and the fine-edit dialog,
// each gesture inside one capture. The skin binds the param through GetParamControl and sets
// the images through GetKnobGraphics. UI thread only.

#include "Velmo/DataModel/GUIWidgets/ParamKnobBehaviour.h"
#include "Velmo/DataModel/GUIWidgets/ParamControlWidget.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobGraphics.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIImageParamKnob : public GUI::CLightWidget, public IParamControlWidget
{
public:
    // Both may be null; the skin binds the param later. The timer provider serves the wheel
    // and must tick on this thread.
    CGUIImageParamKnob(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider);
    ~CGUIImageParamKnob() override;

    // Pixels for the whole range, in both controls (60 by default).
    void SetPixelRange(int pixels) { behaviour.SetPixelRange(pixels); }
    int GetPixelRange() const { return int(behaviour.GetPixelRange()); }
    void SetHorizontal(bool horizontal) { behaviour.GetMouseControl().SetHorizontal(horizontal); }
    bool IsHorizontal() const { return behaviour.GetMouseControl().IsHorizontal(); }

    Controls::CParamControl& GetParamControl() { return behaviour.GetParamControl(); }
    EKind GetParamWidgetKind() const override { return EKind::kKnob; }
    Controls::CParamControl& GetParamControlAt(int) override { return GetParamControl(); }
    CPushableWidgetState& GetWidgetState() { return behaviour.GetWidgetState(); }
    CParamKnobGraphics& GetKnobGraphics() { return graphics; }
    CParamKnobMouseControl& GetMouseControl() { return behaviour.GetMouseControl(); }
    CParamKnobKeyboardControl& GetKeyboardControl() { return behaviour.GetKeyboardControl(); }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &behaviour.GetKeyboardControl(); }
    GUI::IMouseTarget* GetMouseTarget() override { return &behaviour.GetMouseControl(); }

private:
    TParamKnobBehaviour<CParamKnobMouseControl> behaviour;
    CParamKnobGraphics graphics;
};

} // namespace Velmo::DataModel::GUIWidgets
