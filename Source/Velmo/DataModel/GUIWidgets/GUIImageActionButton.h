#pragma once

// The skins' image push button: one picture per state, the left action on a left click or
// Return, the right action on a right click. Enabled exactly while its left action is.
// UI thread only.

#include "Velmo/DataModel/GUIWidgets/ActionButtonWidget.h"
#include "Velmo/DataModel/GUIWidgets/PushableImageWidgetGraphics.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIImageActionButton : public CActionButtonWidget
{
public:
    // Both may be null; the skin binds them afterwards.
    CGUIImageActionButton(Objects::IAction* left, Objects::IAction* right);
    ~CGUIImageActionButton() override;

    CPushableImageWidgetGraphics& GetImageGraphics() { return graphics; }
    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }

private:
    CPushableImageWidgetGraphics graphics;
};

} // namespace Velmo::DataModel::GUIWidgets
