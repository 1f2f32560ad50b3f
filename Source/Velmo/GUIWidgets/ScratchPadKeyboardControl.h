#pragma once

// The pads' keys: the param keys with arrows and page keys stepping x and y, "+", "-" and "E"
// acting on z, and the fine-edit dialog over the pad's centre. UI thread only.

#include "Velmo/GUIWidgets/ParamKeyboardControl.h"

namespace Velmo::DataModel::GUIWidgets
{

class CScratchPadKeyboardControl : public CParamKeyboardControl
{
public:
    CScratchPadKeyboardControl(GUI::IKeyboardTarget* next, GUI::ILightWidget* widget, Controls::CParamControl* x,
                               Controls::CParamControl* y, Controls::CParamControl* z,
                               SParamGestureSettings& settings);
    ~CScratchPadKeyboardControl() override;
};

} // namespace Velmo::DataModel::GUIWidgets
