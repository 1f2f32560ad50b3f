/*
 * Gives the pads' keys their fixed style and leaves the key handling to the base control, which
 * receives the x, y and z controls and the gesture settings.
 */
#include "Velmo/GUIWidgets/ScratchPadKeyboardControl.h"

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
// Designated initialisers must follow the declaration order of the style's members.
constexpr CParamKeyboardControl::SStyle kPadKeys{.acceptsShift = false, .fineBeforeEnd = false, .editAtCentre = true};
} // namespace

CScratchPadKeyboardControl::CScratchPadKeyboardControl(GUI::IKeyboardTarget* next, GUI::ILightWidget* widget,
                                                       Controls::CParamControl* x, Controls::CParamControl* y,
                                                       Controls::CParamControl* z,
                                                       SParamGestureSettings& settings)
    : CParamKeyboardControl(next, widget, x, y, z, kPadKeys, settings)
{
}

CScratchPadKeyboardControl::~CScratchPadKeyboardControl() = default;

} // namespace Velmo::DataModel::GUIWidgets
