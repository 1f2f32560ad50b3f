#include "Velmo/DataModel/GUIWidgets/ParamKnobKeyboardControl.h"

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
constexpr CParamKeyboardControl::SStyle kKnobKeys{.acceptsShift = true, .fineBeforeEnd = true, .editAtCentre = false};
} // namespace

CParamKnobKeyboardControl::CParamKnobKeyboardControl(GUI::IKeyboardTarget* next, GUI::ILightWidget* widget,
                                                     Controls::CParamControl* control)
    : CParamKeyboardControl(next, widget, control, control, control, kKnobKeys)
{
    SetPixelRange(60);
}

CParamKnobKeyboardControl::~CParamKnobKeyboardControl() = default;

void CParamKnobKeyboardControl::SetPixelRange(int pixels)
{
    SetPixelRangeX(pixels);
    SetPixelRangeY(pixels);
    SetPixelRangeZ(pixels);
}

} // namespace Velmo::DataModel::GUIWidgets
