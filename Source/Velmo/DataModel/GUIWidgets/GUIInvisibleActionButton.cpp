#include "Velmo/DataModel/GUIWidgets/GUIInvisibleActionButton.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIInvisibleActionButton::CGUIInvisibleActionButton(Objects::IAction* leftAction, Objects::IAction* rightAction)
    : left(leftAction),
      right(rightAction),
      state(this),
      userControl(CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), this, &left, &right, &state)
{
    ConnectGraphics();
    SetAutoFocus(true);
    left.GetEnableChangedEvent().AddListener(enableCommand);
    GetEnableChangedEvent().AddListener(ownEnableCommand);
    UpdateEnabled();
}

CGUIInvisibleActionButton::~CGUIInvisibleActionButton()
{
    left.GetEnableChangedEvent().RemoveListener(enableCommand);
    GetEnableChangedEvent().RemoveListener(ownEnableCommand);
    DisconnectGraphics();
    userControl.Cancel();
}

void CGUIInvisibleActionButton::UpdateEnabled()
{
    Enable(left.IsEnabled());
}

void CGUIInvisibleActionButton::OnEnableChanged()
{
    if (!IsEnabled())
        userControl.Cancel();
}

} // namespace Velmo::DataModel::GUIWidgets
