#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DSize.h"

namespace Velmo::Graphics
{
class IDrawSurface;
class IRGBPixelAccess;
class ISharedImage;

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
} // namespace Velmo::Graphics
