/*
 * Implements bitmaps that share one GDI handle through a common record, or that make or give away
 * their handle. Share builds another bitmap on the same record, so no pixels are copied.
 * CDIBBitmap replaces its handle on a resize, and CBitmapAdapter changes the record to release it.
 */
#include "Velmo/Graphics/SharedBitmap.h"

#include "Velmo/Graphics/GDIHelpers.h"
#include "Velmo/Graphics/SharedHandleRecord.h"

namespace Velmo::Graphics
{
ISharedBitmap* CSharedBitmap::Share()
{
    return new CSharedBitmap(m_record);
}

ISharedBitmap* CSharedBitmap::Share() const
{
    return new CSharedBitmap(m_record);
}

int CSharedBitmap::GetShareCount() const
{
    return m_record->GetShareCount();
}

CDIBBitmap::CDIBBitmap(const Core::C2DSize& size, int bitsPerPixel) : m_bitsPerPixel(bitsPerPixel)
{
    SetHBITMAP(CreateDIBSectionBitmap(size, bitsPerPixel));
}

int CDIBBitmap::GetBitsPerPixel() const
{
    // The depth is remembered while a handle exists, so a bitmap set to an empty size and later
    // enlarged gets its former depth.
    if (GetHBITMAP())
        m_bitsPerPixel = CSharedBitmap::GetBitsPerPixel();
    return m_bitsPerPixel;
}

void CDIBBitmap::SetSize(const Core::C2DSize& size)
{
    if (size == GetSize() && GetHBITMAP())
        return;
    if (size.width > 0 && size.height > 0)
        SetHBITMAP(CreateDIBSectionBitmap(size, GetBitsPerPixel()));
    else
        SetHBITMAP(nullptr);
}

void CBitmapAdapter::SetHBITMAP(Win32::HBITMAP bitmap)
{
    CBitmap::SetHBITMAP(bitmap);
}

Win32::HBITMAP CBitmapAdapter::DetachHBITMAP()
{
    auto* bitmap = static_cast<Win32::HBITMAP>(m_record->handle);
    // Clearing the record is what gives the handle away: the record no longer refers to it.
    m_record->handle = nullptr;
    return bitmap;
}

void CBitmapAdapter::ReleaseOwnership()
{
    m_record->owned = false;
}
} // namespace Velmo::Graphics
