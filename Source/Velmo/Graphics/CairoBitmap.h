#pragma once

#include "Velmo/Graphics/BitmapInterface.h"

#include <cairo.h>

namespace Velmo::Graphics
{
// A bitmap over a cairo image surface (one reference held); no GDI handle.
class CCairoBitmap : public virtual IBitmap
{
public:
    explicit CCairoBitmap(cairo_surface_t* surface);
    ~CCairoBitmap() override;
    CCairoBitmap(const CCairoBitmap&) = delete;
    CCairoBitmap& operator=(const CCairoBitmap&) = delete;

    Win32::HBITMAP GetHBITMAP() const override { return nullptr; }
    Core::C2DSize GetSize() const override;
    int GetBitsPerPixel() const override;
    const void* GetBits() const override;
    void* GetBits() override;
    IDrawSurface* CreateDrawSurface() const override;
    IDrawSurface* CreateDrawSurface() override;
    void Clear() override;
    ISharedImage* CreateImage() override { return nullptr; }
    IRGBPixelAccess* CreatePixelAccess() const override;
    IRGBPixelAccess* CreatePixelAccess() override;

private:
    cairo_surface_t* m_surface;
};

// The target of a context as a new bitmap the caller owns, or null.
IBitmap* GetContextTargetBitmap(cairo_t* context);
} // namespace Velmo::Graphics
