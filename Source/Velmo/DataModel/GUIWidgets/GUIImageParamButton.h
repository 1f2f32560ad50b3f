#pragma once

// The skins' param button: each click moves the param to its next position (wrapping when
// looping), shown as the frame of a film strip per state like the knob. UI thread only.

#include "Velmo/DataModel/GUIWidgets/ParamButtonWidget.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobGraphics.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIImageParamButton : public CParamButtonWidget
{
public:
    explicit CGUIImageParamButton(Controls::IWritableParamObject* param);
    ~CGUIImageParamButton() override;

    CParamKnobGraphics& GetKnobGraphics() { return graphics; }
    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }

private:
    CParamKnobGraphics graphics;
};

} // namespace Velmo::DataModel::GUIWidgets
