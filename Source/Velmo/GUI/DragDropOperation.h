#pragma once

#include "Velmo/Core/2DPoint.h"

namespace Velmo::GUI
{

class IMouseEvent;

// Drag and drop operations, with the values of the OLE drop effects; masks are ORs of them.
enum DragDropOperation : int
{
    kDragDropNone = 0,
    kDragDropCopy = 1,
    kDragDropMove = 2,
    kDragDropLink = 4,
};

// A mask as it crosses the OLE boundary: its low three bits.
inline int CutDragDropMask(int mask)
{
    return mask & 7;
}

// One operation received from OLE: copy, move and link stay, anything else is none.
inline int NormaliseDragDropOperation(int operation)
{
    return operation == kDragDropCopy || operation == kDragDropMove || operation == kDragDropLink ? operation
                                                                                                    : kDragDropNone;
}

// Control with copy allowed: copy; Alt with link allowed: link; else move, copy, link in that
// order of preference; 0 when nothing is allowed.
int ChooseDragDropOperation(const IMouseEvent& event, int allowed);

// True when `point` lies outside the system's drag rectangle centred on `origin`.
bool ExceedsDragThreshold(const Core::C2DPoint& origin, const Core::C2DPoint& point);

} // namespace Velmo::GUI
