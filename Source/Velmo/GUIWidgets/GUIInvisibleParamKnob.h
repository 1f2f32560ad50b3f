#pragma once

// An input area that behaves like the film-strip knob and draws nothing: drag, wheel, keys,
// reset and the fine-edit dialog on the param's own positions. UI thread only.

#include "Velmo/GUIWidgets/ParamKnobWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleParamKnob
    : public TParamKnobWidget<CParamKnobMouseControl, CInvisibleDrawer, IParamControlWidget::EKind::kKnob>
{
public:
    using TParamKnobWidget::TParamKnobWidget;
};

} // namespace Velmo::DataModel::GUIWidgets
