/*
 * Gives the shared action button base a picture that reads the base's widget state, and detaches
 * it again on destruction.
 */
#include "Velmo/DataModel/GUIWidgets/GUIImageActionButton.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIImageActionButton::CGUIImageActionButton(Objects::IAction* leftAction, Objects::IAction* rightAction)
    : CActionButtonWidget(leftAction, rightAction), graphics(&GetWidgetState())
{
    InitButton();
}

CGUIImageActionButton::~CGUIImageActionButton()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
