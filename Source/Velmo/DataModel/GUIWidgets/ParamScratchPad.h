#pragma once

// Pads that edit up to three params at once and draw nothing. Dragging moves x with the
// horizontal and y with the vertical pointer movement (up increases), each over its own pixel
// range; the wheel, "+" and "-" and the fine-edit dialog act on z; arrow and page keys step x
// and y. The invisible pad first jumps x and y to the pressed point and maps its width and
// height onto the whole ranges. Each gesture is framed by the captures of the params it moves.
// UI thread only.

#include "Velmo/Audio/Plugin/GUI/GUISysParamFineEditDialog.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/DataModel/GUIWidgets/WheelCapture.h"
#include "Velmo/GUI/DelegatingTargets.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/SimpleDrawers.h"

#include <memory>

namespace Velmo::System
{
class ITimerProvider;
}

namespace Velmo::DataModel::GUIWidgets
{

class CScratchPadMouseControl : public GUI::CMouseTarget
{
public:
    static constexpr int kAlt = 0, kShift = 1, kControl = 3;

    // Everything is borrowed; the state and the timer provider may be null.
    CScratchPadMouseControl(GUI::IMouseTarget* next, GUI::ILightWidget* widget, Controls::CParamControl* x,
                            Controls::CParamControl* y, Controls::CParamControl* z, CPushableWidgetState* state,
                            System::ITimerProvider* timerProvider);
    ~CScratchPadMouseControl() override;

    void SetResetModifierKey(int modifier) { resetModifier = modifier; }
    void SetReverseMouseWheel(bool reverse) { reverseWheel = reverse; }
    void SetPixelRangeX(int pixels) { xRange = pixels; }
    void SetPixelRangeY(int pixels) { yRange = pixels; }
    void SetPixelRangeZ(int pixels) { zRange = pixels; }
    double GetPixelRangeX() const { return xRange; }
    double GetPixelRangeY() const { return yRange; }
    double GetPixelRangeZ() const { return zRange; }
    bool IsDragging() const { return dragging; }
    // Ends a drag and a pending wheel capture (a widget switched off mid-gesture).
    void CancelGesture();
    CGUISysParamFineEditDialog* GetFineEditDialog() { return dialog.get(); }

    void OnLButtonDown(const GUI::IMouseEvent& event) override;
    void OnLButtonUp(const GUI::IMouseEvent& event) override;
    void OnLButtonDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRButtonDown(const GUI::IMouseEvent& event) override;
    void OnRButtonUp(const GUI::IMouseEvent& event) override;
    bool OnMouseDrag(const GUI::IMouseEvent& event) override;
    void OnMouseWheel(const GUI::IMouseWheelEvent& event) override;

    int wheelEndCaptureDelayMs = 200;
    bool fineEditEnabled = true;
    // Off for a pad without a z param: the wheel and the double click then leave z alone.
    bool hasZ = true;

protected:
    bool IsResetDown(const GUI::IMouseEvent& event) const { return event.IsModifierDown(resetModifier); }

    GUI::ILightWidget* widget;
    Controls::CParamControl* x;
    Controls::CParamControl* y;
    Controls::CParamControl* z;

private:
    Core::C2DPoint ScreenPoint(const GUI::IMouseEvent& event) const;
    void SetPushed(bool pushed);

    CPushableWidgetState* state;
    bool dragging = false;
    bool lastFineMode = false;
    int resetModifier = kAlt;
    bool reverseWheel = false;
    Core::C2DPoint dragStartPoint;
    Core::C2DPoint lastPoint;
    double xStart = 0.0, yStart = 0.0;
    double xRange = 40.0, yRange = 40.0, zRange = 40.0;
    std::unique_ptr<CGUISysParamFineEditDialog> dialog;
    CWheelCapture wheel;
};

// The invisible pad's press: x and y jump to the pressed point, then the drag starts there.
class CParamPadMouseTarget : public CScratchPadMouseControl
{
public:
    using CScratchPadMouseControl::CScratchPadMouseControl;
    void OnLButtonDown(const GUI::IMouseEvent& event) override;
};

class CScratchPadKeyboardControl : public GUI::CKeyboardTarget, public Core::CEnable
{
public:
    CScratchPadKeyboardControl(GUI::IKeyboardTarget* next, GUI::ILightWidget* widget, Controls::CParamControl* x,
                               Controls::CParamControl* y, Controls::CParamControl* z);
    ~CScratchPadKeyboardControl() override;

