/*
 * Runs the slider's gestures on an area that paints nothing and keeps the drag range equal to its
 * length: each size change triggers UpdateDragRange.
 */
#include "Velmo/DataModel/GUIWidgets/GUIInvisibleParamLinearSlider.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIInvisibleParamLinearSlider::CGUIInvisibleParamLinearSlider(Controls::IWritableParamObject* param,
                                                               System::ITimerProvider* timerProvider)
    : behaviour(*this, CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), param, timerProvider)
{
    ConnectGraphics();
    SetAutoFocus(true);
    GetSizeChangedEvent().AddListener(dragRangeCommand);
}

CGUIInvisibleParamLinearSlider::~CGUIInvisibleParamLinearSlider()
{
    DisconnectGraphics();
    // The command is a member, so it must leave the event before it is destroyed.
    GetSizeChangedEvent().RemoveListener(dragRangeCommand);
    behaviour.CancelGesture();
}

// A vertical slider of 20 by 120 pixels gets a range of 120.
void CGUIInvisibleParamLinearSlider::UpdateDragRange()
{
    const Core::C2DSize size = graphics.GetSize();
    SetPixelRange(behaviour.GetMouseControl().IsHorizontal() ? size.width : size.height);
}

} // namespace Velmo::DataModel::GUIWidgets
