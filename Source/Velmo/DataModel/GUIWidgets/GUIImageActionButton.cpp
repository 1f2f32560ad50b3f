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
    UpdateEnabled();
}

CGUIImageActionButton::~CGUIImageActionButton()
{
    left.GetEnableChangedEvent().RemoveListener(enableCommand);
    DisconnectGraphics();
}

void CGUIImageActionButton::UpdateEnabled()
{
    Enable(left.IsEnabled());
}

} // namespace Velmo::DataModel::GUIWidgets
