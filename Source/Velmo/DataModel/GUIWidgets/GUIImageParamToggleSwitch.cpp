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
    GetEnableChangedEvent().AddListener(enableCommand);
}

CGUIImageParamToggleSwitch::~CGUIImageParamToggleSwitch()
{
    GetEnableChangedEvent().RemoveListener(enableCommand);
    DisconnectGraphics();
    userControl.SetOn(false);
}

// A switch turned off while held gets no release: it lets go here.
void CGUIImageParamToggleSwitch::OnEnableChanged()
{
    if (!IsEnabled())
        userControl.SetOn(false);
}

} // namespace Velmo::DataModel::GUIWidgets
