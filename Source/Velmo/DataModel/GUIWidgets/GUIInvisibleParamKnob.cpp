/*
 * Runs the knob's gestures on an area that paints nothing.
 */
#include "Velmo/DataModel/GUIWidgets/GUIInvisibleParamKnob.h"

namespace Velmo::DataModel::GUIWidgets
{

// The base class targets are named explicitly: the overrides would reach into behaviour before it
// is constructed.
CGUIInvisibleParamKnob::CGUIInvisibleParamKnob(Controls::IWritableParamObject* param,
                                               System::ITimerProvider* timerProvider)
    : behaviour(*this, CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), param, timerProvider)
{
    ConnectGraphics();
    SetAutoFocus(true);
}

CGUIInvisibleParamKnob::~CGUIInvisibleParamKnob()
{
    DisconnectGraphics();
    behaviour.CancelGesture();
}

} // namespace Velmo::DataModel::GUIWidgets
