/*
 * Gives the shared toggle switch base a picture that reads its widget state, and detaches it again
 * on destruction.
 */
#include "Velmo/DataModel/GUIWidgets/GUIImageParamToggleSwitch.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIImageParamToggleSwitch::CGUIImageParamToggleSwitch(Controls::IWritableParamObject* param)
    : CParamToggleSwitchWidget(param), graphics(&GetWidgetState())
{
    InitSwitch();
}

CGUIImageParamToggleSwitch::~CGUIImageParamToggleSwitch()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
