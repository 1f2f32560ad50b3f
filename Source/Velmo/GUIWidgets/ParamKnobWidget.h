#pragma once

// The knobs, the sliders and the param text control, one template: the knob's behaviour (param
// control, pushed state, gesture settings, the mouse control `Mouse` and the keys) and a drawer
// `Drawer`, which is made from the behaviour, the widget and what else the constructor is given;
// an invisible variant has the empty drawer. A variant adds only what its drawing needs (images,
// a track, a drag range that follows a size, a text). UI thread only.

#include "Velmo/GUIWidgets/InvisibleDrawer.h"
#include "Velmo/GUIWidgets/ParamControlWidget.h"
#include "Velmo/GUIWidgets/ParamKnobBehaviour.h"

namespace Velmo::DataModel::GUIWidgets
{

template <class Mouse, class Drawer, IParamControlWidget::EKind Kind>
class TParamKnobWidget : public GUI::CLightWidget, public IParamControlWidget
{
public:
    // Both may be null; the skin binds the param later. The timer provider serves the wheel
    // and must tick on this thread.
    // What follows goes to the drawer.
    template <class... DrawerArgs>
    TParamKnobWidget(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider,
                     DrawerArgs... drawerArgs)
        : behaviour(*this, CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), param, timerProvider),
          drawer(behaviour, *this, drawerArgs...)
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
