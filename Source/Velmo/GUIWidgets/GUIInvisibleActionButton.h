#pragma once

// An input area that behaves like the image action button and draws nothing; enabled while
// its left action is. UI thread only.

#include "Velmo/GUIWidgets/ButtonWidget.h"
#include "Velmo/GUIWidgets/InvisibleDrawer.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleActionButton : public TButtonWidget<CActionButtonKind, CInvisibleDrawer>
{
public:
    // Both actions may be null; the skin binds them afterwards.
    using TButtonWidget::TButtonWidget;
};

} // namespace Velmo::DataModel::GUIWidgets
