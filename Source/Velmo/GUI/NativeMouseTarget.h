#pragma once

#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/MouseTarget.h"
#include "Velmo/GUI/GUIObjects.h"

namespace Velmo::GUI
{

// The default mouse target: presses, releases, double clicks, moves, hover,
// leave and the wheel get the window's default processing (a subclassed
// system control keeps its own behaviour); clicks and enter do nothing, and
// a drag is never handled.
class CNativeMouseTarget : public virtual IMouseTarget
{
public:
    explicit CNativeMouseTarget(IWindowProc& windowProc) : windowProc(windowProc) {}

    void OnLButtonDown(const IMouseEvent& event) override { Default(event); }
    void OnLButtonUp(const IMouseEvent& event) override { Default(event); }
    void OnLButtonClick(const IMouseEvent&) override {}
    void OnLButtonDoubleClick(const IMouseEvent& event) override { Default(event); }
    void OnRButtonDown(const IMouseEvent& event) override { Default(event); }
    void OnRButtonUp(const IMouseEvent& event) override { Default(event); }
    void OnRButtonClick(const IMouseEvent&) override {}
    void OnRButtonDoubleClick(const IMouseEvent& event) override { Default(event); }
    void OnMouseEnter(const IMouseEvent&) override {}
    void OnMouseMove(const IMouseEvent& event) override { Default(event); }
    void OnMouseHover(const IMouseEvent& event) override { Default(event); }
    void OnMouseLeave(const IEvent& event) override { Default(event); }
    bool OnMouseDrag(const IMouseEvent&) override { return false; }
    void OnMouseWheel(const IMouseWheelEvent& event) override { Default(event); }

private:
    void Default(const IEvent& event);

    IWindowProc& windowProc;
};

} // namespace Velmo::GUI
