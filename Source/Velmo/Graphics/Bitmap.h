#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DSize.h"

#include <cairo.h>

namespace Velmo::Graphics
{
class IDrawSurface;
class IRGBPixelAccess;
class ISharedImage;
struct SharedHandleRecord;

// A raster picture: most are GDI bitmaps (usually top-down DIB sections whose
// pixels are addressed directly), one kind wraps a cairo image surface.
// Objects returned by the Create operations belong to the caller. Used on one
// thread at a time.
class IBitmap
{
public:
    // The GDI handle, null when the bitmap has none.
    virtual Win32::HBITMAP GetHBITMAP() const = 0;
    // Width and height in pixels.
    virtual Core::C2DSize GetSize() const = 0;
    // Colour depth; 0 when unknown.
    virtual int GetBitsPerPixel() const = 0;
    // First byte of the pixel memory; null when the pixels are not directly addressable.
    virtual const void* GetBits() const = 0;
    virtual void* GetBits() = 0;
    // A new drawing surface painting into the pixels; null on failure.
    virtual IDrawSurface* CreateDrawSurface() const = 0;
    virtual IDrawSurface* CreateDrawSurface() = 0;
    // Sets the pixel memory to zero.
    virtual void Clear() = 0;
    // A new image sharing this bitmap's handle; null when the bitmap cannot make one.
    virtual ISharedImage* CreateImage() = 0;
    // A new pixel accessor chosen by depth; null when the pixels cannot be reached.
    virtual IRGBPixelAccess* CreatePixelAccess() const = 0;
    virtual IRGBPixelAccess* CreatePixelAccess() = 0;
    virtual ~IBitmap() = default;
};

// A GDI bitmap held through a shared handle record; destroying it releases
// its share, so an owned handle goes with the last share.
class CBitmap : public virtual IBitmap
{
public:
    // A new record owning the handle (null allowed).
    explicit CBitmap(Win32::HBITMAP bitmap = nullptr);
    // Takes a share of an existing record.
    explicit CBitmap(SharedHandleRecord* record);
    ~CBitmap() override;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    Win32::HBITMAP GetHBITMAP() const override;
    Core::C2DSize GetSize() const override;
    int GetBitsPerPixel() const override;
    const void* GetBits() const override;
    void* GetBits() override;
    IDrawSurface* CreateDrawSurface() const override;
    IDrawSurface* CreateDrawSurface() override;
    void Clear() override;
    // A CSharedImage on the same record (made by the image files code).
    ISharedImage* CreateImage() override;
    IRGBPixelAccess* CreatePixelAccess() const override;
    IRGBPixelAccess* CreatePixelAccess() override;

    // Replaces the record by a new one owning `bitmap`; other shares keep the old handle.
    virtual void SetHBITMAP(Win32::HBITMAP bitmap);

    SharedHandleRecord* GetRecord() const { return m_record; }

protected:
    SharedHandleRecord* m_record;
};

// Sets a bitmap's pixel memory to zero by its depth (8/24: padded rows,
// 16: even widths, 32: packed; other depths are left alone).
void ClearBitmapBits(IBitmap& bitmap);
// The pixel accessor of a bitmap's memory by depth (8, 16, 24, 32), or null.
IRGBPixelAccess* CreateDIBPixelAccess(const IBitmap& bitmap);
// A drawing surface over a cairo surface (context status checked), or null; the surface reference stays the caller's.
IDrawSurface* CreateDrawSurfaceOnCairoSurface(cairo_surface_t* surface);
} // namespace Velmo::Graphics
