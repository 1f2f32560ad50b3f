/*
 * Runs the shared toggle switch base without adding a picture, and detaches the graphics again on
 * destruction.
 */
#include "Velmo/DataModel/GUIWidgets/GUIInvisibleParamToggleSwitch.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIInvisibleParamToggleSwitch::CGUIInvisibleParamToggleSwitch(Controls::IWritableParamObject* param)
    : CParamToggleSwitchWidget(param)
{
    InitSwitch();
}

CGUIInvisibleParamToggleSwitch::~CGUIInvisibleParamToggleSwitch()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
