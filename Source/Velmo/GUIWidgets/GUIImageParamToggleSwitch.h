#pragma once

// The skins' momentary switch: the param goes to its last position while the switch is held
// and back to its first when released; one picture per state. UI thread only.

#include "Velmo/GUIWidgets/ButtonWidget.h"
#include "Velmo/GUIWidgets/PushableImageWidgetGraphics.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIImageParamToggleSwitch : public TButtonWidget<CParamSwitchKind, CPushableImageDrawer>
{
public:
    using TButtonWidget::TButtonWidget;

    CPushableImageWidgetGraphics& GetImageGraphics() { return drawer; }
};

} // namespace Velmo::DataModel::GUIWidgets
