/*
 * Turns each input call into up to three steps: update the widget's state, call its controller,
 * notify its listeners. Where the state changes, it changes first, so that controllers and
 * listeners already see the new one. Button presses notify nativeEvent before the controller runs,
 * as does entering the widget; the other handlers call the controller first. The controller is
 * fetched anew for each call.
 */
#include "Velmo/GUI/LightWidget.h"

#include "Velmo/GUI/Event.h"

// The light widget's mouse and keyboard targets: the adapter calls them with events
// already in the widget's coordinates; they update the widget's state, call the
// controller and raise the widget's events.
namespace Velmo::GUI
{

// Common start of both button presses. A press counts as the mouse being inside even if no enter
// came before it, and focus is requested before the controller handles the button.
void CLightWidget::CLightMouseTarget::Press(const IMouseEvent& event)
{
    mouseInside = true;
    owner.UpdateState();
    owner.nativeEvent.Notify(event);
    owner.SetFocus(true);
}

void CLightWidget::CLightMouseTarget::OnLButtonDown(const IMouseEvent& event)
{
    Press(event);
    owner.GetMouseController()->OnLButtonDown(event);
    owner.mouseButtonEvent.Notify(event);
}

void CLightWidget::CLightMouseTarget::OnRButtonDown(const IMouseEvent& event)
{
    Press(event);
    owner.GetMouseController()->OnRButtonDown(event);
    owner.mouseButtonEvent.Notify(event);
}

// The inside state is left alone, because a release can also arrive from outside the widget while
// it holds the capture.
void CLightWidget::CLightMouseTarget::OnLButtonUp(const IMouseEvent& event)
{
    owner.GetMouseController()->OnLButtonUp(event);
    owner.nativeEvent.Notify(event);
    owner.mouseButtonEvent.Notify(event);
}

void CLightWidget::CLightMouseTarget::OnRButtonUp(const IMouseEvent& event)
{
    owner.GetMouseController()->OnRButtonUp(event);
    owner.nativeEvent.Notify(event);
    owner.mouseButtonEvent.Notify(event);
}

void CLightWidget::CLightMouseTarget::OnLButtonClick(const IMouseEvent& event)
{
    owner.GetMouseController()->OnLButtonClick(event);
    owner.nativeEvent.Notify(event);
    owner.mouseButtonEvent.Notify(event);
}

// Right clicks and right double clicks raise nativeEvent only, with no mouseButtonEvent.
void CLightWidget::CLightMouseTarget::OnRButtonClick(const IMouseEvent& event)
{
    owner.GetMouseController()->OnRButtonClick(event);
    owner.nativeEvent.Notify(event);
}

void CLightWidget::CLightMouseTarget::OnRButtonDoubleClick(const IMouseEvent& event)
{
    owner.GetMouseController()->OnRButtonDoubleClick(event);
    owner.nativeEvent.Notify(event);
}

void CLightWidget::CLightMouseTarget::OnLButtonDoubleClick(const IMouseEvent& event)
{
    owner.GetMouseController()->OnLButtonDoubleClick(event);
    owner.nativeEvent.Notify(event);
    // A double click raises both events, so a listener on both is called twice, first for the
    // button.
    owner.mouseButtonEvent.Notify(event);
    owner.mouseDoubleClickEvent.Notify(event);
}

void CLightWidget::CLightMouseTarget::OnMouseEnter(const IMouseEvent& event)
{
    mouseInside = true;
    owner.UpdateState();
    owner.nativeEvent.Notify(event);
    // The event carries no value: listeners have to read the state, which is why mouseInside is
    // set beforehand.
    owner.mouseInsideEvent.Notify();
    if (autoFocus)
    {
        IWidget* widget = owner.GetParentWidget();
        // Moving the pointer must not take focus during a captured mouse action or while another
        // top-level window is active. Without a parent widget no focus is requested either.
        if (widget && !widget->HasMouseCapture() && Win32::GetActiveWindow() == widget->GetTopLevelWindow())
            owner.SetFocus(true);
    }
    owner.GetMouseController()->OnMouseEnter(event);
}

void CLightWidget::CLightMouseTarget::OnMouseHover(const IMouseEvent& event)
{
    // Repeated here so that a hover without a preceding enter still leaves the right state.
    mouseInside = true;
    owner.UpdateState();
    owner.GetMouseController()->OnMouseHover(event);
    owner.nativeEvent.Notify(event);
    owner.mouseHoverEvent.Notify(event.GetPosition());
}

void CLightWidget::CLightMouseTarget::OnMouseMove(const IMouseEvent& event)
{
    owner.GetMouseController()->OnMouseMove(event);
    owner.nativeEvent.Notify(event);
    owner.mouseMoveEvent.Notify(event.GetPosition());
}

void CLightWidget::CLightMouseTarget::OnMouseLeave(const IEvent& event)
{
    mouseInside = false;
    owner.UpdateState();
    owner.GetMouseController()->OnMouseLeave(event);
    owner.nativeEvent.Notify(event);
    owner.mouseInsideEvent.Notify();
}

bool CLightWidget::CLightMouseTarget::OnMouseDrag(const IMouseEvent& event)
{
    // The answer is the controller's alone; listeners cannot change it.
    const bool handled = owner.GetMouseController()->OnMouseDrag(event);
    owner.nativeEvent.Notify(event);
    return handled;
}

void CLightWidget::CLightMouseTarget::OnMouseWheel(const IMouseWheelEvent& event)
{
    owner.GetMouseController()->OnMouseWheel(event);
    owner.nativeEvent.Notify(event);
    owner.mouseWheelEvent.Notify(event);
}

void CLightWidget::CLightKeyboardTarget::OnKeyDown(const IKeyEvent& event)
{
    owner.GetKeyboardController()->OnKeyDown(event);
    owner.nativeEvent.Notify(event);
    owner.keyDownEvents.Notify(event);
}

void CLightWidget::CLightKeyboardTarget::OnKeyUp(const IKeyEvent& event)
{
    owner.GetKeyboardController()->OnKeyUp(event);
    owner.nativeEvent.Notify(event);
    owner.keyUpEvents.Notify(event);
}

void CLightWidget::CLightKeyboardTarget::OnHotKey(const IHotKeyEvent& event)
{
    owner.GetKeyboardController()->OnHotKey(event);
    owner.nativeEvent.Notify(event);
}

bool CLightWidget::CLightKeyboardTarget::AcceptsKeyEvent(const IKeyEvent& event)
{
    // The filters are asked only if the controller declines, and keyUpEvents only if keyDownEvents
    // declines too. Listeners of nativeEvent hear of the key whatever the answer, and can hear of
    // it again in OnKeyDown or OnKeyUp.
    const bool accepted = owner.GetKeyboardController()->AcceptsKeyEvent(event) ||
                          owner.keyDownEvents.Filter(event) || owner.keyUpEvents.Filter(event);
    owner.nativeEvent.Notify(event);
    return accepted;
}

void CLightWidget::CLightKeyboardTarget::OnSetFocus(const IEvent& event)
{
    // No flag is set here, unlike mouseInside, so the focus must already have moved when this is
    // called.
    owner.UpdateState();
    owner.GetKeyboardController()->OnSetFocus(event);
    owner.nativeEvent.Notify(event);
    owner.focusChangedEvent.Notify();
}

void CLightWidget::CLightKeyboardTarget::OnKillFocus(const IEvent& event)
{
    owner.UpdateState();
    owner.GetKeyboardController()->OnKillFocus(event);
    owner.nativeEvent.Notify(event);
    // Raised without a value for gain and loss alike; listeners have to query the focus.
    owner.focusChangedEvent.Notify();
}

} // namespace Velmo::GUI
