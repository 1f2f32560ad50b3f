#pragma once

// An input area that behaves like the image slider and draws nothing: the whole widget is the
// travel (left edge 0, right edge 1; bottom 0, top 1), a press jumps there and drags on, and
// wheel, keys, reset and the fine-edit dialog are the knob's. UI thread only.

#include "Velmo/DataModel/GUIWidgets/ParamControlWidget.h"
#include "Velmo/DataModel/GUIWidgets/SkinLinearParamSlider.h"
#include "Velmo/Graphics/SimpleDrawers.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleParamLinearSlider : public GUI::CLightWidget, public IParamControlWidget
{
public:
    CGUIInvisibleParamLinearSlider(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider);
    ~CGUIInvisibleParamLinearSlider() override;

    // The drag axis only; the drag range follows at the next size change.
    void SetHorizontal(bool horizontal) { behaviour.GetMouseControl().SetHorizontal(horizontal); }
    bool IsHorizontal() const { return behaviour.GetMouseControl().IsHorizontal(); }
    // Pixels for the whole range, until the next size change.
    void SetPixelRange(int pixels) { behaviour.SetPixelRange(pixels); }
    int GetPixelRange() const { return int(behaviour.GetPixelRange()); }
    // The widget's length along the drag axis becomes the drag range.
    void UpdateDragRange();

    Controls::CParamControl& GetParamControl() { return behaviour.GetParamControl(); }
    EKind GetParamWidgetKind() const override { return EKind::kSlider; }
    Controls::CParamControl& GetParamControlAt(int) override { return GetParamControl(); }
    CPushableWidgetState& GetPushableState() { return behaviour.GetWidgetState(); }
    CParamSliderMouseTarget& GetMouseControl() { return behaviour.GetMouseControl(); }
    CParamKnobKeyboardControl& GetKeyboardControl() { return behaviour.GetKeyboardControl(); }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IMouseTarget* GetMouseTarget() override { return &behaviour.GetMouseControl(); }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &behaviour.GetKeyboardControl(); }

private:
    TParamKnobBehaviour<CParamSliderMouseTarget> behaviour;
    Graphics::C2DEmptyGraphics graphics{true, true};
    Core::TCommand<CGUIInvisibleParamLinearSlider> dragRangeCommand{this,
                                                                    &CGUIInvisibleParamLinearSlider::UpdateDragRange};
};

} // namespace Velmo::DataModel::GUIWidgets
