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
    GetEnableChangedEvent().AddListener(enableCommand);
}

CGUIInvisibleParamToggleSwitch::~CGUIInvisibleParamToggleSwitch()
{
    GetEnableChangedEvent().RemoveListener(enableCommand);
    DisconnectGraphics();
    userControl.SetOn(false);
}

void CGUIInvisibleParamToggleSwitch::OnEnableChanged()
{
    if (!IsEnabled())
        userControl.SetOn(false);
}

} // namespace Velmo::DataModel::GUIWidgets
