/*
 * Sends destroy, size, move, enable and otherwise unclassified events through one helper to the
 * window procedure's default processing. The handlers keep no state of their own.
 */
#include "Velmo/GUI/NativeWidgetEventsHandler.h"

#include "Velmo/GUI/Event.h"

namespace Velmo::GUI
{
namespace
{
void Default(IWindowProc& windowProc, const IEvent& event)
{
    // The native event is passed by reference, so an event without one must stop here.
    if (INativeEvent* native = event.GetNativeEvent())
        windowProc.DefWindowProc(*native);
}
} // namespace

void CNativeWidgetEventsHandler::OnDestroy(const IEvent& event)
{
    Default(windowProc, event);
}

void CNativeWidgetEventsHandler::OnSize(const ISizeEvent& event)
{
    Default(windowProc, event);
}

void CNativeWidgetEventsHandler::OnMove(const IPositionEvent& event)
{
    Default(windowProc, event);
}

void CNativeWidgetEventsHandler::OnEnable(const IEnableEvent& event)
{
    Default(windowProc, event);
}

void CNativeWidgetEventsHandler::OnOtherEvent(const IEvent& event)
{
    Default(windowProc, event);
}

} // namespace Velmo::GUI
