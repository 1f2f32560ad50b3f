#include "Velmo/DataModel/GUIWidgets/GUIInvisibleParamToggleSwitch.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIInvisibleParamToggleSwitch::CGUIInvisibleParamToggleSwitch(Controls::IWritableParamObject* param)
    : paramControl(param),
      state(this),
      userControl(CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), this, &paramControl, &state)
{
    SetAutoFocus(true);
    paramControl.SetPositionsCount(2);
    ConnectGraphics();
}

CGUIInvisibleParamToggleSwitch::~CGUIInvisibleParamToggleSwitch()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
