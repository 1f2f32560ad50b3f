/*
 * Turns a cursor file into a native cursor. LoadCursorFile reads the file up to a fixed limit,
 * ReadCursorFile checks the first image and converts it to two one-bit planes, and the planes then
 * go to CreateCursor. The sizes and offsets are checked before pixels are read, so the conversion
 * loop itself needs no bounds checks.
 */
#include "Velmo/GUI/CursorFile.h"

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/System/RegularFile.h"

#include <cstdio>

namespace Velmo::GUI
{

namespace
{

constexpr size_t kMaxCursorFileBytes = 1u << 20;

// File numbers are little-endian and may be unaligned, hence the assembly byte by byte: 0x34, 0x12
// gives 0x1234.
uint32_t Read16(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

uint32_t Read32(const uint8_t* p)
{
    return Read16(p) | (Read16(p + 2) << 16);
}

// Answers false so that a check can store its reason and leave in one statement.
bool Fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool ReadCursorFile(const uint8_t* data, size_t size, CursorPlanes& cursor, std::string* error)
{
    // Directory: reserved 0, type 2 (cursor), image count; then 16-byte entries.
    if (!data || size < 6 + 16)
        return Fail(error, "too short for a cursor file");
    if (Read16(data) != 0 || Read16(data + 2) != 2 || Read16(data + 4) == 0)
        return Fail(error, "not a cursor file");
    const uint8_t* entry = data + 6;
    // In a cursor's directory entry these two fields hold the hotspot.
    const uint32_t hotX = Read16(entry + 4), hotY = Read16(entry + 6);
    const uint32_t length = Read32(entry + 8), offset = Read32(entry + 12);
    // The offset is tested first so that size - offset cannot wrap below zero. The minimum of 40
    // bytes covers every header field read below.
    if (offset > size || length > size - offset || length < 40)
        return Fail(error, "image outside the file");
    const uint8_t* image = data + offset;
    if (length >= 8 && image[0] == 0x89 && image[1] == 'P')
        return Fail(error, "PNG-compressed cursor images are not read");
    const uint32_t headerSize = Read32(image);
    const int32_t width = int32_t(Read32(image + 4));
    const int32_t doubledHeight = int32_t(Read32(image + 8));
    const uint32_t bits = Read16(image + 14), compression = Read32(image + 16);
    if (headerSize < 40 || headerSize > length)
        return Fail(error, "bad bitmap header");
    // The stored height counts the colour rows and the mask rows together, so a 32 x 32 cursor
    // says 64. A negative height, meaning top-down rows, is refused.
    if (width <= 0 || width > 256 || doubledHeight <= 0 || doubledHeight > 512 || doubledHeight % 2 != 0)
        return Fail(error, "bad cursor size");
    if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return Fail(error, "unsupported pixel format");
    const int height = doubledHeight / 2;
    uint32_t colours = Read32(image + 32);
    // Zero stands for a full palette, and a larger count is cut to what the pixels can address: 4
    // bits with 0 gives 16 colours, or 64 bytes.
    if (bits <= 8 && (colours == 0 || colours > (1u << bits)))
        colours = 1u << bits;
    if (bits > 8)
        colours = 0;
    const size_t paletteBytes = size_t(colours) * 4;
    // File rows are padded to 32 bits. At width 20 with 4 bits, a colour row is 80 bits and takes
    // 12 bytes, while its mask row takes 4.
    const size_t xorStride = (size_t(width) * bits + 31) / 32 * 4;
    const size_t andStride = (size_t(width) + 31) / 32 * 4;
    const size_t needed = headerSize + paletteBytes + xorStride * height + andStride * height;
    if (needed > length)
        return Fail(error, "pixel data outside the file");
    const uint8_t* palette = image + headerSize;
    const uint8_t* xorBits = palette + paletteBytes;
    const uint8_t* andBits = xorBits + xorStride * height;

    // The output is first touched here, so a refused file leaves the caller's planes as they were.
    cursor.width = width;
    cursor.height = height;
    // A hotspot outside the image falls back to 0 on that axis alone.
    cursor.xHotspot = int(hotX < uint32_t(width) ? hotX : 0);
    cursor.yHotspot = int(hotY < uint32_t(height) ? hotY : 0);
    // Output rows are padded to 16 bits, unlike the file's 32: width 17 takes 4 bytes, width 16
    // takes 2.
    const size_t stride = size_t(width + 15) / 16 * 2;
    cursor.andPlane.assign(stride * height, 0);
    cursor.xorPlane.assign(stride * height, 0);
    for (int y = 0; y < height; ++y)
    {
        // Rows of the file run bottom-up.
        const uint8_t* xorRow = xorBits + xorStride * size_t(height - 1 - y);
        const uint8_t* andRow = andBits + andStride * size_t(height - 1 - y);
        for (int x = 0; x < width; ++x)
        {
            bool transparent = (andRow[x / 8] >> (7 - x % 8)) & 1;
            unsigned r = 0, g = 0, b = 0;
            if (bits <= 8)
            {
                // The leftmost pixel sits in the highest bits: with 4 bits, x = 2 shifts byte 1 by
                // 4 and x = 3 shifts it by 0.
                const unsigned shift = 8 - bits - (unsigned(x) * bits) % 8;
                const unsigned index = (xorRow[size_t(x) * bits / 8] >> shift) & ((1u << bits) - 1);
                // An index beyond a shortened palette takes entry 0 rather than reading into the
                // pixel data. Entries are stored blue, green, red.
                const uint8_t* c = palette + size_t(index < colours ? index : 0) * 4;
                b = c[0], g = c[1], r = c[2];
            }
            else
            {
                const uint8_t* p = xorRow + size_t(x) * (bits / 8);
                b = p[0], g = p[1], r = p[2];
                // Alpha replaces the mask bit here, whatever the mask says.
                if (bits == 32)
                    transparent = p[3] < 128;
            }
            // Green counts double. Pure green gives 510 / 4 = 127 and turns black; yellow gives
            // 191 and turns white.
            const bool white = (r + 2 * g + b) / 4 > 127;
            const size_t at = stride * size_t(y) + size_t(x) / 8;
            const uint8_t mask = uint8_t(0x80 >> (x % 8));
            if (transparent)
                cursor.andPlane[at] |= mask;
            // A transparent white pixel inverts the screen, as in monochrome cursors.
            if (white && (bits <= 8 || !transparent))
                cursor.xorPlane[at] |= mask;
        }
    }
    return true;
}

Win32::HCURSOR LoadCursorFile(const char* path)
{
    FILE* file = path ? System::OpenRegularFileStream(path, "cursor file") : nullptr;
    if (!file)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "cursor file \"%s\" cannot be read",
                                     path ? path : "");
        return nullptr;
    }
    // One byte above the limit is enough to tell a file that is too large from one that just fits.
    std::vector<uint8_t> data(kMaxCursorFileBytes + 1);
    const size_t size = std::fread(data.data(), 1, data.size(), file);
    std::fclose(file);
    CursorPlanes cursor;
    // This reason stands when the size test fails, since ReadCursorFile is then not called;
    // otherwise its own reason replaces it.
    std::string error = "larger than 1 MiB";
    if (size > kMaxCursorFileBytes || !ReadCursorFile(data.data(), size, cursor, &error))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "cursor file \"%s\" refused: %s", path,
                                     error.c_str());
        return nullptr;
    }
    return Win32::CreateCursor(nullptr, cursor.xHotspot, cursor.yHotspot, cursor.width, cursor.height,
                               cursor.andPlane.data(), cursor.xorPlane.data());
}

} // namespace Velmo::GUI
