/*
 * Builds the window hidden and, on the creation event, marks the native handle if there is one;
 * that event ends here and always reports success.
 */
#include "Velmo/GUI/NullWindow.h"

#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/WindowFunctions.h"

namespace Velmo::GUI
{

CNullWindow::CNullWindow() : forwarder(eventsHandler)
{
    Show(false);
}

bool CNullWindow::Create(Win32::HWND parent)
{
    return CreateWithFrameClass(parent, 0, 0);
}

bool CNullWindow::CForwardingTarget::OnCreate(const IWindowCreateEvent& event)
{
    if (INativeEvent* native = event.GetNativeEvent())
        SetNullWindowMark(native->GetNativeHandle(), true);
    return true;
}

} // namespace Velmo::GUI
