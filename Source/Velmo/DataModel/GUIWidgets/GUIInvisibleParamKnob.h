/*
 * Delegates all editing to one behaviour object, which owns the param control, the pushable state
 * and both input controls; the widget only forwards to it and adds an empty drawer as its
 * graphics. Code that knows just the param widget interface reaches the same param control as
 * direct users do.
 */
#pragma once

// An input area that behaves like the film-strip knob and draws nothing: drag, wheel, keys,
// reset and the fine-edit dialog on the param's own positions. UI thread only.

#include "Velmo/DataModel/GUIWidgets/ParamControlWidget.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobBehaviour.h"
#include "Velmo/Graphics/SimpleDrawers.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleParamKnob : public GUI::CLightWidget, public IParamControlWidget
{
public:
    CGUIInvisibleParamKnob(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider);
    ~CGUIInvisibleParamKnob() override;

    void SetPixelRange(int pixels) { behaviour.SetPixelRange(pixels); }
    // The cast drops any fraction of the range held by behaviour.
    int GetPixelRange() const { return int(behaviour.GetPixelRange()); }
    Controls::CParamControl& GetParamControl() { return behaviour.GetParamControl(); }
    EKind GetParamWidgetKind() const override { return EKind::kKnob; }
    // The index is ignored: a knob has a single param, so any index yields the same control.
    Controls::CParamControl& GetParamControlAt(int) override { return GetParamControl(); }
    CPushableWidgetState& GetWidgetState() { return behaviour.GetWidgetState(); }
    CParamKnobMouseControl& GetMouseControl() { return behaviour.GetMouseControl(); }
    CParamKnobKeyboardControl& GetKeyboardControl() { return behaviour.GetKeyboardControl(); }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IMouseTarget* GetMouseTarget() override { return &behaviour.GetMouseControl(); }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &behaviour.GetKeyboardControl(); }

private:
    TParamKnobBehaviour<CParamKnobMouseControl> behaviour;
    Graphics::C2DEmptyGraphics graphics{true, true};
};

} // namespace Velmo::DataModel::GUIWidgets