    void SetPixelRangeX(int pixels) { xRange = pixels; }
    void SetPixelRangeY(int pixels) { yRange = pixels; }
    void SetPixelRangeZ(int pixels) { zRange = pixels; }
    CGUISysParamFineEditDialog* GetFineEditDialog() { return dialog.get(); }

    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    bool AcceptsKeyEvent(const GUI::IKeyEvent& event) override;
    void OnKillFocus(const GUI::IEvent& event) override;

    bool fineEditEnabled = true;
    // Off for a pad without a z param: "+", "-" and the fine-edit key then leave z alone.
    bool hasZ = true;

private:
    void SetFine(bool fine);
    void EndCaptures();

    GUI::ILightWidget* widget;
    Controls::CParamControl* x;
    Controls::CParamControl* y;
    Controls::CParamControl* z;
    double xRange = 40.0, yRange = 40.0, zRange = 40.0;
    std::unique_ptr<CGUISysParamFineEditDialog> dialog;
};

// The two pads share everything but the press and the size rule.
template <class MouseControl>
class TParamPad : public GUI::CLightWidget
{
public:
    TParamPad(Controls::IWritableParamObject* xParam, Controls::IWritableParamObject* yParam,
              Controls::IWritableParamObject* zParam, System::ITimerProvider* timerProvider)
        : xControl(xParam), yControl(yParam), zControl(zParam), widgetState(this),
          mouseControl(CLightWidget::GetMouseTarget(), this, &xControl, &yControl, &zControl, &widgetState,
                       timerProvider),
          keyboardControl(CLightWidget::GetKeyboardTarget(), this, &xControl, &yControl, &zControl)
    {
        SetAutoFocus(true);
        // Both pads take their graphics' size from the widget's, so presses hit it.
        ConnectGraphics();
        GetEnableChangedEvent().AddListener(enableCommand);
    }
    ~TParamPad() override
    {
        GetEnableChangedEvent().RemoveListener(enableCommand);
        DisconnectGraphics();
        mouseControl.CancelGesture();
    }

    void SetFineEditEnabled(bool enabled)
    {
        mouseControl.fineEditEnabled = enabled;
        keyboardControl.fineEditEnabled = enabled;
    }
    Controls::CParamControl& GetXControl() { return xControl; }
    Controls::CParamControl& GetYControl() { return yControl; }
    Controls::CParamControl& GetZControl() { return zControl; }
    CPushableWidgetState& GetWidgetState() { return widgetState; }
    MouseControl& GetMouseControl() { return mouseControl; }
    CScratchPadKeyboardControl& GetKeyboardControl() { return keyboardControl; }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IMouseTarget* GetMouseTarget() override { return &mouseControl; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &keyboardControl; }

protected:
    Controls::CParamControl xControl;
    Controls::CParamControl yControl;
    Controls::CParamControl zControl;
    CPushableWidgetState widgetState;
    Graphics::C2DEmptyGraphics graphics{true, true};
    MouseControl mouseControl;
    CScratchPadKeyboardControl keyboardControl;

private:
    // A pad switched off in the middle of a gesture gets no release: the gesture ends here.
    void OnEnableChanged()
    {
        if (!IsEnabled())
            mouseControl.CancelGesture();
    }
    Core::TCommand<TParamPad> enableCommand{this, &TParamPad::OnEnableChanged};
};

class CParamScratchPad : public TParamPad<CScratchPadMouseControl>
{
public:
    using TParamPad::TParamPad;

    // Pixels for the whole range of one axis, in both controls.
    void SetPixelRangeX(int pixels);
    void SetPixelRangeY(int pixels);
    void SetPixelRangeZ(int pixels);
    int GetPixelRangeX() const { return int(mouseControl.GetPixelRangeX() + 0.5); }
    int GetPixelRangeY() const { return int(mouseControl.GetPixelRangeY() + 0.5); }
    int GetPixelRangeZ() const { return int(mouseControl.GetPixelRangeZ() + 0.5); }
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
