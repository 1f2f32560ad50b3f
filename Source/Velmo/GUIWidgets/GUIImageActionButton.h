#pragma once

// The skins' image push button: one picture per state, the left action on a left click or
// Return, the right action on a right click. Enabled exactly while its left action is.
// UI thread only.

#include "Velmo/GUIWidgets/ButtonWidget.h"
#include "Velmo/GUIWidgets/PushableImageWidgetGraphics.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIImageActionButton : public TButtonWidget<CActionButtonKind, CPushableImageDrawer>
{
public:
    // Both actions may be null; the skin binds them afterwards.
    using TButtonWidget::TButtonWidget;

    CPushableImageWidgetGraphics& GetImageGraphics() { return drawer; }
};

} // namespace Velmo::DataModel::GUIWidgets
