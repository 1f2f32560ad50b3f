#pragma once

// The skins' image slider: a track filled up to the param's position and a thumb that follows
// it. A press on the thumb drags from the current value; a press elsewhere on the track puts
// the thumb's anchor under the pointer at once and drags from there, all in one capture.
// Drag, wheel, keys, reset and the fine-edit dialog are the knob's. UI thread only.

#include "Velmo/GUIWidgets/GUISkinParamLinearMeterGraphics.h"
#include "Velmo/GUIWidgets/LinearTravel.h"
#include "Velmo/GUIWidgets/ParamKnobWidget.h"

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

// The track and thumb of the slider's param and widget state; the mouse follows its travel.
class CSliderTrackDrawer : public CSkinParamLinearSliderGraphics
{
public:
    template <class Behaviour>
    CSliderTrackDrawer(Behaviour& behaviour, GUI::CLightWidget& widget)
        : CSkinParamLinearSliderGraphics(&behaviour.GetParamControl(), &widget.GetState())
    {
        behaviour.GetMouseControl().SetSliderGraphics(this);
    }
};

class CSkinLinearParamSlider
    : public TParamKnobWidget<CParamSliderMouseTarget, CSliderTrackDrawer, IParamControlWidget::EKind::kSlider>
{
public:
    // Both may be null; the skin binds the param later. The timer provider serves the wheel
    // and must tick on this thread.
    CSkinLinearParamSlider(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider);
    ~CSkinLinearParamSlider() override;

    // Orientation of the track and of the drag together.
    void SetHorizontal(bool horizontal);
    // The track's free length becomes the drag range (a pixel range set holds until the
    // track's next size change).
    virtual void UpdateDragRange();

    CPushableWidgetState& GetPushableState() { return GetWidgetState(); }
    CSkinParamLinearSliderGraphics& GetSliderGraphics() { return drawer; }

private:
    Core::TCommand<CSkinLinearParamSlider> dragRangeCommand{this, &CSkinLinearParamSlider::UpdateDragRange};
};

} // namespace Velmo::DataModel::GUIWidgets
