#pragma once

// What the mouse controls of the knobs, sliders and pads share: the widget's gesture settings
// (reset modifier, wheel reversal and end-of-burst delay, the fine-edit switch), the pushed
// look of a drag, wheel bursts inside one capture of the wheel's control, and the fine-edit
// dialog. Each event goes to the widget's own base target first. UI thread only.

#include "Velmo/GUI/Dialogs/GUISysParamFineEditDialog.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/GUIWidgets/ParamGestureSettings.h"
#include "Velmo/GUIWidgets/WheelCapture.h"
#include "Velmo/GUI/DelegatingTargets.h"

namespace Velmo::System
{
class ITimerProvider;
}
namespace Velmo::GUI
{
class ILightWidget;
}
namespace Velmo::DataModel::Controls
{
class CParamControl;
}

namespace Velmo::DataModel::GUIWidgets
{
class CPushableWidgetState;

class CParamMouseControl : public GUI::CMouseTarget
{
public:
    // Modifier indexes of mouse events.
    static constexpr int kAlt = 0, kShift = 1, kControl = 3;

    // Everything is borrowed; the state and the timer provider may be null (each wheel event is
    // then its own capture); the provider must deliver its ticks on this thread. `wheelControl`
    // is the control the wheel and the fine-edit dialog act on; `settings` is the widget's
    // record, shared with its keys.
    CParamMouseControl(GUI::IMouseTarget* next, GUI::ILightWidget* widget, CPushableWidgetState* state,
                       Controls::CParamControl* wheelControl, System::ITimerProvider* timerProvider,
                       SParamGestureSettings& settings);
    ~CParamMouseControl() override;

    // Controls built on this one ask these getters rather than keeping copies.
    void SetResetModifierKey(int modifier) { settings.resetModifier = modifier; }
    int GetResetModifierKey() const { return settings.resetModifier; }
    void SetReverseMouseWheel(bool reverse) { settings.reverseWheel = reverse; }
    bool IsDragging() const { return dragging; }
    GUI::ILightWidget* GetWidget() const { return widget; }
    CPushableWidgetState* GetWidgetState() const { return state; }
    // The widget's one fine-edit dialog, which its keys open too.
    CGUISysParamFineEditDialog* GetFineEditDialog() { return settings.fineEdit.GetDialog(); }

    // Fields of the widget's settings record under the names the skin and tests use.
    bool& fineEditEnabled;
    // 0 ends a wheel capture at once.
    int& wheelEndCaptureDelayMs;

protected:
    bool IsResetDown(const GUI::IMouseEvent& event) const;
    // The event's point in screen coordinates: a drag measures from where it began on screen.
    Core::C2DPoint ScreenPoint(const GUI::IMouseEvent& event) const;
    void SetPushed(bool pushed);
    // The widget's fine-edit dialog of the wheel's control at the event's point, when enabled.
    void OpenFineEdit(const GUI::IMouseEvent& event);
    // One wheel event on the wheel's control, over `pixelRange` for a continuous param.
    void MoveWheel(const GUI::IMouseWheelEvent& event, double pixelRange);
    // Stops a pending wheel capture.
    void EndWheel() { wheel.EndPending(); }

    bool dragging = false;
    SParamGestureSettings& settings;

private:
    GUI::ILightWidget* widget;
    CPushableWidgetState* state;
    Controls::CParamControl* wheelControl;
    CWheelCapture wheel;
};

} // namespace Velmo::DataModel::GUIWidgets
