#pragma once

#include "Velmo/Graphics/AdaptedDrawSurface.h"
#include "Velmo/Graphics/CairoDrawSurface.h"

namespace Velmo::Graphics
{
// A cairo drawing surface over a device context that it gives back with
// Detach, having flushed what it drew. Does not own the DC; its owner detaches
// or destroys it before releasing the DC.
class CAdaptedCairoSurface : public CairoDrawSurface, public virtual IAdaptedDrawSurface
{
public:
    CAdaptedCairoSurface(cairo_t* context, Win32::HDC hdc) : CairoDrawSurface(context), m_hdc(hdc) {}
    ~CAdaptedCairoSurface() override;

    Win32::HDC Detach() override;

private:
    Win32::HDC m_hdc;
};

// A new drawing surface over a DC (the caller owns it), or null.
IAdaptedDrawSurface* CreateDrawSurfaceForDC(Win32::HDC hdc);
} // namespace Velmo::Graphics
