#pragma once

// The side of a drag that offers data: a clipboard data provider that also decides where a
// drag may start, which operations it allows, and hears how the drag ended. Operations are
// masks of none 0, copy 1, move 2, link 4.

#include "Velmo/Core/2DPoint.h"
#include "Velmo/GUI/ClipboardDataProvider.h"

namespace Velmo::Graphics
{
class I2DGraphics;
}

namespace Velmo::GUI
{

class IMouseEvent;

class IDragDropSource : public virtual IClipboardDataProvider
{
public:
    // True when a drag may start at that point of the widget.
    virtual bool IsActiveAt(const Core::C2DPoint& point) = 0;
    // The graphics drawn as drag image, or null.
    virtual Graphics::I2DGraphics* GetDragImage() = 0;
    // Where the drag image's top-left corner sits, in widget coordinates.
    virtual Core::C2DPoint GetDragImagePosition() = 0;
    virtual bool IsTypeSupported(const char* type) = 0;
    // The mask of allowed operations; 0 refuses the drag.
    virtual int BeginDrag(const Core::C2DPoint& origin, const IMouseEvent& event) = 0;
    // True when the source has set the cursor itself.
    virtual bool GiveFeedback(int operation) = 0;
    // The operation the drop performed (0 when cancelled or refused).
    virtual void EndDrag(int operation) = 0;
};

} // namespace Velmo::GUI
