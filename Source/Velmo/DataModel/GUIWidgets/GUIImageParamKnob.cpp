#include "Velmo/DataModel/GUIWidgets/GUIImageParamKnob.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIImageParamKnob::CGUIImageParamKnob(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider)
    : paramControl(param),
      widgetState(this),
      graphics(&paramControl, &widgetState, &paramControl),
      mouseControl(CLightWidget::GetMouseTarget(), this, &widgetState, &paramControl, timerProvider),
      keyboardControl(CLightWidget::GetKeyboardTarget(), this, &paramControl)
{
    ConnectGraphics();
    SetAutoFocus(true);
    graphics.SetFramesCount(2);
    GetEnableChangedEvent().AddListener(enableCommand);
}

CGUIImageParamKnob::~CGUIImageParamKnob()
{
    GetEnableChangedEvent().RemoveListener(enableCommand);
    DisconnectGraphics();
    mouseControl.CancelGesture();
}

void CGUIImageParamKnob::SetPixelRange(int pixels)
{
    mouseControl.SetPixelRange(pixels);
    keyboardControl.SetPixelRange(pixels);
}

void CGUIImageParamKnob::OnEnableChanged()
{
    if (!IsEnabled())
        mouseControl.CancelGesture();
}

} // namespace Velmo::DataModel::GUIWidgets
