#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DSize.h"
#include "Velmo/Graphics/BitmapInterface.h"

#include <cairo.h>

namespace Velmo::Graphics
{
struct SharedHandleRecord;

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

protected:
    SharedHandleRecord* m_record;
};

// Sets a bitmap's pixel memory to zero by its depth (8/24: padded rows,
// 16: even widths, 32: packed; other depths are left alone).
void ClearBitmapBits(IBitmap& bitmap);
// The pixel accessor of a bitmap's memory by depth (8, 16, 24, 32), or null.
IRGBPixelAccess* CreateDIBPixelAccess(const IBitmap& bitmap);
} // namespace Velmo::Graphics
