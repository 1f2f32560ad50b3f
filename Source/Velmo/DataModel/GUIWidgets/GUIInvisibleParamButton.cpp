/*
 * Runs the shared param button base without adding a picture, and detaches the graphics again on
 * destruction.
 */
#include "Velmo/DataModel/GUIWidgets/GUIInvisibleParamButton.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIInvisibleParamButton::CGUIInvisibleParamButton(Controls::IWritableParamObject* param) : CParamButtonWidget(param)
{
    InitButton();
}

CGUIInvisibleParamButton::~CGUIInvisibleParamButton()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
