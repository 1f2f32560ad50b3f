/*
 * Joins knob editing to a film strip that draws from the same param control and widget state, so
 * behaviour must be constructed before graphics.
 */
#include "Velmo/DataModel/GUIWidgets/GUIImageParamKnob.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIImageParamKnob::CGUIImageParamKnob(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider)
    : behaviour(*this, CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), param, timerProvider),
      graphics(&behaviour.GetParamControl(), &behaviour.GetWidgetState(), &behaviour.GetParamControl())
{
    ConnectGraphics();
    SetAutoFocus(true);
    graphics.SetFramesCount(2);
}

CGUIImageParamKnob::~CGUIImageParamKnob()
{
    DisconnectGraphics();
    // A gesture still in progress is cancelled while behaviour exists.
    behaviour.CancelGesture();
}

} // namespace Velmo::DataModel::GUIWidgets
