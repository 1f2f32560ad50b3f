#pragma once

#include "Velmo/DataModel/GUIWidgets/ParamKeyboardControl.h"

namespace Velmo::DataModel::GUIWidgets
{

// The pad's keys: arrows and page keys step x and y, "+", "-" and "E" act on z, and the
// fine-edit dialog opens over the pad's centre.
class CScratchPadKeyboardControl : public CParamKeyboardControl
{
public:
    CScratchPadKeyboardControl(GUI::IKeyboardTarget* next, GUI::ILightWidget* widget, Controls::CParamControl* x,
                               Controls::CParamControl* y, Controls::CParamControl* z);
    ~CScratchPadKeyboardControl() override;
};

} // namespace Velmo::DataModel::GUIWidgets
