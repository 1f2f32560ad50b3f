#pragma once

// The knob's keys: the param keys with the knob's one control on every axis. Arrows step by
// one position (or by 1/pixel range without positions), page keys by the page factor, "+" and
// "-" follow the viewer's reversal, "D" resets, "E" opens the fine-edit dialog at the knob's
// corner. Shift alone is one of its keys. UI thread only.

#include "Velmo/GUIWidgets/ParamKeyboardControl.h"

namespace Velmo::DataModel::GUIWidgets
{

class CParamKnobKeyboardControl : public CParamKeyboardControl
{
public:
    // `settings` is the widget's record, whose one pixel range serves every axis.
    CParamKnobKeyboardControl(GUI::IKeyboardTarget* next, GUI::ILightWidget* widget, Controls::CParamControl* control,
                              SParamGestureSettings& settings);
    ~CParamKnobKeyboardControl() override;
};

} // namespace Velmo::DataModel::GUIWidgets
