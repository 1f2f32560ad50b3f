#pragma once

// An input area that behaves like the image slider and draws nothing: the whole widget is the
// travel (left edge 0, right edge 1; bottom 0, top 1), a press jumps there and drags on, and
// wheel, keys, reset and the fine-edit dialog are the knob's. UI thread only.

#include "Velmo/GUIWidgets/ParamKnobWidget.h"
#include "Velmo/GUIWidgets/SkinLinearParamSlider.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleParamLinearSlider
    : public TParamKnobWidget<CParamSliderMouseTarget, CInvisibleDrawer, IParamControlWidget::EKind::kSlider>
{
public:
    CGUIInvisibleParamLinearSlider(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider);
    ~CGUIInvisibleParamLinearSlider() override;

    // The drag axis only; the drag range follows at the next size change.
    void SetHorizontal(bool horizontal) { GetMouseControl().SetHorizontal(horizontal); }
    // The widget's length along the drag axis becomes the drag range (a pixel range set holds
    // until the next size change).
    void UpdateDragRange();
    CPushableWidgetState& GetPushableState() { return GetWidgetState(); }

private:
    Core::TCommand<CGUIInvisibleParamLinearSlider> dragRangeCommand{this,
                                                                    &CGUIInvisibleParamLinearSlider::UpdateDragRange};
};

} // namespace Velmo::DataModel::GUIWidgets
