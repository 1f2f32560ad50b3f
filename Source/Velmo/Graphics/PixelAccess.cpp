/*
 * Reads and writes single pixels through GDI calls on a device context. CSysBitmapPixelAccess
 * supplies that context by selecting a bitmap into a memory DC of its own for as long as it lives.
 */
#include "Velmo/Graphics/PixelAccess.h"

#include "Velmo/Graphics/BitmapInterface.h"

namespace Velmo::Graphics
{
Core::CColor CPixelAccess::GetPixel(const Core::C2DPoint& position) const
{
    const Win32::COLORREF color = Win32::GetPixel(m_hdc, position.x, position.y);
    // GDI returns this value for a position outside the clipping region, for example; the caller
    // then gets a default colour.
    if (color == Win32::CLR_INVALID)
        return Core::CColor();
    return Core::CColor(Win32::GetRValue(color), Win32::GetGValue(color), Win32::GetBValue(color));
}

void CPixelAccess::SetPixel(const Core::C2DPoint& position, const Core::CColor& color)
{
    Win32::SetPixel(m_hdc, position.x, position.y, Win32::RGB(color.red, color.green, color.blue));
}

CSysBitmapPixelAccess::CSysBitmapPixelAccess(const IBitmap& bitmap)
{
    if (Win32::HBITMAP handle = bitmap.GetHBITMAP())
    {
        m_hdc = Win32::CreateCompatibleDC(nullptr);
        m_previous = Win32::SelectObject(m_hdc, handle);
        if (!m_previous)
        {
            // Another DC holds the bitmap: no access rather than the DC's stock pixels.
            Win32::DeleteDC(m_hdc);
            m_hdc = nullptr;
        }
    }
}

CSysBitmapPixelAccess::~CSysBitmapPixelAccess()
{
    if (!m_hdc)
        return;
    // The bitmap is deselected before its DC goes, which leaves it free for another DC.
    if (m_previous)
        Win32::SelectObject(m_hdc, m_previous);
    Win32::DeleteDC(m_hdc);
}
} // namespace Velmo::Graphics
