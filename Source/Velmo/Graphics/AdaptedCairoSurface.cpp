/*
 * Lets cairo draw on a borrowed device context: the destructor and Detach both flush while the
 * cairo context is still held, then release it, and Detach also forgets the DC it returns.
 */
#include "Velmo/Graphics/AdaptedCairoSurface.h"

#include "Velmo/Graphics/CairoSurfaces.h"

namespace Velmo::Graphics
{
CAdaptedCairoSurface::~CAdaptedCairoSurface()
{
    if (GetContext())
    {
        Flush();
        ReleaseContext();
    }
}

Win32::HDC CAdaptedCairoSurface::Detach()
{
    if (GetContext())
    {
        Flush();
        ReleaseContext();
    }
    Win32::HDC hdc = m_hdc;
    m_hdc = nullptr;
    return hdc;
}

IAdaptedDrawSurface* CreateDrawSurfaceForDC(Win32::HDC hdc)
{
    cairo_t* context = CreateCairoContextForDC(hdc);
    if (!context)
        return nullptr;
    auto* surface = new CAdaptedCairoSurface(context, hdc);
    // The surface took its own references, so only the creating one goes here.
    cairo_destroy(context);
    return surface;
}
} // namespace Velmo::Graphics
