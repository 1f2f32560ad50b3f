/*
 * Builds the switch's shared parts in the constructor and finishes the setup in InitButton.
 */
#include "Velmo/DataModel/GUIWidgets/ParamToggleSwitchWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

CParamToggleSwitchWidget::CParamToggleSwitchWidget(Controls::IWritableParamObject* param)
    : paramControl(param),
      state(this),
      userControl(CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), this, &paramControl, &state)
{
}

void CParamToggleSwitchWidget::InitButton()
{
    SetAutoFocus(true);
    paramControl.SetPositionsCount(2);
    // The graphics belong to the derived class, which is constructed after this base.
    ConnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
