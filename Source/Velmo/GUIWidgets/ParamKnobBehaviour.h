#pragma once

// The behaviour of a knob or a slider, apart from its drawing: the param control it edits, the
// pushed state of a drag, the gesture settings (one record, which the mouse and the keys read,
// with the one fine-edit dialog they both open), the mouse control (`Mouse`, the knob's or one
// built on it) and the keys. The image, invisible and skin variants hold one and keep only
// their graphics. A widget switched off in the middle of a gesture gets no release: the
// gesture ends then. UI thread only.

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/ParamKnobKeyboardControl.h"
#include "Velmo/GUIWidgets/ParamKnobMouseControl.h"
#include "Velmo/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

template <class Mouse>
class TParamKnobBehaviour
{
public:
    // `nextMouse` and `nextKeys` are the widget's own base targets, which see every event first.
    // The param may be null (the skin binds it later); the timer provider serves the wheel and
    // must tick on this thread.
    TParamKnobBehaviour(GUI::ILightWidget& widget, GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys,
                        Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider)
        : widget(widget), paramControl(param), state(&widget),
          mouse(nextMouse, &widget, &state, &paramControl, timerProvider, settings),
          keys(nextKeys, &widget, &paramControl, settings)
    {
        widget.GetEnableChangedEvent().AddListener(enableCommand);
    }
    ~TParamKnobBehaviour() { widget.GetEnableChangedEvent().RemoveListener(enableCommand); }
    TParamKnobBehaviour(const TParamKnobBehaviour&) = delete;
    TParamKnobBehaviour& operator=(const TParamKnobBehaviour&) = delete;

    // Pixels for the whole range (60 by default), for the drag, the wheel and the keys alike.
    void SetPixelRange(int pixels) { settings.SetPixelRange(SParamGestureSettings::kY, pixels); }
    double GetPixelRange() const { return settings.GetPixelRange(SParamGestureSettings::kY); }
    // Ends the gesture under way; the widget calls it while its graphics are still there.
    void CancelGesture() { mouse.CancelGesture(); }

    Controls::CParamControl& GetParamControl() { return paramControl; }
    CPushableWidgetState& GetWidgetState() { return state; }
    Mouse& GetMouseControl() { return mouse; }
    const Mouse& GetMouseControl() const { return mouse; }
    CParamKnobKeyboardControl& GetKeyboardControl() { return keys; }

private:
    void OnEnableChanged()
    {
        if (!widget.IsEnabled())
            mouse.CancelGesture();
    }

    GUI::ILightWidget& widget;
    Controls::CParamControl paramControl;
    CPushableWidgetState state;
    // After the control: its fine-edit dialog goes before the control it edits.
    SParamGestureSettings settings{true, 60.0};
    Mouse mouse;
    CParamKnobKeyboardControl keys;
    Core::TCommand<TParamKnobBehaviour> enableCommand{this, &TParamKnobBehaviour::OnEnableChanged};
};

} // namespace Velmo::DataModel::GUIWidgets
