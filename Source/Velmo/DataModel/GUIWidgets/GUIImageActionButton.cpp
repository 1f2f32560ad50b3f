#include "Velmo/DataModel/GUIWidgets/GUIImageActionButton.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIImageActionButton::CGUIImageActionButton(Objects::IAction* leftAction, Objects::IAction* rightAction)
    : left(leftAction),
      right(rightAction),
      state(this),
      graphics(&state),
      userControl(CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), this, &left, &right, &state)
{
    ConnectGraphics();
    SetAutoFocus(true);
    left.GetEnableChangedEvent().AddListener(enableCommand);
    GetEnableChangedEvent().AddListener(ownEnableCommand);
    UpdateEnabled();
}

CGUIImageActionButton::~CGUIImageActionButton()
{
    left.GetEnableChangedEvent().RemoveListener(enableCommand);
    GetEnableChangedEvent().RemoveListener(ownEnableCommand);
    DisconnectGraphics();
    userControl.Cancel();
}

void CGUIImageActionButton::UpdateEnabled()
{
    Enable(left.IsEnabled());
}

} // namespace Velmo::DataModel::GUIWidgets

namespace Velmo::DataModel::GUIWidgets
{
void CGUIImageActionButton::OnEnableChanged()
{
    if (!IsEnabled())
        userControl.Cancel();
}
} // namespace Velmo::DataModel::GUIWidgets
