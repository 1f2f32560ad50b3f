/*
 * Sets up the shared param keys for a knob by passing its one control as x, y and z.
 */
#include "Velmo/GUIWidgets/ParamKnobKeyboardControl.h"

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
// With fineBeforeEnd set, a key-up brings fine mode in line with Shift while the capture is still
// open.
constexpr CParamKeyboardControl::SStyle kKnobKeys{.acceptsShift = true, .fineBeforeEnd = true, .editAtCentre = false};
} // namespace

CParamKnobKeyboardControl::CParamKnobKeyboardControl(GUI::IKeyboardTarget* next, GUI::ILightWidget* widget,
                                                     Controls::CParamControl* control,
                                                     SParamGestureSettings& settings)
    : CParamKeyboardControl(next, widget, control, control, control, kKnobKeys, settings)
{
}

CParamKnobKeyboardControl::~CParamKnobKeyboardControl() = default;

} // namespace Velmo::DataModel::GUIWidgets
