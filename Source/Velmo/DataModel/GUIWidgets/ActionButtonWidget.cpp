/*
 * Wires an action button together: its user control is given the base widget's own input targets,
 * and its enabled state follows the left action.
 */
#include "Velmo/DataModel/GUIWidgets/ActionButtonWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

CActionButtonWidget::CActionButtonWidget(Objects::IAction* leftAction, Objects::IAction* rightAction)
    : left(leftAction),
      right(rightAction),
      state(this),
      userControl(CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), this, &left, &right, &state)
{
}

CActionButtonWidget::~CActionButtonWidget()
{
    // The command is destroyed before the left control, so it is unhooked here.
    left.GetEnableChangedEvent().RemoveListener(enableCommand);
}

void CActionButtonWidget::InitButton()
{
    ConnectGraphics();
    SetAutoFocus(true);
    left.GetEnableChangedEvent().AddListener(enableCommand);
    UpdateEnabled();
}

void CActionButtonWidget::UpdateEnabled()
{
    Enable(left.IsEnabled());
}

} // namespace Velmo::DataModel::GUIWidgets
