#pragma once

// An input area that behaves like the momentary switch and draws nothing. UI thread only.

#include "Velmo/GUIWidgets/ButtonWidget.h"
#include "Velmo/GUIWidgets/InvisibleDrawer.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleParamToggleSwitch : public TButtonWidget<CParamSwitchKind, CInvisibleDrawer>
{
public:
    using TButtonWidget::TButtonWidget;
};

} // namespace Velmo::DataModel::GUIWidgets
