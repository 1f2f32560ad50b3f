/*
 * Runs the shared action button base without adding a picture; set-up in the constructor is paired
 * with detaching in the destructor.
 */
#include "Velmo/DataModel/GUIWidgets/GUIInvisibleActionButton.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIInvisibleActionButton::CGUIInvisibleActionButton(Objects::IAction* leftAction, Objects::IAction* rightAction)
    : CActionButtonWidget(leftAction, rightAction)
{
    InitButton();
}

CGUIInvisibleActionButton::~CGUIInvisibleActionButton()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
