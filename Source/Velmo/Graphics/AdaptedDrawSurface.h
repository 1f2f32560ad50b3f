#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Graphics/DrawSurface.h"

namespace Velmo::Graphics
{
// A drawing surface over a device context that gives the DC back: Detach
// flushes what was drawn and returns the DC (null the second time); after it
// the surface may only be destroyed. The surface does not own the DC.
class IAdaptedDrawSurface : public virtual IDrawSurface
{
public:
    virtual Win32::HDC Detach() = 0;
};
} // namespace Velmo::Graphics
