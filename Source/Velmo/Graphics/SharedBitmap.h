#pragma once

#include "Velmo/Graphics/Bitmap.h"

namespace Velmo::Graphics
{
// A bitmap whose GDI handle is shared, without copying pixels, with the
// bitmaps made by Share; the handle lives as long as any share. Shares may be
// taken and released on any thread.
class ISharedBitmap : public virtual IBitmap
{
public:
    // A new bitmap sharing this one's handle (one more share); the caller owns it.
    virtual ISharedBitmap* Share() = 0;
    virtual ISharedBitmap* Share() const = 0;
    virtual int GetShareCount() const = 0;
};

class CSharedBitmap : public CBitmap, public virtual ISharedBitmap
{
public:
    explicit CSharedBitmap(Win32::HBITMAP bitmap = nullptr) : CBitmap(bitmap) {}
    // Takes a share of an existing record.
    explicit CSharedBitmap(SharedHandleRecord* record) : CBitmap(record) {}

    ISharedBitmap* Share() override;
    ISharedBitmap* Share() const override;
    int GetShareCount() const override;
};

// A top-down DIB section of a size and depth, made by the bitmap itself.
class CDIBBitmap : public CSharedBitmap
{
public:
    // A size not above 0 in either dimension gives no handle; the depth is still reported.
    CDIBBitmap(const Core::C2DSize& size, int bitsPerPixel);

    int GetBitsPerPixel() const override;
    // A new DIB section of that size at the current depth when the size differs
    // and both dimensions are above 0; otherwise no handle.
    void SetSize(const Core::C2DSize& size);

private:
    mutable int m_bitsPerPixel;
};

// Holds a bitmap handle that is built and then handed on.
class CBitmapAdapter : public CBitmap
{
public:
    explicit CBitmapAdapter(Win32::HBITMAP bitmap) : CBitmap(bitmap) {}

    void SetHBITMAP(Win32::HBITMAP bitmap) override;
    // Gives the handle away: nothing deletes it afterwards.
    virtual Win32::HBITMAP DetachHBITMAP();
    // The record no longer deletes its handle.
    void ReleaseOwnership();
};
} // namespace Velmo::Graphics
