#pragma once

// The knob's mouse: vertical (or horizontal) drag from an anchor, Shift for fine drag, reset
// with the reset modifier or a right click, wheel bursts inside one capture that ends after a
// quiet period, and the fine-edit dialog on double click. Each event goes to the widget's own
// base target first. Every gesture is framed by one capture. UI thread only.

#include "Velmo/DataModel/Controls/GUISysParamFineEditDialog.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/DataModel/GUIWidgets/WheelCapture.h"
#include "Velmo/GUI/DelegatingTargets.h"

#include <memory>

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

// Replaces `dialog` by a new fine-edit dialog for `control`, placed at `point` (widget
// coordinates) over the widget's top-level window, and runs it.
void OpenParamFineEditDialog(std::unique_ptr<CGUISysParamFineEditDialog>& dialog, Controls::CParamControl& control,
                             GUI::ILightWidget& widget, const Core::C2DPoint& point);

class CParamKnobMouseControl : public GUI::CMouseTarget
{
public:
    // Modifier indexes of mouse events.
    static constexpr int kAlt = 0, kShift = 1, kControl = 3;

    // Everything is borrowed; the timer provider may be null (each wheel event is then its own
    // capture) and must deliver its ticks on this thread.
    CParamKnobMouseControl(GUI::IMouseTarget* next, GUI::ILightWidget* widget, CPushableWidgetState* state,
                           Controls::CParamControl* control, System::ITimerProvider* timerProvider);
    ~CParamKnobMouseControl() override;

    // Controls built on this one ask these getters rather than keeping copies.
    void SetResetModifierKey(int modifier) { resetModifier = modifier; }
    int GetResetModifierKey() const { return resetModifier; }
    void SetReverseMouseWheel(bool reverse) { reverseWheel = reverse; }
    bool IsMouseWheelReversed() const { return reverseWheel; }
    void SetPixelRange(int pixels) { pixelRange = pixels; }
    double GetPixelRange() const { return pixelRange; }
    void SetHorizontal(bool newHorizontal) { horizontal = newHorizontal; }
    bool IsHorizontal() const { return horizontal; }
    // Ends whatever gesture is under way: the drag, the pushed look and a pending wheel capture.
    void CancelGesture();
    bool IsDragging() const { return dragging; }
    CGUISysParamFineEditDialog* GetFineEditDialog() { return dialog.get(); }

    void OnLButtonDown(const GUI::IMouseEvent& event) override;
    void OnLButtonUp(const GUI::IMouseEvent& event) override;
    void OnLButtonDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRButtonDown(const GUI::IMouseEvent& event) override;
    void OnRButtonUp(const GUI::IMouseEvent& event) override;
    bool OnMouseDrag(const GUI::IMouseEvent& event) override;
    void OnMouseWheel(const GUI::IMouseWheelEvent& event) override;

    bool fineEditEnabled = true;
    // 0 ends a wheel capture at once.
    int wheelEndCaptureDelayMs = 200;

private:
    Core::C2DPoint ScreenPoint(const GUI::IMouseEvent& event) const;
    void SetPushed(bool pushed);

    GUI::ILightWidget* widget;
    Controls::CParamControl* control;
    CPushableWidgetState* state;
    bool dragging = false;
    bool lastFineMode = false;
    int resetModifier = kAlt;
    bool reverseWheel = false;
    Core::C2DPoint dragStartPoint;
    Core::C2DPoint lastPoint;
    double dragStartPosition = 0.0;
    double pixelRange = 60.0;
    bool horizontal = false;
    std::unique_ptr<CGUISysParamFineEditDialog> dialog;
    CWheelCapture wheel;
};

} // namespace Velmo::DataModel::GUIWidgets
