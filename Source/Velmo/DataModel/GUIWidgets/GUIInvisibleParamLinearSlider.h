#pragma once

// An input area that behaves like the image slider and draws nothing: the whole widget is the
// travel (left edge 0, right edge 1; bottom 0, top 1), a press jumps there and drags on, and
// wheel, keys, reset and the fine-edit dialog are the knob's. UI thread only.

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobKeyboardControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/DataModel/GUIWidgets/SkinLinearParamSlider.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/SimpleDrawers.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleParamLinearSlider : public GUI::CLightWidget
{
public:
    CGUIInvisibleParamLinearSlider(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider);
    ~CGUIInvisibleParamLinearSlider() override;

    // The drag axis only; the drag range follows at the next size change.
    void SetHorizontal(bool horizontal) { mouseControl.SetHorizontal(horizontal); }
    // Pixels for the whole range, until the next size change.
    void SetPixelRange(int pixels);
    // The widget's length along the drag axis becomes the drag range.
    void UpdateDragRange();

    Controls::CParamControl& GetParamControl() { return paramControl; }
    CPushableWidgetState& GetPushableState() { return pushableState; }
    CParamSliderMouseTarget& GetMouseControl() { return mouseControl; }
    CParamKnobKeyboardControl& GetKeyboardControl() { return keyboardControl; }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IMouseTarget* GetMouseTarget() override { return &mouseControl; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &keyboardControl; }

private:
    void OnEnableChanged();

    Controls::CParamControl paramControl;
    CPushableWidgetState pushableState;
    Graphics::C2DEmptyGraphics graphics{true, true};
    CParamSliderMouseTarget mouseControl;
    CParamKnobKeyboardControl keyboardControl;
    Core::TCommand<CGUIInvisibleParamLinearSlider> dragRangeCommand{this,
                                                                    &CGUIInvisibleParamLinearSlider::UpdateDragRange};
    Core::TCommand<CGUIInvisibleParamLinearSlider> enableCommand{this,
                                                                 &CGUIInvisibleParamLinearSlider::OnEnableChanged};
};

} // namespace Velmo::DataModel::GUIWidgets
