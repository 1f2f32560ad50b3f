#pragma once

#include "Velmo/Core/2DRectangle.h"
#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Graphics/2DDrawer.h"
#include "Velmo/Graphics/2DSize.h"

namespace Velmo::Graphics
{

// A 2-D graphics object shown by a widget: a sized drawer that announces the
// areas needing a redraw. Destroyed through this interface by whoever owns it.
// GUI thread only; events notify synchronously.
class I2DGraphics : public virtual I2DDrawer, public virtual I2DSize, public virtual IConst2DSize
{
public:
    // Fired with the area, in the object's coordinates, that needs redrawing.
    virtual Core::TIArgEventProvider<const Core::C2DRectangle&>& GetRedrawEvent() = 0;
    // True when pixels under the object show through.
    virtual bool IsTransparent() const = 0;
    // Removes the object's opaque area, placed at position, from the surface's clip.
    virtual void ExcludeFromClip(IDrawSurface& surface, const Core::C2DPoint& position,
                                 const Core::C2DRectangle& clip) = 0;
    // The scale at which the object will be drawn; objects that do not depend on it ignore it.
    virtual void SetScaleFactor(double factor) = 0;
};

} // namespace Velmo::Graphics
