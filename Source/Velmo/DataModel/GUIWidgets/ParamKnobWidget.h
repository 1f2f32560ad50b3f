#pragma once

// The knobs and the sliders, one template: the knob's behaviour (param control, pushed state,
// gesture settings, the mouse control `Mouse` and the keys) and a drawer `Drawer`, which is
// made from the behaviour and the widget; an invisible variant has the empty drawer. A variant
// adds only what its drawing needs (images, a track, a drag range that follows a size). UI
// thread only.

#include "Velmo/DataModel/GUIWidgets/InvisibleDrawer.h"
#include "Velmo/DataModel/GUIWidgets/ParamControlWidget.h"
#include "Velmo/DataModel/GUIWidgets/ParamKnobBehaviour.h"

namespace Velmo::DataModel::GUIWidgets
{

template <class Mouse, class Drawer, IParamControlWidget::EKind Kind>
class TParamKnobWidget : public GUI::CLightWidget, public IParamControlWidget
{
public:
    // Both may be null; the skin binds the param later. The timer provider serves the wheel
    // and must tick on this thread.
    TParamKnobWidget(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider)
        : behaviour(*this, CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), param, timerProvider),
          drawer(behaviour, *this)
    {
        ConnectGraphics();
        SetAutoFocus(true);
    }
    ~TParamKnobWidget() override
    {
        DisconnectGraphics();
        behaviour.CancelGesture();
    }

    // Pixels for the whole range (60 by default), for the drag, the wheel and the keys alike.
    void SetPixelRange(int pixels) { behaviour.SetPixelRange(pixels); }
    int GetPixelRange() const { return int(behaviour.GetPixelRange()); }
    bool IsHorizontal() const { return behaviour.GetMouseControl().IsHorizontal(); }

    Controls::CParamControl& GetParamControl() { return behaviour.GetParamControl(); }
    CPushableWidgetState& GetWidgetState() { return behaviour.GetWidgetState(); }
    Mouse& GetMouseControl() { return behaviour.GetMouseControl(); }
    CParamKnobKeyboardControl& GetKeyboardControl() { return behaviour.GetKeyboardControl(); }

    IParamControlWidget::EKind GetParamWidgetKind() const override { return Kind; }
    Controls::CParamControl& GetParamControlAt(int) override { return GetParamControl(); }
    Graphics::I2DGraphics* GetGraphics() override { return &drawer; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &behaviour.GetKeyboardControl(); }
    GUI::IMouseTarget* GetMouseTarget() override { return &behaviour.GetMouseControl(); }

protected:
    TParamKnobBehaviour<Mouse> behaviour;
    Drawer drawer;
};

} // namespace Velmo::DataModel::GUIWidgets
