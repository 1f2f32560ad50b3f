/*
 * Presents a cairo image surface as a bitmap and finds the bitmap behind a cairo context. Calls
 * that need pixels first check that the surface really is an image and otherwise answer with an
 * empty size, depth 0 or null. For a context, a DIB section selected in its DC is preferred, and
 * the cairo surface itself is wrapped only without one. A static initialiser at the end registers
 * that lookup with the drawing surfaces, which call it when asked for their target bitmap.
 */
#include "Velmo/Graphics/CairoBitmap.h"

#include "Velmo/Graphics/Bitmap.h"
#include "Velmo/Graphics/CairoDrawSurface.h"
#include "Velmo/Graphics/CairoSurfaces.h"
#include "Velmo/Graphics/DIBPixelAccess.h"
#include "Velmo/Graphics/GDIHelpers.h"
#include "Velmo/Graphics/SharedBitmap.h"

#include <cstring>

namespace Velmo::Graphics
{
namespace
{
// cairo's image functions give meaningful answers for this surface type only, so callers test it
// first.
bool IsImage(cairo_surface_t* surface)
{
    return surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE;
}
} // namespace

// Takes a reference of its own, so the caller may drop its own afterwards.
CCairoBitmap::CCairoBitmap(cairo_surface_t* surface) : m_surface(surface ? cairo_surface_reference(surface) : nullptr) {}

CCairoBitmap::~CCairoBitmap()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

Core::C2DSize CCairoBitmap::GetSize() const
{
    if (!IsImage(m_surface))
        return Core::C2DSize();
    return Core::C2DSize(cairo_image_surface_get_width(m_surface), cairo_image_surface_get_height(m_surface));
}

int CCairoBitmap::GetBitsPerPixel() const
{
    if (!IsImage(m_surface))
        return 0;
    // This is colour depth, not storage: an RGB24 pixel reports 24 but occupies 32 bits, so row
    // sizes must come from the stride and never from this number.
    switch (cairo_image_surface_get_format(m_surface))
    {
    case CAIRO_FORMAT_ARGB32:
        return 32;
    case CAIRO_FORMAT_RGB24:
    case CAIRO_FORMAT_RGB30:
        return 24;
    case CAIRO_FORMAT_A8:
        return 8;
    case CAIRO_FORMAT_A1:
        return 1;
    case CAIRO_FORMAT_RGB16_565:
        return 16;
    default:
        return 0;
    }
}

const void* CCairoBitmap::GetBits() const
{
    return IsImage(m_surface) ? cairo_image_surface_get_data(m_surface) : nullptr;
}

void* CCairoBitmap::GetBits()
{
    return IsImage(m_surface) ? cairo_image_surface_get_data(m_surface) : nullptr;
}

IDrawSurface* CCairoBitmap::CreateDrawSurface() const
{
    return CreateDrawSurfaceOnCairoSurface(m_surface);
}

IDrawSurface* CCairoBitmap::CreateDrawSurface()
{
    return CreateDrawSurfaceOnCairoSurface(m_surface);
}

// cairo rows are padded to its own stride (an RGB24 pixel takes four bytes),
// so the whole of stride x height is cleared.
void CCairoBitmap::Clear()
{
    void* bits = GetBits();
    if (!bits || GetBitsPerPixel() == 0)
        return;
    // cairo must finish pending drawing before its memory is written directly, and be told
    // afterwards that the memory changed, so the flush and mark_dirty calls have to enclose the
    // memset.
    cairo_surface_flush(m_surface);
    std::memset(bits, 0, size_t(cairo_image_surface_get_stride(m_surface)) * cairo_image_surface_get_height(m_surface));
    cairo_surface_mark_dirty(m_surface);
}

IRGBPixelAccess* CCairoBitmap::CreatePixelAccess() const
{
    return const_cast<CCairoBitmap*>(this)->CreatePixelAccess();
}

// By cairo's layout: ARGB32 and RGB24 are 32-bit pixels, A8 a byte per pixel
// read as grey; other formats have no accessor.
IRGBPixelAccess* CCairoBitmap::CreatePixelAccess()
{
    void* bits = GetBits();
    if (!bits)
        return nullptr;
    const Core::C2DSize size = GetSize();
    // The stride is passed on because cairo chooses its own row length; an A8 row may be longer
    // than its width.
    const int stride = cairo_image_surface_get_stride(m_surface);
    switch (cairo_image_surface_get_format(m_surface))
    {
    case CAIRO_FORMAT_ARGB32:
    case CAIRO_FORMAT_RGB24:
        return new TDIBPixelAccess<CDIB32BGRIterator>(bits, size.width, size.height, stride);
    case CAIRO_FORMAT_A8:
        return new TDIBPixelAccess<CDIB8MonoIterator>(bits, size.width, size.height, stride);
    default:
        return nullptr;
    }
}

IBitmap* GetContextTargetBitmap(cairo_t* context)
{
    if (!context)
        return nullptr;
    cairo_surface_t* target = cairo_get_target(context);
    if (!target)
        return nullptr;
    // Other kinds of target, such as PDF or SVG, have no bitmap to offer.
    switch (cairo_surface_get_type(target))
    {
    case CAIRO_SURFACE_TYPE_IMAGE:
    case CAIRO_SURFACE_TYPE_QUARTZ:
    case CAIRO_SURFACE_TYPE_WIN32:
    case CAIRO_SURFACE_TYPE_WIN32_PRINTING:
    case CAIRO_SURFACE_TYPE_QUARTZ_IMAGE:
        break;
    default:
        return nullptr;
    }
    if (Win32::HBITMAP dib = GetSelectedDIBSection(GetContextDC(context)))
    {
        // The adapter gives up ownership at once, so deleting it leaves the DIB selected in the DC
        // intact.
        auto* adapter = new CBitmapAdapter(dib);
        adapter->ReleaseOwnership(); // the DIB stays the DC's
        return adapter;
    }
    // cairo_get_target only lends the surface; the wrapper adds its own reference. A target that
    // is not an image still yields an object, but one with size 0 and no bits.
    return new CCairoBitmap(target);
}
namespace
{
// Drawing surfaces answer their target bitmap through this unit.
[[maybe_unused]] const bool contextTargetBitmapMakerInstalled =
    (SetContextTargetBitmapMaker(&GetContextTargetBitmap), true);
} // namespace
} // namespace Velmo::Graphics
