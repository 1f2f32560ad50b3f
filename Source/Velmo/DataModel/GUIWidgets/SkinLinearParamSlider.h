#pragma once

// The skins' image slider: a track filled up to the param's position and a thumb that follows
// it. A press on the thumb drags from the current value; a press elsewhere on the track puts
// the thumb's anchor under the pointer at once and drags from there, all in one capture.
// Drag, wheel, keys, reset and the fine-edit dialog are the knob's. UI thread only.

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/GUIWidgets/GUISkinParamLinearMeterGraphics.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobKeyboardControl.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobMouseControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

// Four images per catalog, one per widget state (disabled, normal, focused, hovered).
class CSkinParamLinearSliderGraphics
    : public TGUISkinParamLinearMeterGraphics<GUI::IWidgetBase::EWidgetState, 4, GUI::IWidgetBase::EWidgetState>
{
public:
    CSkinParamLinearSliderGraphics(Controls::IParamViewer* viewer,
                                   Core::TIConstValue<GUI::IWidgetBase::EWidgetState>* state)
        : TGUISkinParamLinearMeterGraphics(viewer, state)
    {
        UpdateState();
        UpdatePosition();
    }
    // A state the skin gave no picture at all shows the normal pictures: a slider whose skin
    // gives only "image" must not vanish (nor stop taking the mouse) while hovered or focused.
    int StateToFrame(GUI::IWidgetBase::EWidgetState value) const override
    {
        return HasImages(int(value)) ? int(value) : int(GUI::IWidgetBase::kNormal);
    }
};

// The knob's mouse control with press-to-jump. Without graphics (the invisible slider) the
// whole widget is the travel.
class CParamSliderMouseTarget : public CParamKnobMouseControl
{
public:
    CParamSliderMouseTarget(GUI::IMouseTarget* next, GUI::ILightWidget* widget, CPushableWidgetState* state,
                            Controls::CParamControl* control, System::ITimerProvider* timerProvider,
                            CSkinParamLinearSliderGraphics* graphics)
        : CParamKnobMouseControl(next, widget, state, control, timerProvider),
          sliderWidget(widget), sliderControl(control), graphics(graphics)
    {
    }
    ~CParamSliderMouseTarget() override = default;

    // The position a press at `point` (widget coordinates) jumps to, unclamped; the same
    // numbers place the thumb. Tests read it to check the two agree.
    double PositionAt(const Core::C2DPoint& point) const;

    void OnLButtonDown(const GUI::IMouseEvent& event) override;

private:
    GUI::ILightWidget* sliderWidget;
    Controls::CParamControl* sliderControl;
    CSkinParamLinearSliderGraphics* graphics;
};

class CSkinLinearParamSlider : public GUI::CLightWidget
{
public:
    // Both may be null; the skin binds the param later. The timer provider serves the wheel
    // and must tick on this thread.
    CSkinLinearParamSlider(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider);
    ~CSkinLinearParamSlider() override;

    // Orientation of the track and of the drag together.
    void SetHorizontal(bool horizontal);
    // Pixels for the whole range, until the track's next size change.
    void SetPixelRange(int pixels);
    // The track's free length becomes the drag range.
    virtual void UpdateDragRange();

    Controls::CParamControl& GetParamControl() { return paramControl; }
    CPushableWidgetState& GetPushableState() { return pushableState; }
    CSkinParamLinearSliderGraphics& GetSliderGraphics() { return graphics; }
    CParamSliderMouseTarget& GetMouseControl() { return mouseControl; }
    CParamKnobKeyboardControl& GetKeyboardControl() { return keyboardControl; }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &keyboardControl; }
    GUI::IMouseTarget* GetMouseTarget() override { return &mouseControl; }

private:
    // A slider switched off in the middle of a gesture gets no release: the gesture ends here.
    void OnEnableChanged();

    Controls::CParamControl paramControl;
    CPushableWidgetState pushableState;
    CSkinParamLinearSliderGraphics graphics;
    CParamSliderMouseTarget mouseControl;
    CParamKnobKeyboardControl keyboardControl;
    Core::TCommand<CSkinLinearParamSlider> dragRangeCommand{this, &CSkinLinearParamSlider::UpdateDragRange};
    Core::TCommand<CSkinLinearParamSlider> enableCommand{this, &CSkinLinearParamSlider::OnEnableChanged};
};

} // namespace Velmo::DataModel::GUIWidgets
