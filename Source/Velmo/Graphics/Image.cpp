/*
 * Wraps a GDI bitmap in views that share one counted handle record. Share() makes a further view
 * on the same record, and each view releases its share when destroyed. Without a record the
 * getters answer null, zero or an empty size.
 */
#include "Velmo/Graphics/Image.h"

#include "Velmo/Graphics/SharedHandleRecord.h"

namespace Velmo::Graphics
{

CImage::~CImage()
{
    if (m_record)
        m_record->Release();
}

Win32::HBITMAP CImage::GetHBITMAP()
{
    return m_record ? static_cast<Win32::HBITMAP>(m_record->handle) : nullptr;
}

Win32::HBITMAP CImage::GetHBITMAP() const
{
    return m_record ? static_cast<Win32::HBITMAP>(m_record->handle) : nullptr;
}

Core::C2DSize CImage::GetSize() const
{
    Win32::BITMAP info{};
    if (!GetHBITMAP() || Win32::GetObjectW(GetHBITMAP(), sizeof(info), &info) == 0)
        return Core::C2DSize();
    return Core::C2DSize(info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight);
}

int CImage::GetBitsPerPixel() const
{
    Win32::BITMAP info{};
    if (!GetHBITMAP() || Win32::GetObjectW(GetHBITMAP(), sizeof(info), &info) == 0)
        return 0;
    return info.bmBitsPixel;
}

CSharedImage::CSharedImage(SharedHandleRecord* record) : CImage(record)
{
    // The base only stores the pointer, so the share its destructor releases is taken here.
    if (m_record)
        m_record->AddShare();
}

CSharedImage::CSharedImage(Win32::HBITMAP bitmap) : CImage(SharedHandleRecord::Create(bitmap)) {}

ISharedImage* CSharedImage::Share()
{
    // The cast selects the HBITMAP constructor, as a bare nullptr would fit both; the caller still
    // gets an object to own.
    if (!m_record)
        return new CSharedImage(static_cast<Win32::HBITMAP>(nullptr));
    return new CSharedImage(m_record);
}

ISharedImage* CSharedImage::Share() const
{
    return const_cast<CSharedImage*>(this)->Share();
}

int CSharedImage::GetShareCount()
{
    return m_record ? m_record->GetShareCount() : 0;
}

} // namespace Velmo::Graphics
