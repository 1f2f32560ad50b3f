#pragma once

// The knob's mouse: vertical (or horizontal) drag from an anchor, Shift for fine drag, reset
// with the reset modifier or a right click, wheel bursts inside one capture that ends after a
// quiet period, and the fine-edit dialog on double click. Each event goes to the widget's own
// base target first. Every gesture is framed by one capture. UI thread only.

#include "Velmo/GUIWidgets/ParamMouseControl.h"

namespace Velmo::DataModel::GUIWidgets
{

class CParamKnobMouseControl : public CParamMouseControl
{
public:
    // Everything is borrowed; the timer provider may be null (each wheel event is then its own
    // capture) and must deliver its ticks on this thread. `settings` is the widget's record
    // (one pixel range for every axis), shared with its keys.
    CParamKnobMouseControl(GUI::IMouseTarget* next, GUI::ILightWidget* widget, CPushableWidgetState* state,
                           Controls::CParamControl* control, System::ITimerProvider* timerProvider,
                           SParamGestureSettings& settings);
    ~CParamKnobMouseControl() override;

    // The settings record's range and orientation: controls built on this one ask these
    // getters rather than keeping copies.
    double GetPixelRange() const { return settings.GetPixelRange(SParamGestureSettings::kY); }
    void SetHorizontal(bool newHorizontal) { settings.horizontal = newHorizontal; }
    bool IsHorizontal() const { return settings.horizontal; }
    Controls::CParamControl* GetParamControl() const { return control; }
    // Ends whatever gesture is under way: the drag, the pushed look and a pending wheel capture.
    void CancelGesture();

    void OnLButtonDown(const GUI::IMouseEvent& event) override;
    void OnLButtonUp(const GUI::IMouseEvent& event) override;
    void OnLButtonDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRButtonDown(const GUI::IMouseEvent& event) override;
    void OnRButtonUp(const GUI::IMouseEvent& event) override;
    bool OnMouseDrag(const GUI::IMouseEvent& event) override;
    void OnMouseWheel(const GUI::IMouseWheelEvent& event) override;

private:
    Controls::CParamControl* control;
    bool lastFineMode = false;
    Core::C2DPoint dragStartPoint;
    Core::C2DPoint lastPoint;
    double dragStartPosition = 0.0;
};

} // namespace Velmo::DataModel::GUIWidgets
