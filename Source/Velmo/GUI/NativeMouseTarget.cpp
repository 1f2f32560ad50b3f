/*
 * Passes a mouse event's native message to the window procedure, or does nothing without one.
 */
#include "Velmo/GUI/NativeMouseTarget.h"

#include "Velmo/GUI/Event.h"

namespace Velmo::GUI
{

void CNativeMouseTarget::Default(const IEvent& event)
{
    if (INativeEvent* native = event.GetNativeEvent())
        windowProc.DefWindowProc(*native);
}

} // namespace Velmo::GUI
