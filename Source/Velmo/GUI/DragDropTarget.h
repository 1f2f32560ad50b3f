#pragma once

// The side of a drag that accepts data. Operations are masks of none 0, copy 1, move 2, link 4;
// `allowed` is what the drag's source allows; each call answers the single operation it would
// perform (or performed, for OnDrop), 0 for none.

#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Core/2DPoint.h"

namespace Velmo::System
{
class IClipboard;
}

namespace Velmo::GUI
{

class IMouseEvent;

class IDragDropTarget
{
public:
    virtual bool IsActiveAt(const Core::C2DPoint& point) = 0;
    // A new iterator over the accepted type names; the caller deletes it.
    virtual Containers::IConstValueIterator<const char*>* BuildSupportedTypesIterator() const = 0;
    virtual int OnDragEnter(System::IClipboard& data, const IMouseEvent& event, int allowed) = 0;
    virtual int OnDragOver(System::IClipboard& data, const IMouseEvent& event, int allowed) = 0;
    virtual void OnDragLeave() = 0;
    virtual int QueryDrop(System::IClipboard& data, const IMouseEvent& event, int allowed) = 0;
    virtual int OnDrop(System::IClipboard& data, const IMouseEvent& event, int allowed) = 0;
    virtual ~IDragDropTarget() = default;
};

} // namespace Velmo::GUI
