#include "Velmo/DataModel/GUIWidgets/GUIImageParamToggleSwitch.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIImageParamToggleSwitch::CGUIImageParamToggleSwitch(Controls::IWritableParamObject* param)
    : paramControl(param),
      state(this),
      graphics(&state),
      userControl(CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), this, &paramControl, &state)
{
    SetAutoFocus(true);
    paramControl.SetPositionsCount(2);
    ConnectGraphics();
}

CGUIImageParamToggleSwitch::~CGUIImageParamToggleSwitch()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
