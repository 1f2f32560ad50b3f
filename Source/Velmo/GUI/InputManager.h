#pragma once

namespace Velmo::GUI
{
class ILightWidget;

// What a tree of light widgets asks of the native widget that hosts it: keyboard
// focus, mouse capture, auto focus and drag-and-drop registration. GUI thread only.
class IInputManager
{
public:
    // Returns the previously focused widget.
    virtual ILightWidget* SetFocus(ILightWidget* widget) = 0;
    virtual ILightWidget* GetFocus() = 0;
    // Gives the focus to the auto-focus widget under the mouse, if any.
    virtual void UpdateAutoFocus() = 0;
    // Returns the previous capture.
    virtual ILightWidget* SetMouseCapture(ILightWidget* widget) = 0;
    virtual ILightWidget* GetMouseCapture() = 0;
    virtual bool HasMouseCapture(ILightWidget* widget) = 0;
    // Counts the widgets of the tree that have at least one drag source.
    virtual void EnableDragSources(bool enable) = 0;
    // Counts registrations of one accepted data type.
    virtual void RegisterDropType(const char* type, bool add) = 0;
    // Drops every record of the widget (focus, capture, hover).
    virtual void ForgetWidget(ILightWidget* widget) = 0;
    virtual ~IInputManager() = default;
};

} // namespace Velmo::GUI
