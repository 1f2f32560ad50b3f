#pragma once

namespace Velmo::GUI
{
class IEvent;
class IMouseEvent;
class IMouseWheelEvent;

// Receives the mouse messages of a widget (dispatch rules with the widget).
class IMouseTarget
{
public:
    virtual void OnLButtonDown(const IMouseEvent& event) = 0;
    virtual void OnLButtonUp(const IMouseEvent& event) = 0;
    // A release after a press on the same widget.
    virtual void OnLButtonClick(const IMouseEvent& event) = 0;
    virtual void OnLButtonDoubleClick(const IMouseEvent& event) = 0;
    virtual void OnRButtonDown(const IMouseEvent& event) = 0;
    virtual void OnRButtonUp(const IMouseEvent& event) = 0;
    virtual void OnRButtonClick(const IMouseEvent& event) = 0;
    virtual void OnRButtonDoubleClick(const IMouseEvent& event) = 0;
    virtual void OnMouseEnter(const IMouseEvent& event) = 0;
    virtual void OnMouseMove(const IMouseEvent& event) = 0;
    virtual void OnMouseHover(const IMouseEvent& event) = 0;
    virtual void OnMouseLeave(const IEvent& event) = 0;
    // True when the target handled the move while a button is held.
    virtual bool OnMouseDrag(const IMouseEvent& event) = 0;
    virtual void OnMouseWheel(const IMouseWheelEvent& event) = 0;
    virtual ~IMouseTarget() = default;
};

} // namespace Velmo::GUI
