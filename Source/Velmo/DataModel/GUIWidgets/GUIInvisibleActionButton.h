#pragma once

// An input area that behaves like the image action button and draws nothing; enabled while
// its left action is. UI thread only.

#include "Velmo/DataModel/GUIWidgets/ActionButtonWidget.h"
#include "Velmo/Graphics/SimpleDrawers.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleActionButton : public CActionButtonWidget
{
public:
    CGUIInvisibleActionButton(Objects::IAction* left, Objects::IAction* right);
    ~CGUIInvisibleActionButton() override;

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }

private:
    Graphics::C2DEmptyGraphics graphics{true, true};
};

} // namespace Velmo::DataModel::GUIWidgets
