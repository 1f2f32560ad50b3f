#pragma once

// The behaviour of a pad or a joystick, apart from its drawing: the x, y and z param controls,
// the pushed state of a drag, the gesture settings (one record, which the mouse and the keys
// read, with the one fine-edit dialog they both open), the mouse control (`Mouse`, the pad's
// or one built on it) and the keys. The pads and the joystick hold one and keep only their
// graphics and size rules. A widget switched off in the middle of a gesture gets no release:
// the gesture ends then. UI thread only.

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUIWidgets/ScratchPadKeyboardControl.h"
#include "Velmo/GUIWidgets/ScratchPadMouseControl.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

template <class Mouse>
class TParamPadBehaviour
{
public:
    // `nextMouse` and `nextKeys` are the widget's own base targets, which see every event first.
    // The params may be null (the skin binds them later); the timer provider serves the wheel
    // and must tick on this thread.
    TParamPadBehaviour(GUI::ILightWidget& widget, GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys,
                       Controls::IWritableParamObject* xParam, Controls::IWritableParamObject* yParam,
                       Controls::IWritableParamObject* zParam, System::ITimerProvider* timerProvider)
        : widget(widget), x(xParam), y(yParam), z(zParam), state(&widget),
          mouse(nextMouse, &widget, &x, &y, &z, &state, timerProvider, settings),
          keys(nextKeys, &widget, &x, &y, &z, settings)
    {
        widget.GetEnableChangedEvent().AddListener(enableCommand);
    }
    ~TParamPadBehaviour() { widget.GetEnableChangedEvent().RemoveListener(enableCommand); }
    TParamPadBehaviour(const TParamPadBehaviour&) = delete;
    TParamPadBehaviour& operator=(const TParamPadBehaviour&) = delete;

    // Pixels for the whole range of one axis (40 by default), for the drag, the wheel and the
    // keys alike.
    void SetPixelRange(SParamGestureSettings::EAxis axis, int pixels) { settings.SetPixelRange(axis, pixels); }
    int GetPixelRange(SParamGestureSettings::EAxis axis) const { return int(settings.GetPixelRange(axis) + 0.5); }
    void SetFineEditEnabled(bool enabled) { settings.fineEditEnabled = enabled; }
    bool IsFineEditEnabled() const { return settings.fineEditEnabled; }
    // Ends the gesture under way; the widget calls it while its graphics are still there.
    void CancelGesture() { mouse.CancelGesture(); }

    Controls::CParamControl& GetXControl() { return x; }
    Controls::CParamControl& GetYControl() { return y; }
    Controls::CParamControl& GetZControl() { return z; }
    CPushableWidgetState& GetWidgetState() { return state; }
    Mouse& GetMouseControl() { return mouse; }
    const Mouse& GetMouseControl() const { return mouse; }
    CScratchPadKeyboardControl& GetKeyboardControl() { return keys; }

private:
    void OnEnableChanged()
    {
        if (!widget.IsEnabled())
            mouse.CancelGesture();
    }

    GUI::ILightWidget& widget;
    Controls::CParamControl x;
    Controls::CParamControl y;
    Controls::CParamControl z;
    CPushableWidgetState state;
    // After the controls: its fine-edit dialog goes before the control it edits.
    SParamGestureSettings settings{false, 40.0};
    Mouse mouse;
    CScratchPadKeyboardControl keys;
    Core::TCommand<TParamPadBehaviour> enableCommand{this, &TParamPadBehaviour::OnEnableChanged};
};

} // namespace Velmo::DataModel::GUIWidgets
