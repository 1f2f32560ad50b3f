/*
 * Holds a GDI bitmap in a shared handle record and hands out cairo drawing surfaces that paint
 * into it. COffscreen starts with a record around a null handle, and SetHBITMAP replaces the whole
 * record; CDDBOffscreen uses that to install a device-compatible bitmap.
 */
#include "Velmo/Graphics/Offscreen.h"

#include "Platform/Win32/WindowPainting.h"

#include "Velmo/Graphics/Bitmap.h"
#include "Velmo/Graphics/CairoDrawSurface.h"
#include "Velmo/Graphics/CairoSurfaces.h"
#include "Velmo/Graphics/GDIHelpers.h"
#include "Velmo/Graphics/SharedHandleRecord.h"

namespace Velmo::Graphics
{
COffscreen::COffscreen() : m_record(SharedHandleRecord::Create(nullptr)) {}

COffscreen::~COffscreen()
{
    m_record->Release();
}

Win32::HBITMAP COffscreen::GetHBITMAP() const
{
    return static_cast<Win32::HBITMAP>(m_record->handle);
}

Win32::HBITMAP COffscreen::GetHBITMAP()
{
    return static_cast<Win32::HBITMAP>(m_record->handle);
}

Core::C2DSize COffscreen::GetSize() const
{
    return GetBitmapSize(GetHBITMAP());
}

IDrawSurface* COffscreen::CreateDrawSurface(const IDrawSurface* compatible) const
{
    return const_cast<COffscreen*>(this)->CreateDrawSurface(compatible);
}

IDrawSurface* COffscreen::CreateDrawSurface(const IDrawSurface* compatible)
{
    cairo_surface_t* surface = CreateCairoSurfaceForHBITMAP(GetHBITMAP());
    if (!surface)
        return nullptr;
    cairo_t* context = cairo_create(surface);
    // The context keeps its own reference to the cairo surface, so the local one can go at once.
    // The context's local reference is dropped below in the same way, once the drawing surface has
    // been built on it.
    cairo_surface_destroy(surface);
    IDrawSurface* result = context ? new CairoDrawSurface(context) : nullptr;
    if (context)
        cairo_destroy(context);
    return result;
}

void COffscreen::SetHBITMAP(Win32::HBITMAP bitmap)
{
    SharedHandleRecord* old = m_record;
    m_record = SharedHandleRecord::Create(bitmap);
    old->Release();
}

// Without a compatible surface the bitmap takes the screen's format.
CDDBOffscreen::CDDBOffscreen(const Core::C2DSize& size, const IDrawSurface* compatible)
{
    // An empty size keeps the null record made by the base constructor.
    if (size.width == 0 || size.height == 0)
        return;
    Win32::HDC reference = compatible ? static_cast<Win32::HDC>(const_cast<void*>(
                                            compatible->GetInterface(DeviceContextInterfaceId)))
                                      : nullptr;
    // Set only when the DC is borrowed here, so that a DC belonging to the compatible surface is
    // never released.
    Win32::HDC screen = nullptr;
    if (!reference)
        reference = screen = Win32::GetDC(nullptr);
    SetHBITMAP(Win32::CreateCompatibleBitmap(reference, size.width, size.height));
    if (screen)
        Win32::ReleaseDC(nullptr, screen);
}
} // namespace Velmo::Graphics
