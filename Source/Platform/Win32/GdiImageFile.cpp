// Picture files: LoadImageW for Windows BMP files, read into DIB sections.
// Every size and offset of the file is checked against its length before use.
#include "Platform/Win32/GdiInternal.h"
#include "Platform/Win32/WindowSystemState.h"
#include "Velmo/System/RegularFile.h"

#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Velmo::Win32
{
using Detail::Fail;

namespace
{
// Turns an uncompressed BMP file into a GDI bitmap that the caller owns. LoadImageW checks its
// arguments, reads the whole file into memory and passes the bytes to CreateBitmapFromBMP. That
// function validates header, masks, colour table and pixel range in file order, each check relying
// on the ones before it, and only then creates a DIB section. Pixels are copied in one block when
// their layout already fits, otherwise rebuilt one by one through Channel. Without
// LR_CREATEDIBSECTION the section is finally exchanged for a 32-bit bitmap by ToDeviceBitmap.
constexpr size_t kFileHeaderSize = 14;
// Matches the largest bitmap the GDI layer makes (2^28 pixels of 4 bytes) plus headers.
constexpr int64_t kMaxPixels = int64_t(1) << 28;
constexpr long long kMaxFileSize = (1LL << 30) + (1 << 20);

// Assembles little-endian bytes one at a time, so p needs no alignment. Each byte is widened to
// unsigned before shifting, as a top byte of 0x80 or more would not fit a signed int.
uint32_t Read32(const BYTE* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Read16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }

// One colour channel of a BI_BITFIELDS mask.
struct Channel
{
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // Returns false for a mask with gaps. 0x07E0 gives shift 5 and bits 6, and 0x07E0 >> 5 is 63,
    // equal to (1 << 6) - 1. A full 32-bit mask is accepted first because shifting by 32 is
    // undefined.
    bool Set(uint32_t m)
    {
        mask = m;
        if (!m)
            return true;
        shift = std::countr_zero(m);
        bits = std::popcount(m);
        return bits == 32 || (m >> shift) == (uint32_t(1) << bits) - 1; // contiguous
    }
    // The channel scaled to 8 bits; `absent` when the mask is empty.
    BYTE Get(uint32_t pixel, BYTE absent) const
    {
        // Also keeps the division below from dividing by zero, since an empty mask has bits 0.
        if (!mask)
            return absent;
        const uint32_t v = (pixel & mask) >> shift;
        // Wide channels keep their top 8 bits: a 10-bit 1023 becomes 1023 >> 2 = 255.
        if (bits >= 8)
            return BYTE(v >> (bits - 8));
        // Narrow channels are stretched so that their maximum reaches 255: in 5 bits, 31 gives 255
        // and 16 gives 4080 / 31 = 131.
        return BYTE(v * 255u / ((uint32_t(1) << bits) - 1));
    }
};

// Takes ownership of the section and deletes it on failure as well as success, so the caller must
// not use that handle again.
HBITMAP ToDeviceBitmap(HBITMAP section, int width, int height)
{
    HBITMAP device = CreateBitmap(width, height, 1, 32, nullptr);
    if (!device)
    {
        DeleteObject(section);
        return nullptr;
    }
    HDC source = CreateCompatibleDC(nullptr);
    HDC target = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSource = SelectObject(source, section);
    HGDIOBJ oldTarget = SelectObject(target, device);
    BitBlt(target, 0, 0, width, height, source, 0, 0, SRCCOPY);
    // Both bitmaps leave their DCs before any deletion: the section is about to be destroyed, and
    // the device bitmap must be free for the caller to select elsewhere.
    SelectObject(source, oldSource);
    SelectObject(target, oldTarget);
    DeleteDC(source);
    DeleteDC(target);
    DeleteObject(section);
    return device;
}
} // namespace

HBITMAP CreateBitmapFromBMP(const BYTE* data, size_t size, bool dibSection)
{
    // The 4 extra bytes cover the header size field, which is read before the rest of the header
    // is known to be present.
    if (!data || size < kFileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M')
        return Fail(ERROR_INVALID_DATA, HBITMAP(nullptr));
    const uint32_t bitsOffset = Read32(data + 10);
    const BYTE* header = data + kFileHeaderSize;
    const uint32_t headerSize = Read32(header);
    if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
        return Fail(ERROR_NOT_SUPPORTED, HBITMAP(nullptr));
    if (size < kFileHeaderSize + headerSize)
        return Fail(ERROR_INVALID_DATA, HBITMAP(nullptr));

    const int32_t width = int32_t(Read32(header + 4));
    const int32_t signedHeight = int32_t(Read32(header + 8));
    const uint16_t planes = Read16(header + 12);
    const int depth = Read16(header + 14);
    const uint32_t compression = Read32(header + 16);
    const uint32_t colorsUsed = Read32(header + 32);
    // INT32_MIN is refused because negating it overflows. Any other negative height means rows
    // stored top-down.
    if (width <= 0 || signedHeight == 0 || signedHeight == INT32_MIN || planes != 1)
        return Fail(ERROR_INVALID_DATA, HBITMAP(nullptr));
    const int height = signedHeight < 0 ? -signedHeight : signedHeight;
    // The product is taken in 64 bits so it cannot overflow. A padded row needs at most 4 bytes
    // per pixel, so this cap also holds the image to 2^30 bytes.
    if (int64_t(width) * height > kMaxPixels)
        return Fail(ERROR_INVALID_DATA, HBITMAP(nullptr));
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return Fail(ERROR_INVALID_DATA, HBITMAP(nullptr));
    const bool bitfields = compression == BI_BITFIELDS;
    if (compression != BI_RGB && !bitfields)
        return Fail(ERROR_NOT_SUPPORTED, HBITMAP(nullptr)); // RLE, JPEG, PNG and others
    if (bitfields && depth != 16 && depth != 32)
        return Fail(ERROR_INVALID_DATA, HBITMAP(nullptr));

    // Masks: inside the larger headers, else three DWORDs after the header.
    size_t tableAt = kFileHeaderSize + headerSize;
    Channel red, green, blue, alpha;
    if (bitfields)
    {
        // Offset 40 serves both layouts: the larger headers hold the masks there, and after a
        // 40-byte header they come next in the file.
        const BYTE* masks = header + 40;
        if (headerSize == 40)
        {
            if (size < tableAt + 12)
                return Fail(ERROR_INVALID_DATA, HBITMAP(nullptr));
            tableAt += 12;
        }
        // Only headers of 56 bytes or more have an alpha mask; for the others it is set to 0,
        // meaning absent.
        if (!red.Set(Read32(masks)) || !green.Set(Read32(masks + 4)) || !blue.Set(Read32(masks + 8)) ||
            !alpha.Set(headerSize >= 56 ? Read32(masks + 12) : 0))
            return Fail(ERROR_INVALID_DATA, HBITMAP(nullptr));
    }

    // The colour table (depths up to 8); missing entries stay black.
    const uint32_t fullTable = depth <= 8 ? uint32_t(1) << depth : 0;
    // Zero means a full table and larger counts are cut to it: at depth 4, 0 or 300 gives 16
    // entries, while 10 stays 10.
    const uint32_t entries = depth <= 8 ? (colorsUsed == 0 || colorsUsed > fullTable ? fullTable : colorsUsed) : 0;
    if (size - tableAt < size_t(entries) * 4)
        return Fail(ERROR_INVALID_DATA, HBITMAP(nullptr));

    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes.
    const size_t stride = (size_t(width) * size_t(depth) + 31) / 32 * 4;
    const size_t imageBytes = stride * size_t(height);
    const size_t pixelsAt = bitsOffset != 0 ? bitsOffset : tableAt + size_t(entries) * 4;
    // The test against size comes before the subtraction, which would otherwise wrap around.
    if (pixelsAt < kFileHeaderSize + headerSize || pixelsAt > size || size - pixelsAt < imageBytes)
        return Fail(ERROR_INVALID_DATA, HBITMAP(nullptr));

    std::vector<BYTE> infoBytes(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(infoBytes.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    // Keeping the sign gives the section the file's row order, so rows can be copied without
    // flipping.
    info->bmiHeader.biHeight = signedHeight;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = WORD(depth);
    info->bmiHeader.biCompression = BI_RGB;
    info->bmiHeader.biClrUsed = fullTable;
    if (entries)
        std::memcpy(infoBytes.data() + sizeof(BITMAPINFOHEADER), data + tableAt, size_t(entries) * 4);

    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr; // the last error is CreateDIBSection's
    if (!bits)
    {
        DeleteObject(bitmap);
        return Fail(ERROR_NOT_ENOUGH_QUOTA, HBITMAP(nullptr));
    }

    // Rows are stored in the file's order, which the section keeps.
    const BYTE* source = data + pixelsAt;
    auto* target = static_cast<BYTE*>(bits);
    const bool standard16 = depth == 16 && red.mask == 0x7C00 && green.mask == 0x03E0 && blue.mask == 0x001F;
    const bool standard32 = depth == 32 && red.mask == 0xFF0000 && green.mask == 0xFF00 && blue.mask == 0xFF &&
                            (alpha.mask == 0 || alpha.mask == 0xFF000000u);
    if (!bitfields || standard16 || standard32)
        std::memcpy(target, source, imageBytes);
    else
    {
        for (int y = 0; y < height; ++y)
        {
            const BYTE* in = source + size_t(y) * stride;
            BYTE* out = target + size_t(y) * stride;
            for (int x = 0; x < width; ++x)
            {
                const uint32_t pixel = depth == 16 ? Read16(in + x * 2) : Read32(in + size_t(x) * 4);
                const BYTE r = red.Get(pixel, 0), g = green.Get(pixel, 0), b = blue.Get(pixel, 0);
                if (depth == 16)
                {
                    // Repacks to the 5-5-5 layout of a 16-bit BI_RGB section. A 6-bit green of 33
                    // becomes 133 in 8 bits, then 133 >> 3 = 16.
                    const uint16_t packed = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
                    out[x * 2] = BYTE(packed & 0xFF);
                    out[x * 2 + 1] = BYTE(packed >> 8);
                }
                else
                {
                    BYTE* p = out + size_t(x) * 4;
                    p[0] = b;
                    p[1] = g;
                    p[2] = r;
                    p[3] = alpha.Get(pixel, 0xFF);
                }
            }
        }
    }
    return dibSection ? bitmap : ToDeviceBitmap(bitmap, width, height);
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags)
{
    // Only files: resources of a module (and the stretching of pictures) are not offered.
    if (instance || !name || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE) || cx != 0 || cy != 0)
        return Fail(ERROR_INVALID_PARAMETER, HANDLE(nullptr));
    int length = 0;
    while (name[length])
        ++length;
    const std::string path = Detail::ToUtf8(name, length);
    FILE* file = Velmo::System::OpenRegularFileStream(path.c_str(), "picture file");
    if (!file)
        return Fail(ERROR_FILE_NOT_FOUND, HANDLE(nullptr));
    // Zeroed so that a failed fstat leaves st_size at 0 and is reported below as
    // ERROR_FILE_NOT_FOUND, not as an oversized file.
    struct stat status{};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxFileSize)
    {
        std::fclose(file);
        return Fail(status.st_size > kMaxFileSize ? ERROR_INVALID_DATA : ERROR_FILE_NOT_FOUND, HANDLE(nullptr));
    }
    std::vector<BYTE> bytes(size_t(status.st_size));
    // An empty file skips the read and is then rejected by the decoder's size check with
    // ERROR_INVALID_DATA.
    const size_t read = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (read != bytes.size())
        return Fail(ERROR_FILE_NOT_FOUND, HANDLE(nullptr));
    return CreateBitmapFromBMP(bytes.data(), bytes.size(), (flags & LR_CREATEDIBSECTION) != 0);
}

} // namespace Velmo::Win32
