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
    UpdateEnabled();
}

CGUIInvisibleActionButton::~CGUIInvisibleActionButton()
{
    left.GetEnableChangedEvent().RemoveListener(enableCommand);
    DisconnectGraphics();
}

void CGUIInvisibleActionButton::UpdateEnabled()
{
    Enable(left.IsEnabled());
}

} // namespace Velmo::DataModel::GUIWidgets
