#pragma once

// An input area that behaves like the momentary switch and draws nothing. UI thread only.

#include "Velmo/DataModel/GUIWidgets/ParamToggleSwitchWidget.h"
#include "Velmo/Graphics/SimpleDrawers.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleParamToggleSwitch : public CParamToggleSwitchWidget
{
public:
    explicit CGUIInvisibleParamToggleSwitch(Controls::IWritableParamObject* param);
    ~CGUIInvisibleParamToggleSwitch() override;

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }

private:
    Graphics::C2DEmptyGraphics graphics{true, true};
};

} // namespace Velmo::DataModel::GUIWidgets
