#include "Velmo/Graphics/AdaptedCairoSurface.h"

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
} // namespace Velmo::Graphics
