#pragma once

// An input area that behaves like the param button and draws nothing: each click steps the
// param through its own positions. UI thread only.

#include "Velmo/DataModel/GUIWidgets/ParamButtonWidget.h"
#include "Velmo/Graphics/SimpleDrawers.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleParamButton : public CParamButtonWidget
{
public:
    explicit CGUIInvisibleParamButton(Controls::IWritableParamObject* param);
    ~CGUIInvisibleParamButton() override;

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }

private:
    Graphics::C2DEmptyGraphics graphics{true, true};
};

} // namespace Velmo::DataModel::GUIWidgets
