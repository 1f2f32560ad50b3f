/*
 * Picks one operation from the held keys and the allowed mask, and tells a drag from a small
 * pointer movement.
 */
#include "Velmo/GUI/DragDropOperation.h"

#include <cstdlib>

#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::GUI
{

int ChooseDragDropOperation(const IMouseEvent& event, int allowed)
{
    // A key whose operation is not allowed is ignored: Control with only move (2) allowed still
    // gives move.
    if (event.IsModifierDown(3) && (allowed & kDragDropCopy))
        return kDragDropCopy;
    if (event.IsModifierDown(0) && (allowed & kDragDropLink))
        return kDragDropLink;
    if (allowed & kDragDropMove)
        return kDragDropMove;
    if (allowed & kDragDropCopy)
        return kDragDropCopy;
    if (allowed & kDragDropLink)
        return kDragDropLink;
    return kDragDropNone;
}

bool ExceedsDragThreshold(const Core::C2DPoint& origin, const Core::C2DPoint& point)
{
    const int width = GetSystemMetricForDpi(Win32::SM_CXDRAG);
    const int height = GetSystemMetricForDpi(Win32::SM_CYDRAG);
    // Widened before subtracting, so distant coordinates cannot overflow int.
    const long long dx = std::llabs(static_cast<long long>(point.x) - origin.x);
    const long long dy = std::llabs(static_cast<long long>(point.y) - origin.y);
    // With a width of 4, a dx of 2 stays inside and 3 exceeds.
    return dx > width / 2 || dy > height / 2;
}

} // namespace Velmo::GUI
