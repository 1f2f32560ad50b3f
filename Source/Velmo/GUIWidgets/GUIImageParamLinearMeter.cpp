/*
 * Wires a param viewer and the widget's state into the meter's graphics.
 */
#include "Velmo/GUIWidgets/GUIImageParamLinearMeter.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIImageParamLinearMeter::CGUIImageParamLinearMeter(Controls::IParamObject* param)
    : viewer(param), graphics(&viewer, &GetState())
{
    SetMouseSensitive(false);
    ConnectGraphics();
}

CGUIImageParamLinearMeter::~CGUIImageParamLinearMeter()
{
    // Members are destroyed after this body, so the graphics still exist here.
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
