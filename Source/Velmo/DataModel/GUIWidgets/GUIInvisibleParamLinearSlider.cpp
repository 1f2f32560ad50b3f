#include "Velmo/DataModel/GUIWidgets/GUIInvisibleParamLinearSlider.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIInvisibleParamLinearSlider::CGUIInvisibleParamLinearSlider(Controls::IWritableParamObject* param,
                                                               System::ITimerProvider* timerProvider)
    : paramControl(param),
      pushableState(this),
      mouseControl(CLightWidget::GetMouseTarget(), this, &pushableState, &paramControl, timerProvider, nullptr),
      keyboardControl(CLightWidget::GetKeyboardTarget(), this, &paramControl)
{
    ConnectGraphics();
    SetAutoFocus(true);
    GetSizeChangedEvent().AddListener(dragRangeCommand);
    GetEnableChangedEvent().AddListener(enableCommand);
}

CGUIInvisibleParamLinearSlider::~CGUIInvisibleParamLinearSlider()
{
    GetEnableChangedEvent().RemoveListener(enableCommand);
    DisconnectGraphics();
    GetSizeChangedEvent().RemoveListener(dragRangeCommand);
    mouseControl.CancelGesture();
}

void CGUIInvisibleParamLinearSlider::SetPixelRange(int pixels)
{
    mouseControl.SetPixelRange(pixels);
    keyboardControl.SetPixelRange(pixels);
}

void CGUIInvisibleParamLinearSlider::UpdateDragRange()
{
    const Core::C2DSize size = graphics.GetSize();
    SetPixelRange(mouseControl.IsHorizontal() ? size.width : size.height);
}

void CGUIInvisibleParamLinearSlider::OnEnableChanged()
{
    if (!IsEnabled())
        mouseControl.CancelGesture();
}

} // namespace Velmo::DataModel::GUIWidgets
