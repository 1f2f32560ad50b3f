/*
 * Gives a GDI bitmap held in a shared handle record its size, memory, drawing surfaces and pixel
 * accessors. Answers come from the record's current handle, so a replaced handle takes effect at
 * once for this object. Clearing and pixel access reach the memory through GetBits and so rely on
 * the GDI flush it makes first. Drawing goes through a cairo surface that the returned drawing
 * surface keeps alive.
 */
#include "Velmo/Graphics/Bitmap.h"

#include "Platform/Win32/GdiCairo.h"

#include "Velmo/Graphics/CairoDrawSurface.h"
#include "Velmo/Graphics/CairoSurfaces.h"
#include "Velmo/Graphics/DIBPixelAccess.h"
#include "Velmo/Graphics/GDIHelpers.h"
#include "Velmo/Graphics/Image.h"
#include "Velmo/Graphics/PixelAccess.h"
#include "Velmo/Graphics/SharedHandleRecord.h"

#include <cstring>

namespace Velmo::Graphics
{
void ClearBitmapBits(IBitmap& bitmap)
{
    void* bits = bitmap.GetBits();
    if (!bits)
        return;
    const Core::C2DSize size = bitmap.GetSize();
    const size_t w = size.width > 0 ? size.width : 0, h = size.height > 0 ? size.height : 0;
    const int depth = bitmap.GetBitsPerPixel();
    size_t bytes = 0;
    // Rows of 8 and 24 bits are rounded up to four bytes: 5 pixels of 24 bits are 120 bits, (120 +
    // 31) / 32 = 4 words, 16 bytes. At 16 bits an odd width counts one pixel more, so 5 pixels
    // take 12 bytes.
    if (depth == 8 || depth == 24)
        bytes = h * ((w * depth + 31) / 32 * 4);
    else if (depth == 16)
        bytes = h * (w + (w & 1)) * 2;
    else if (depth == 32)
        bytes = h * w * 4;
    std::memset(bits, 0, bytes);
}

IRGBPixelAccess* CreateDIBPixelAccess(const IBitmap& bitmap)
{
    void* bits = const_cast<void*>(bitmap.GetBits());
    if (!bits)
        return nullptr;
    const Core::C2DSize size = bitmap.GetSize();
    switch (bitmap.GetBitsPerPixel())
    {
    case 8:
        return new TDIBPixelAccess<CDIB8MonoIterator>(bits, size.width, size.height);
    case 16:
        return new TDIBPixelAccess<CDIB16BGRIterator>(bits, size.width, size.height);
    case 24:
        return new TDIBPixelAccess<CDIB24BGRIterator>(bits, size.width, size.height);
    case 32:
        return new TDIBPixelAccess<CDIB32BGRIterator>(bits, size.width, size.height);
    default:
        return nullptr;
    }
}

CBitmap::CBitmap(Win32::HBITMAP bitmap) : m_record(SharedHandleRecord::Create(bitmap)) {}

// A null record is replaced by a new one with a null handle, so m_record is never null and the
// other methods need no check. Only an existing record gains a share; a new one already counts
// this object.
CBitmap::CBitmap(SharedHandleRecord* record) : m_record(record ? record : SharedHandleRecord::Create(nullptr))
{
    if (record)
        record->AddShare();
}

CBitmap::~CBitmap()
{
    m_record->Release();
}

Win32::HBITMAP CBitmap::GetHBITMAP() const
{
    return static_cast<Win32::HBITMAP>(m_record->handle);
}

Core::C2DSize CBitmap::GetSize() const
{
    return GetBitmapSize(GetHBITMAP());
}

int CBitmap::GetBitsPerPixel() const
{
    return GetBitmapBitsPerPixel(GetHBITMAP());
}

// Drawing that cairo still keeps apart from the memory of a bitmap of another
// depth than 1 or 32 is written into it first.
const void* CBitmap::GetBits() const
{
    Win32::GdiFlushBitmap(GetHBITMAP());
    return GetBitmapBits(GetHBITMAP());
}

void* CBitmap::GetBits()
{
    Win32::GdiFlushBitmap(GetHBITMAP());
    return GetBitmapBits(GetHBITMAP());
}

IDrawSurface* CBitmap::CreateDrawSurface() const
{
    return const_cast<CBitmap*>(this)->CreateDrawSurface();
}

IDrawSurface* CBitmap::CreateDrawSurface()
{
    cairo_surface_t* surface = CreateCairoSurfaceForBitmapDrawing(*this);
    IDrawSurface* result = CreateDrawSurfaceOnCairoSurface(surface);
    // The cairo context inside the result holds its own reference to the surface.
    if (surface)
        cairo_surface_destroy(surface);
    return result;
}

void CBitmap::Clear()
{
    ClearBitmapBits(*this);
}

ISharedImage* CBitmap::CreateImage()
{
    return new CSharedImage(m_record);
}

IRGBPixelAccess* CBitmap::CreatePixelAccess() const
{
    return const_cast<CBitmap*>(this)->CreatePixelAccess();
}

IRGBPixelAccess* CBitmap::CreatePixelAccess()
{
    if (!GetBits())
        return nullptr;
    // Depths without a direct accessor, such as 1, fall through to CSysBitmapPixelAccess.
    if (IRGBPixelAccess* access = CreateDIBPixelAccess(*this))
        return access;
    return new CSysBitmapPixelAccess(*this);
}

void CBitmap::SetHBITMAP(Win32::HBITMAP bitmap)
{
    SharedHandleRecord* old = m_record;
    // The new record is in place before the old share is released, which may destroy the old
    // handle.
    m_record = SharedHandleRecord::Create(bitmap);
    old->Release();
}
} // namespace Velmo::Graphics
