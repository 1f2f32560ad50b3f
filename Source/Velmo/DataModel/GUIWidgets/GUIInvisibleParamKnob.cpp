#include "Velmo/DataModel/GUIWidgets/GUIInvisibleParamKnob.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIInvisibleParamKnob::CGUIInvisibleParamKnob(Controls::IWritableParamObject* param,
                                               System::ITimerProvider* timerProvider)
    : paramControl(param),
      state(this),
      mouseControl(CLightWidget::GetMouseTarget(), this, &state, &paramControl, timerProvider),
      keyboardControl(CLightWidget::GetKeyboardTarget(), this, &paramControl)
{
    ConnectGraphics();
    SetAutoFocus(true);
    GetEnableChangedEvent().AddListener(enableCommand);
}

CGUIInvisibleParamKnob::~CGUIInvisibleParamKnob()
{
    GetEnableChangedEvent().RemoveListener(enableCommand);
    DisconnectGraphics();
    mouseControl.CancelGesture();
}

void CGUIInvisibleParamKnob::SetPixelRange(int pixels)
{
    mouseControl.SetPixelRange(pixels);
    keyboardControl.SetPixelRange(pixels);
}

// A knob switched off in the middle of a gesture gets no release: the gesture ends here.
void CGUIInvisibleParamKnob::OnEnableChanged()
{
    if (!IsEnabled())
        mouseControl.CancelGesture();
}

} // namespace Velmo::DataModel::GUIWidgets
