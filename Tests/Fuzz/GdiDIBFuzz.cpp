// Feeds arbitrary DIB headers, colour tables and pixels to the GDI layer (the
// form in which image files reach it), then blits (raster operations, overlapping
// copies, sourceless operations) and reads
// the result with coordinates taken from the input. A refused header makes no
// bitmap; an accepted one must survive every operation.

#include "Platform/Win32/Win32.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Velmo::Win32;

namespace
{
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads little-endian values from the input, zero once it runs out.
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    template <class T>
    T Take()
    {
        T value{};
        const size_t n = std::min(sizeof(T), size - std::min(at, size));
        std::memcpy(&value, data + at, n);
        at += sizeof(T);
        return value;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    // Room for the largest header the layer accepts (the V5 form, 124 bytes) and a full
    // colour table behind it: like the system call, the layer trusts the caller's buffer
    // to hold the table its header announces.
    std::vector<uint8_t> info(124 + 256 * sizeof(RGBQUAD), 0);
    const size_t headerBytes = std::min(size, info.size());
    std::memcpy(info.data(), data, headerBytes);
    in.at = headerBytes;
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    // Keep allocations small: the size cap itself is tested with the hostile-header table.
    const int64_t height = header->biHeight < 0 ? -int64_t(header->biHeight) : header->biHeight;
    if (int64_t(header->biWidth) * height > 4096)
        return 0;

    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits,
                                      nullptr, 0);
    if (!bitmap)
    {
        Check(bits == nullptr);
        return 0;
    }
    BITMAP bm{};
    Check(GetObjectW(bitmap, sizeof bm, &bm) == int(sizeof bm));
    Check(bits != nullptr && bm.bmBits == bits);
    const size_t bytes = size_t(bm.bmWidthBytes) * size_t(bm.bmHeight);
    const size_t copied = std::min(bytes, size - std::min(in.at, size));
    std::memcpy(bits, data + in.at, copied);
    in.at += copied;

    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSource = SelectObject(source, bitmap);
    Check(oldSource != nullptr);
    HBITMAP canvas = CreateCompatibleBitmap(source, 32, 32);
    HDC target = CreateCompatibleDC(nullptr);
    HGDIOBJ oldTarget = SelectObject(target, canvas);

    const DWORD rops[] = {SRCCOPY, SRCPAINT, SRCAND, SRCINVERT, NOTSRCCOPY, DSTINVERT, PATCOPY, BLACKNESS, WHITENESS};
    for (int step = 0; step < 8 && in.at < size; ++step)
    {
        const int x = in.Take<int8_t>(), y = in.Take<int8_t>();
        const int w = in.Take<int8_t>(), h = in.Take<int8_t>();
        const int sx = in.Take<int8_t>(), sy = in.Take<int8_t>();
        const int sw = in.Take<int8_t>(), sh = in.Take<int8_t>();
        const uint8_t op = in.Take<uint8_t>();
        SetViewportOrgEx(source, in.Take<int8_t>(), in.Take<int8_t>(), nullptr);
        HRGN clip = CreateRectRgn(in.Take<int8_t>(), in.Take<int8_t>(), in.Take<int8_t>(), in.Take<int8_t>());
        SelectClipRgn(target, (op & 0x40) ? clip : nullptr);
        switch (op % 4)
        {
        case 0:
            BitBlt(target, x, y, w, h, source, sx, sy, rops[op / 4 % 9]);
            break;
        case 1:
            // A source origin far off the source's viewport.
            BitBlt(target, x, y, w, h, source, sx * sw, sy * sh, SRCCOPY);
            break;
        case 2:
            // Operations without a source: a null one is never read.
            BitBlt(target, x, y, w, h, nullptr, sx, sy, (op & 1) ? PATCOPY : BLACKNESS);
            break;
        default:
            BitBlt(source, x, y, w, h, source, sx, sy, SRCCOPY); // overlapping copy within the bitmap
            SetPixel(source, sx, sy, RGB(op, op, op));
            break;
        }
        GetPixel(target, x, y);
        GetPixel(source, sx, sy);
        DeleteObject(clip);
    }

    SelectObject(target, oldTarget);
    SelectObject(source, oldSource);
    DeleteDC(target);
    DeleteDC(source);
    Check(DeleteObject(canvas));
    Check(DeleteObject(bitmap));
    return 0;
}
