#pragma once

// An input area that behaves like the param button and draws nothing: each click steps the
// param through its own positions. UI thread only.

#include "Velmo/GUIWidgets/ButtonWidget.h"
#include "Velmo/GUIWidgets/InvisibleDrawer.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleParamButton : public TButtonWidget<CParamButtonKind, CInvisibleDrawer>
{
public:
    using TButtonWidget::TButtonWidget;
};

} // namespace Velmo::DataModel::GUIWidgets
