// Test access to the pixels of the GDI layer.
#include "Platform/Win32/GdiTesting.h"
#include "Platform/Win32/GdiInternal.h"

#include <cstring>

namespace Velmo::Win32::Testing
{
using namespace Detail;

// Copies pixels out of DCs and bitmaps into plain vectors, and writes such vectors as PNG files.
// The two PNG helpers first read and then pass the result on with its size; WritePixelsPNG refuses
// a vector that does not match the size, which is how a failed read ends as false. Nothing here
// changes a drawing on purpose, though reading a selected bitmap first flushes the shadow of its
// DC.
std::vector<uint32_t> ReadDCPixels(HDC hdc, const RECT& rect)
{
    GdiDC* dc = FindDC(hdc);
    if (!dc || IsRectEmpty(&rect))
        return {};
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    std::vector<uint32_t> result(size_t(width) * height, 0);
    DCPixels pixels(*dc, false);
    // Without usable pixels the caller still gets a full-size result of zeros; the empty vector is
    // kept for an unknown DC or empty rectangle.
    if (!pixels.IsValid())
        return result;
    for (int y = rect.top; y < rect.bottom; ++y)
    {
        // Adding the offset turns device coordinates into view coordinates: with an offset of 20,
        // device row 5 is view row 25. Rows and columns outside the view are skipped and stay 0.
        const int vy = y + pixels.offset.y;
        if (vy < 0 || vy >= pixels.view.height)
            continue;
        for (int x = rect.left; x < rect.right; ++x)
        {
            const int vx = x + pixels.offset.x;
            if (vx >= 0 && vx < pixels.view.width)
                result[size_t(y - rect.top) * width + (x - rect.left)] = pixels.view.Row(vy)[vx];
        }
    }
    return result;
}

std::vector<uint32_t> ReadBitmapPixels(HBITMAP handle, int* width, int* height)
{
    GdiBitmap* bitmap = FindBitmap(handle);
    // Leaves `width` and `height` untouched, so callers should set them beforehand, as
    // WriteBitmapPNG does.
    if (!bitmap)
        return {};
    // The flush must come before LoadPixels, which reads the bitmap's own rows.
    if (bitmap->selectedIn)
        if (GdiDC* dc = FindDC(bitmap->selectedIn))
            FlushShadow(*dc);
    std::vector<uint32_t> result(size_t(bitmap->width) * bitmap->height);
    LoadPixels(*bitmap, result.data());
    if (width)
        *width = bitmap->width;
    if (height)
        *height = bitmap->height;
    return result;
}

bool WritePixelsPNG(const std::vector<uint32_t>& pixels, int width, int height, const char* path)
{
    if (!path || width <= 0 || height <= 0 || pixels.size() != size_t(width) * height)
        return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return false;
    }
    // Cairo requires a flush before its pixels are accessed directly and a dirty mark afterwards.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Rows are copied singly because cairo chooses the stride of its surface.
    for (int y = 0; y < height; ++y)
        std::memcpy(data + size_t(y) * stride, pixels.data() + size_t(y) * width, size_t(width) * 4);
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

bool WriteBitmapPNG(HBITMAP bitmap, const char* path)
{
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = ReadBitmapPixels(bitmap, &width, &height);
    return WritePixelsPNG(pixels, width, height, path);
}

bool WriteDCPNG(HDC hdc, const RECT& rect, const char* path)
{
    return WritePixelsPNG(ReadDCPixels(hdc, rect), rect.right - rect.left, rect.bottom - rect.top, path);
}
} // namespace Velmo::Win32::Testing
