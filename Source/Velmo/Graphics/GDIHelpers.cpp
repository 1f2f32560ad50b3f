/*
 * Wraps the GDI calls that create a DIB section and that query bitmaps, device contexts and
 * regions. The bitmap queries share one pattern: GetObjectW fills a BITMAP, and a null handle or a
 * failed call gives zero, null or an empty size.
 */
#include "Velmo/Graphics/GDIHelpers.h"

#include "Platform/Win32/WindowPainting.h"

#include <cstdlib>
#include <vector>

namespace Velmo::Graphics
{
using namespace Win32;

HBITMAP CreateDIBSectionBitmap(const Core::C2DSize& size, int bitsPerPixel)
{
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    // BITMAPINFO declares room for one colour only, so the buffer adds space for 256. The zero
    // fill also supplies black as entry 0 of the 1-bit palette.
    std::vector<unsigned char> buffer(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(buffer.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = size.width;
    // A negative height makes the rows run top-down: for height 50, -50 is stored and row 0 comes
    // first in memory.
    info->bmiHeader.biHeight = -size.height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
    info->bmiHeader.biCompression = BI_RGB;
    auto* colors = reinterpret_cast<RGBQUAD*>(buffer.data() + sizeof(BITMAPINFOHEADER));
    if (bitsPerPixel == 1)
    {
        colors[1] = RGBQUAD{255, 255, 255, 0};
        info->bmiHeader.biClrUsed = 2;
    }
    else if (bitsPerPixel == 8)
    {
        for (int i = 0; i < 256; ++i)
            colors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        info->bmiHeader.biClrUsed = 256;
    }
    // The pixel address is dropped here; GetBitmapBits reads it again from the handle.
    void* bits = nullptr;
    return CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

HBITMAP GetSelectedDIBSection(HDC hdc)
{
    auto* bitmap = static_cast<HBITMAP>(GetCurrentObject(hdc, OBJ_BITMAP));
    // GDI reports a pixel address only for DIB sections, so a null one marks a device-dependent
    // bitmap.
    return bitmap && GetBitmapBits(bitmap) ? bitmap : nullptr;
}

int GetBitmapBitsPerPixel(HBITMAP bitmap)
{
    BITMAP info{};
    return bitmap && GetObjectW(bitmap, sizeof info, &info) ? info.bmBitsPixel : 0;
}

void* GetBitmapBits(HBITMAP bitmap)
{
    BITMAP info{};
    return bitmap && GetObjectW(bitmap, sizeof info, &info) ? info.bmBits : nullptr;
}

Core::C2DSize GetBitmapSize(HBITMAP bitmap)
{
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info))
        return Core::C2DSize();
    return Core::C2DSize(info.bmWidth, std::abs(info.bmHeight));
}

bool IsRegionEmpty(HRGN region)
{
    RECT box{};
    return GetRgnBox(region, &box) == ERROR || box.right == box.left || box.bottom == box.top;
}

} // namespace Velmo::Graphics
