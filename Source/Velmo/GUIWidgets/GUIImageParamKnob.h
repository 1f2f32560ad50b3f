#pragma once

// The skins' film-strip knob: a light widget bound to one param that shows the frame of the
// param's position and edits the param by drag, wheel, keys, reset and the fine-edit dialog,
// each gesture inside one capture. The skin binds the param through GetParamControl and sets
// the images through GetKnobGraphics. UI thread only.

#include "Velmo/GUIWidgets/ParamKnobGraphics.h"
#include "Velmo/GUIWidgets/ParamKnobWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIImageParamKnob
    : public TParamKnobWidget<CParamKnobMouseControl, CKnobFilmStripDrawer, IParamControlWidget::EKind::kKnob>
{
public:
    // Both may be null; the skin binds the param later. The timer provider serves the wheel
    // and must tick on this thread.
    CGUIImageParamKnob(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider);

    void SetHorizontal(bool horizontal) { GetMouseControl().SetHorizontal(horizontal); }
    CParamKnobGraphics& GetKnobGraphics() { return drawer; }
};

} // namespace Velmo::DataModel::GUIWidgets
