/*
 * Tells the OpenGL layer how large a GDI device context is and whose pixel format it uses, and
 * draws finished frames on it. A DC with a window is measured and identified by that window; one
 * without uses its selected bitmap for size and itself for identity.
 */
#include "Platform/OpenGL/GdiDeviceContexts.h"

#include <cstring>

#include "Platform/Win32/GdiInternal.h"
#include "Platform/Win32/Win32.h"

namespace Velmo::Win32
{

CGdiDeviceContexts& CGdiDeviceContexts::Get()
{
    static CGdiDeviceContexts instance;
    return instance;
}

bool CGdiDeviceContexts::GetSize(HDC dc, int& width, int& height)
{
    if (dc == nullptr)
        return false;
    if (HWND window = GetDCWindow(dc))
    {
        RECT client{};
        if (!GetClientRect(window, &client))
            return false;
        width = client.right - client.left;
        height = client.bottom - client.top;
        return true;
    }
    BITMAP bitmap{};
    HGDIOBJ selected = GetCurrentObject(dc, OBJ_BITMAP);
    if (selected == nullptr || GetObjectW(selected, int(sizeof(bitmap)), &bitmap) == 0)
        return false;
    width = bitmap.bmWidth;
    // The sign only marks the row order, so -480 becomes 480.
    height = bitmap.bmHeight < 0 ? -bitmap.bmHeight : bitmap.bmHeight;
    return true;
}

// Two DCs of one window give the same key, so a format set through one is found through the other.
const void* CGdiDeviceContexts::GetOwner(HDC dc)
{
    HWND window = dc != nullptr ? GetDCWindow(dc) : nullptr;
    return window != nullptr ? static_cast<const void*>(window) : static_cast<const void*>(dc);
}

bool CGdiDeviceContexts::Present(HDC dc, const uint32_t* pixels, int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down, as the frame comes
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP frame = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (frame == nullptr || bits == nullptr)
        return false;
    // Rows of 32-bit pixels need no padding, so one copy takes the whole frame: 3 x 2 pixels are
    // 24 bytes.
    std::memcpy(bits, pixels, size_t(width) * size_t(height) * sizeof(uint32_t));
    HDC memory = CreateCompatibleDC(dc);
    bool drawn = false;
    if (memory != nullptr)
    {
        HGDIOBJ previous = SelectObject(memory, frame);
        drawn = BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY) != FALSE;
        // The frame must be deselected before DeleteObject below can delete it.
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    DeleteObject(frame);
    return drawn;
}

} // namespace Velmo::Win32
