// Feeds arbitrary bytes to the BMP reader of the window layer as the contents of
// a picture file, both as a DIB section and as a device-dependent bitmap, then
// reads every pixel back and widens the result as the image loader does. A
// refused file makes no bitmap; an accepted one must match its header.

#include "Platform/Win32/Win32.h"
#include "Velmo/Graphics/ImageFiles.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

using namespace Velmo::Win32;

namespace
{
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

int32_t Field(const uint8_t* data, size_t size, size_t at)
{
    int32_t value = 0;
    if (size >= at + 4)
        std::memcpy(&value, data + at, 4);
    return value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Keep allocations small: the size cap itself is tested with the damaged-header table.
    const int64_t width = Field(data, size, 18);
    const int64_t height = Field(data, size, 22);
    if (width * (height < 0 ? -height : height) > 4096)
        return 0;

    for (const bool section : {true, false})
    {
        SetLastError(0);
        HBITMAP bitmap = CreateBitmapFromBMP(data, size, section);
        if (!bitmap)
        {
            const DWORD error = GetLastError();
            Check(error == ERROR_INVALID_DATA || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER);
            continue;
        }
        BITMAP bm{};
        Check(GetObjectW(bitmap, sizeof bm, &bm) == int(sizeof bm));
        Check(bm.bmWidth == width && bm.bmHeight == (height < 0 ? -height : height));
        Check(section == (bm.bmBits != nullptr));
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        for (int y = 0; y < bm.bmHeight; ++y)
            for (int x = 0; x < bm.bmWidth; ++x)
                GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteDC(dc);
        bitmap = Velmo::Graphics::ConvertTo32BitDIB(bitmap);
        Check(bitmap != nullptr);
        Check(DeleteObject(bitmap));
    }
    return 0;
}
