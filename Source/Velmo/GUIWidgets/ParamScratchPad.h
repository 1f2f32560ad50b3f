#pragma once

// Pads that edit up to three params at once: the two that draw nothing, and the template the
// joystick's thumb is drawn on too. Dragging moves x with the
// horizontal and y with the vertical pointer movement (up increases), each over its own pixel
// range; the wheel, "+" and "-" and the fine-edit dialog act on z; arrow and page keys step x
// and y. The invisible pad first jumps x and y to the pressed point and maps its width and
// height onto the whole ranges. Each gesture is framed by the captures of the params it moves.
// UI thread only.

#include "Velmo/GUIWidgets/InvisibleDrawer.h"
#include "Velmo/GUIWidgets/ParamControlWidget.h"
#include "Velmo/GUIWidgets/ParamPadBehaviour.h"

namespace Velmo::DataModel::GUIWidgets
{

// The pad's behaviour (x, y and z controls, pushed state, gesture settings, the mouse control
// `MouseControl` and the keys) and a drawer `Drawer` made from it; the pads that draw nothing
// have the empty drawer and differ only in the press and the size rule.
template <class MouseControl, class Drawer = CInvisibleDrawer>
class TParamPad : public GUI::CLightWidget, public IParamControlWidget
{
public:
    TParamPad(Controls::IWritableParamObject* xParam, Controls::IWritableParamObject* yParam,
              Controls::IWritableParamObject* zParam, System::ITimerProvider* timerProvider)
        : behaviour(*this, CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), xParam, yParam, zParam,
                    timerProvider),
          drawer(behaviour, *this)
    {
        SetAutoFocus(true);
        // The drawer takes its size from the widget's, so presses hit it.
        ConnectGraphics();
    }
    ~TParamPad() override
    {
        DisconnectGraphics();
        behaviour.CancelGesture();
    }

    void SetFineEditEnabled(bool enabled) { behaviour.SetFineEditEnabled(enabled); }
    bool IsFineEditEnabled() const { return behaviour.IsFineEditEnabled(); }
    Controls::CParamControl& GetXControl() { return behaviour.GetXControl(); }
    Controls::CParamControl& GetYControl() { return behaviour.GetYControl(); }
    Controls::CParamControl& GetZControl() { return behaviour.GetZControl(); }
    IParamControlWidget::EKind GetParamWidgetKind() const override { return IParamControlWidget::EKind::kPad; }
    int GetParamControlsCount() const override { return 3; }
    Controls::CParamControl& GetParamControlAt(int index) override
    {
        return index == 0 ? behaviour.GetXControl() : index == 1 ? behaviour.GetYControl() : behaviour.GetZControl();
    }
    CPushableWidgetState& GetWidgetState() { return behaviour.GetWidgetState(); }
    MouseControl& GetMouseControl() { return behaviour.GetMouseControl(); }
    CScratchPadKeyboardControl& GetKeyboardControl() { return behaviour.GetKeyboardControl(); }

    Graphics::I2DGraphics* GetGraphics() override { return &drawer; }
    GUI::IMouseTarget* GetMouseTarget() override { return &behaviour.GetMouseControl(); }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &behaviour.GetKeyboardControl(); }

protected:
    TParamPadBehaviour<MouseControl> behaviour;
    Drawer drawer;
};

class CParamScratchPad : public TParamPad<CScratchPadMouseControl>
{
public:
    using TParamPad::TParamPad;

    // Pixels for the whole range of one axis, for the mouse and the keys alike.
    void SetPixelRangeX(int pixels) { behaviour.SetPixelRange(SParamGestureSettings::kX, pixels); }
    void SetPixelRangeY(int pixels) { behaviour.SetPixelRange(SParamGestureSettings::kY, pixels); }
    void SetPixelRangeZ(int pixels) { behaviour.SetPixelRange(SParamGestureSettings::kZ, pixels); }
    int GetPixelRangeX() const { return behaviour.GetPixelRange(SParamGestureSettings::kX); }
    int GetPixelRangeY() const { return behaviour.GetPixelRange(SParamGestureSettings::kY); }
    int GetPixelRangeZ() const { return behaviour.GetPixelRange(SParamGestureSettings::kZ); }
};

class CGUIInvisibleParamPad : public TParamPad<CParamPadMouseTarget>
{
public:
    CGUIInvisibleParamPad(Controls::IWritableParamObject* xParam, Controls::IWritableParamObject* yParam,
                          Controls::IWritableParamObject* zParam, System::ITimerProvider* timerProvider);
    ~CGUIInvisibleParamPad() override;

    // The width and height become the x and y pixel ranges.
    void OnSizeChanged();

private:
    Core::TCommand<CGUIInvisibleParamPad> sizeCommand{this, &CGUIInvisibleParamPad::OnSizeChanged};
};

} // namespace Velmo::DataModel::GUIWidgets
