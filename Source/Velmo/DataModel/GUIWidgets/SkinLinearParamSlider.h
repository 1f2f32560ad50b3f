#pragma once

// The skins' image slider: a track filled up to the param's position and a thumb that follows
// it. A press on the thumb drags from the current value; a press elsewhere on the track puts
// the thumb's anchor under the pointer at once and drags from there, all in one capture.
// Drag, wheel, keys, reset and the fine-edit dialog are the knob's. UI thread only.

#include "Velmo/DataModel/GUIWidgets/GUISkinParamLinearMeterGraphics.h"
#include "Velmo/DataModel/GUIWidgets/LinearTravel.h"
#include "Velmo/DataModel/GUIWidgets/ParamControlWidget.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobBehaviour.h"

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
    using CParamKnobMouseControl::CParamKnobMouseControl;
    ~CParamSliderMouseTarget() override = default;

    // The slider's graphics, whose thumb and travel a press follows (borrowed; null for none).
    void SetSliderGraphics(CSkinParamLinearSliderGraphics* sliderGraphics) { graphics = sliderGraphics; }
    CSkinParamLinearSliderGraphics* GetSliderGraphics() const { return graphics; }

    // The travel a press maps through: the thumb's, or without graphics the whole widget.
    CLinearTravel GetTravel() const;
    // The position a press at `point` (widget coordinates) jumps to, unclamped; the same
    // travel places the thumb.
    double PositionAt(const Core::C2DPoint& point) const;

    void OnLButtonDown(const GUI::IMouseEvent& event) override;

private:
    CSkinParamLinearSliderGraphics* graphics = nullptr;
};

class CSkinLinearParamSlider : public GUI::CLightWidget, public IParamControlWidget
{
public:
    // Both may be null; the skin binds the param later. The timer provider serves the wheel
    // and must tick on this thread.
    CSkinLinearParamSlider(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider);
    ~CSkinLinearParamSlider() override;

    // Orientation of the track and of the drag together.
    void SetHorizontal(bool horizontal);
    bool IsHorizontal() const { return behaviour.GetMouseControl().IsHorizontal(); }
    // Pixels for the whole range, until the track's next size change.
    void SetPixelRange(int pixels) { behaviour.SetPixelRange(pixels); }
    int GetPixelRange() const { return int(behaviour.GetPixelRange()); }
    // The track's free length becomes the drag range.
    virtual void UpdateDragRange();

    Controls::CParamControl& GetParamControl() { return behaviour.GetParamControl(); }
    EKind GetParamWidgetKind() const override { return EKind::kSlider; }
    Controls::CParamControl& GetParamControlAt(int) override { return GetParamControl(); }
    CPushableWidgetState& GetPushableState() { return behaviour.GetWidgetState(); }
    CSkinParamLinearSliderGraphics& GetSliderGraphics() { return graphics; }
    CParamSliderMouseTarget& GetMouseControl() { return behaviour.GetMouseControl(); }
    CParamKnobKeyboardControl& GetKeyboardControl() { return behaviour.GetKeyboardControl(); }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &behaviour.GetKeyboardControl(); }
    GUI::IMouseTarget* GetMouseTarget() override { return &behaviour.GetMouseControl(); }

private:
    TParamKnobBehaviour<CParamSliderMouseTarget> behaviour;
    CSkinParamLinearSliderGraphics graphics;
    Core::TCommand<CSkinLinearParamSlider> dragRangeCommand{this, &CSkinLinearParamSlider::UpdateDragRange};
};

} // namespace Velmo::DataModel::GUIWidgets
