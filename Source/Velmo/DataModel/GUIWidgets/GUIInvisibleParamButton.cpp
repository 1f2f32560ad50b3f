#include "Velmo/DataModel/GUIWidgets/GUIInvisibleParamButton.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIInvisibleParamButton::CGUIInvisibleParamButton(Controls::IWritableParamObject* param)
    : paramControl(param),
      state(this),
      userControl(CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), this, &paramControl, &state)
{
    SetAutoFocus(true);
    ConnectGraphics();
    GetEnableChangedEvent().AddListener(enableCommand);
}

CGUIInvisibleParamButton::~CGUIInvisibleParamButton()
{
    GetEnableChangedEvent().RemoveListener(enableCommand);
    DisconnectGraphics();
    userControl.Cancel();
}

void CGUIInvisibleParamButton::OnEnableChanged()
{
    if (!IsEnabled())
        userControl.Cancel();
}

} // namespace Velmo::DataModel::GUIWidgets
