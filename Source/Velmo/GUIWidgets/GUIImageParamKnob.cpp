/*
 * Builds the film-strip knob on the shared knob widget, its drawer starting with two frames.
 */
#include "Velmo/GUIWidgets/GUIImageParamKnob.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIImageParamKnob::CGUIImageParamKnob(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider)
    : TParamKnobWidget(param, timerProvider)
{
    drawer.SetFramesCount(2);
}

} // namespace Velmo::DataModel::GUIWidgets
