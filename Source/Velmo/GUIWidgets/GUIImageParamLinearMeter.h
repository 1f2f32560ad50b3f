#pragma once

// The skins' linear meter: shows a param's position as a filled track with a thumb, with the
// "_disabled" images while disabled. Takes no input. The skin binds the param through
// GetParamViewer and fills the images through GetMeterGraphics. UI thread only.

#include "Velmo/DataModel/Controls/BaseParamViewer.h"
#include "Velmo/GUIWidgets/GUISkinParamLinearMeterGraphics.h"
#include "Velmo/GUIWidgets/InactiveWidgetState.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIImageParamLinearMeterGraphics
    : public TGUISkinParamLinearMeterGraphics<InactiveWidget::EStateValue, 2, GUI::IWidgetBase::EWidgetState>
{
public:
    CGUIImageParamLinearMeterGraphics(Controls::IParamViewer* viewer,
                                      Core::TIConstValue<GUI::IWidgetBase::EWidgetState>* state)
        : TGUISkinParamLinearMeterGraphics(viewer, state)
    {
        UpdateState();
        UpdatePosition();
    }
    int StateToFrame(GUI::IWidgetBase::EWidgetState value) const override
    {
        return value == GUI::IWidgetBase::kDisabled ? InactiveWidget::kInactive : InactiveWidget::kActive;
    }
};

class CGUIImageParamLinearMeter : public GUI::CLightWidget
{
public:
    explicit CGUIImageParamLinearMeter(Controls::IParamObject* param = nullptr);
    ~CGUIImageParamLinearMeter() override;

    Controls::CParamViewer& GetParamViewer() { return viewer; }
    CGUIImageParamLinearMeterGraphics& GetMeterGraphics() { return graphics; }
    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }

private:
    Controls::CParamViewer viewer;
    CGUIImageParamLinearMeterGraphics graphics;
};

} // namespace Velmo::DataModel::GUIWidgets
