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
    std::vector<unsigned char> buffer(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(buffer.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = size.width;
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
    void* bits = nullptr;
    return CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

void ReleaseOrDeleteDC(HDC hdc)
{
    if (!hdc)
        return;
    if (HWND window = WindowFromDC(hdc))
        ReleaseDC(window, hdc);
    else
        DeleteDC(hdc);
}

void BlitBitmap(HDC target, HBITMAP source, const Core::C2DPoint& sourcePoint, const Core::C2DPoint& targetPoint,
                const Core::C2DSize& size)
{
    HDC memory = CreateCompatibleDC(target);
    if (!memory)
        return;
    HGDIOBJ old = SelectObject(memory, source);
    BitBlt(target, targetPoint.x, targetPoint.y, size.width, size.height, memory, sourcePoint.x, sourcePoint.y,
           SRCCOPY);
    if (old)
        SelectObject(memory, old);
    DeleteDC(memory);
}

HBITMAP GetSelectedDIBSection(HDC hdc)
{
    auto* bitmap = static_cast<HBITMAP>(GetCurrentObject(hdc, OBJ_BITMAP));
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

Core::C2DPoint GetViewportOrigin(HDC hdc)
{
    POINT origin{0, 0};
    GetViewportOrgEx(hdc, &origin);
    return Core::C2DPoint(origin.x, origin.y);
}

bool IsRegionEmpty(HRGN region)
{
    RECT box{};
    return GetRgnBox(region, &box) == ERROR || box.right == box.left || box.bottom == box.top;
}

void DeleteGDIObject(HGDIOBJ object)
{
    if (object)
        DeleteObject(object);
}

void SaveDCState(HDC hdc)
{
    SaveDC(hdc);
}

void RestoreSavedDC(HDC hdc)
{
    RestoreDC(hdc, -1);
}
} // namespace Velmo::Graphics
