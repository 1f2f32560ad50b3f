/*
 * Binds a film strip to the param control and widget state of the shared button base, starting
 * with two frames.
 */
#include "Velmo/DataModel/GUIWidgets/GUIImageParamButton.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIImageParamButton::CGUIImageParamButton(Controls::IWritableParamObject* param)
    : CParamButtonWidget(param), graphics(&GetParamControl(), &GetWidgetState(), &GetParamControl())
{
    InitButton();
    graphics.SetFramesCount(2);
}

CGUIImageParamButton::~CGUIImageParamButton()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
