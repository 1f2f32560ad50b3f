#pragma once

// The skins' momentary switch: the param goes to its last position while the switch is held
// and back to its first when released; one picture per state. UI thread only.

#include "Velmo/DataModel/GUIWidgets/ParamToggleSwitchWidget.h"
#include "Velmo/DataModel/GUIWidgets/PushableImageWidgetGraphics.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIImageParamToggleSwitch : public CParamToggleSwitchWidget
{
public:
    explicit CGUIImageParamToggleSwitch(Controls::IWritableParamObject* param);
    ~CGUIImageParamToggleSwitch() override;

    CPushableImageWidgetGraphics& GetImageGraphics() { return graphics; }
    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }

private:
    CPushableImageWidgetGraphics graphics;
};

} // namespace Velmo::DataModel::GUIWidgets
