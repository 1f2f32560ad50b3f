/*
 * Puts the button gesture in front of the light widget's own input targets and finishes focus and
 * graphics setup in a second step.
 */
#include "Velmo/DataModel/GUIWidgets/ParamButtonWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

// The base targets are named explicitly: the overrides return userControl, which would then be
// chained to itself.
CParamButtonWidget::CParamButtonWidget(Controls::IWritableParamObject* param)
    : paramControl(param),
      state(this),
      userControl(CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), this, &paramControl, &state)
{
}

void CParamButtonWidget::InitButton()
{
    SetAutoFocus(true);
    ConnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
