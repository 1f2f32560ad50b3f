#pragma once

// The pads' mouse: a drag moves x with the horizontal and y with the vertical pointer movement
// (up increases), each over its own pixel range, Shift for fine drag; the wheel and the double
// click (the fine-edit dialog) act on z; the reset modifier or a right click resets all three.
// The invisible pad's press first jumps x and y to the pressed point. Each gesture is framed by
// the captures of the params it moves. UI thread only.

#include "Velmo/Core/2DPoint.h"
#include "Velmo/GUIWidgets/ParamMouseControl.h"

namespace Velmo::DataModel::GUIWidgets
{

class CScratchPadMouseControl : public CParamMouseControl
{
public:
    // Everything is borrowed; the state and the timer provider may be null. `settings` is the
    // pad's record (a range an axis), shared with its keys.
    CScratchPadMouseControl(GUI::IMouseTarget* next, GUI::ILightWidget* widget, Controls::CParamControl* x,
                            Controls::CParamControl* y, Controls::CParamControl* z, CPushableWidgetState* state,
                            System::ITimerProvider* timerProvider, SParamGestureSettings& settings);
    ~CScratchPadMouseControl() override;

    double GetPixelRangeX() const { return settings.GetPixelRange(SParamGestureSettings::kX); }
    double GetPixelRangeY() const { return settings.GetPixelRange(SParamGestureSettings::kY); }
    double GetPixelRangeZ() const { return settings.GetPixelRange(SParamGestureSettings::kZ); }
    // Ends a drag and a pending wheel capture (a widget switched off mid-gesture).
    void CancelGesture();

    void OnLButtonDown(const GUI::IMouseEvent& event) override;
    void OnLButtonUp(const GUI::IMouseEvent& event) override;
    void OnLButtonDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRButtonDown(const GUI::IMouseEvent& event) override;
    void OnRButtonUp(const GUI::IMouseEvent& event) override;
    bool OnMouseDrag(const GUI::IMouseEvent& event) override;
    void OnMouseWheel(const GUI::IMouseWheelEvent& event) override;

    // The settings record's field: off for a pad without a z param, whose wheel and double
    // click then leave z alone.
    bool& hasZ;

protected:
    Controls::CParamControl* x;
    Controls::CParamControl* y;
    Controls::CParamControl* z;

private:
    bool lastFineMode = false;
    Core::C2DPoint dragStartPoint;
    Core::C2DPoint lastPoint;
    double xStart = 0.0, yStart = 0.0;
};

// The invisible pad's press: x and y jump to the pressed point, then the drag starts there.
class CParamPadMouseTarget : public CScratchPadMouseControl
{
public:
    using CScratchPadMouseControl::CScratchPadMouseControl;
    void OnLButtonDown(const GUI::IMouseEvent& event) override;
};

} // namespace Velmo::DataModel::GUIWidgets
