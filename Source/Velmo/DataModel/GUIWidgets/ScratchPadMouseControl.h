#pragma once

// The pads' mouse: a drag moves x with the horizontal and y with the vertical pointer movement
// (up increases), each over its own pixel range, Shift for fine drag; the wheel and the double
// click (the fine-edit dialog) act on z; the reset modifier or a right click resets all three.
// The invisible pad's press first jumps x and y to the pressed point. Each gesture is framed by
// the captures of the params it moves. UI thread only.

#include "Velmo/Core/2DPoint.h"
#include "Velmo/DataModel/GUIWidgets/ParamMouseControl.h"

namespace Velmo::DataModel::GUIWidgets
{

class CScratchPadMouseControl : public CParamMouseControl
{
public:
    // Everything is borrowed; the state and the timer provider may be null.
    CScratchPadMouseControl(GUI::IMouseTarget* next, GUI::ILightWidget* widget, Controls::CParamControl* x,
                            Controls::CParamControl* y, Controls::CParamControl* z, CPushableWidgetState* state,
                            System::ITimerProvider* timerProvider);
    ~CScratchPadMouseControl() override;

    void SetPixelRangeX(int pixels) { xRange = pixels; }
    void SetPixelRangeY(int pixels) { yRange = pixels; }
    void SetPixelRangeZ(int pixels) { zRange = pixels; }
    double GetPixelRangeX() const { return xRange; }
    double GetPixelRangeY() const { return yRange; }
    double GetPixelRangeZ() const { return zRange; }
    // Ends a drag and a pending wheel capture (a widget switched off mid-gesture).
    void CancelGesture();

    void OnLButtonDown(const GUI::IMouseEvent& event) override;
    void OnLButtonUp(const GUI::IMouseEvent& event) override;
    void OnLButtonDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRButtonDown(const GUI::IMouseEvent& event) override;
    void OnRButtonUp(const GUI::IMouseEvent& event) override;
    bool OnMouseDrag(const GUI::IMouseEvent& event) override;
    void OnMouseWheel(const GUI::IMouseWheelEvent& event) override;

    // Off for a pad without a z param: the wheel and the double click then leave z alone.
    bool hasZ = true;

protected:
    Controls::CParamControl* x;
    Controls::CParamControl* y;
    Controls::CParamControl* z;

private:
    bool lastFineMode = false;
    Core::C2DPoint dragStartPoint;
    Core::C2DPoint lastPoint;
    double xStart = 0.0, yStart = 0.0;
    double xRange = 40.0, yRange = 40.0, zRange = 40.0;
};

// The invisible pad's press: x and y jump to the pressed point, then the drag starts there.
class CParamPadMouseTarget : public CScratchPadMouseControl
{
public:
    using CScratchPadMouseControl::CScratchPadMouseControl;
    void OnLButtonDown(const GUI::IMouseEvent& event) override;
};

} // namespace Velmo::DataModel::GUIWidgets
