#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DSize.h"

namespace Velmo::Graphics
{

struct SharedHandleRecord;

// A read-only view of a GDI bitmap.
class IImage
{
public:
    virtual Win32::HBITMAP GetHBITMAP() = 0;
    virtual Win32::HBITMAP GetHBITMAP() const = 0;
    // Width and absolute height; (0, 0) when the handle gives none.
    virtual Core::C2DSize GetSize() const = 0;
    virtual int GetBitsPerPixel() const = 0;
    virtual ~IImage() = default;
};

// An image view that hands out further views of the same handle.
class ISharedImage : public virtual IImage
{
public:
    // A new view on the same handle (one more share); the caller owns it.
    virtual ISharedImage* Share() = 0;
    virtual ISharedImage* Share() const = 0;
    virtual int GetShareCount() = 0;
};

// A view holding one share of a handle record; the last share deletes the bitmap.
class CImage : public virtual IImage
{
public:
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;
    ~CImage() override;

    Win32::HBITMAP GetHBITMAP() override;
    Win32::HBITMAP GetHBITMAP() const override;
    Core::C2DSize GetSize() const override;
    int GetBitsPerPixel() const override;

protected:
    explicit CImage(SharedHandleRecord* record) : m_record(record) {}

    SharedHandleRecord* m_record;
};

class CSharedImage : public CImage, public virtual ISharedImage
{
public:
    // Takes one more share of an existing record.
    explicit CSharedImage(SharedHandleRecord* record);
    // A new record owning the bitmap.
    explicit CSharedImage(Win32::HBITMAP bitmap);

    ISharedImage* Share() override;
    ISharedImage* Share() const override;
    int GetShareCount() override;
};

} // namespace Velmo::Graphics
