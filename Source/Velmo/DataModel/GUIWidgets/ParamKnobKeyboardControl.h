#pragma once

// The knob's keys: the param keys with the knob's one control on every axis. Arrows step by
// one position (or by 1/pixel range without positions), page keys by the page factor, "+" and
// "-" follow the viewer's reversal, "D" resets, "E" opens the fine-edit dialog at the knob's
// corner. Shift alone is one of its keys. UI thread only.

#include "Velmo/DataModel/GUIWidgets/ParamKeyboardControl.h"

namespace Velmo::DataModel::GUIWidgets
{

class CParamKnobKeyboardControl : public CParamKeyboardControl
{
public:
    CParamKnobKeyboardControl(GUI::IKeyboardTarget* next, GUI::ILightWidget* widget,
                              Controls::CParamControl* control);
    ~CParamKnobKeyboardControl() override;

    // Pixels for the whole range (60 by default).
    void SetPixelRange(int pixels);
    double GetPixelRange() const { return GetPixelRangeY(); }
};

} // namespace Velmo::DataModel::GUIWidgets
