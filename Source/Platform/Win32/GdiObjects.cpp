// GDI handle table, bitmaps and DIB sections, brushes, pens, stock objects,
// and the pixel conversions between bitmap depths and ARGB32.
#include "Platform/Win32/GdiInternal.h"
#include "Platform/Win32/WindowSystemState.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace Velmo::Win32
{
namespace Detail
{
namespace
{
// Keeps GDI objects in one mutex-guarded table that owns them, and hands out numbers as handles.
// Creators build an object, pass it to AddObject and return the handle; later calls go back
// through FindObject, which lends a raw pointer that is good until RemoveObject. Bitmaps hold
// pixels in their own depth, and LoadPixels and StorePixels convert between that and a full-size
// ARGB32 buffer. Stock objects are made together on first use and carry a flag that makes
// DeleteObject leave them in place. The rectangle functions at the end work on plain values and
// share no state.
struct HandleTable
{
    // Guards both the map and `next`. It is not recursive, so nothing that runs under it may call
    // AddObject, FindObject or RemoveObject.
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::unique_ptr<GdiObject>> objects;
    // Handles are never reused, so a stale handle never names a newer object.
    uintptr_t next = 0x20000;
};

HandleTable& Table()
{
    static HandleTable* table = new HandleTable; // outlives every static that deletes objects
    return *table;
}

// Bitmaps of more than this many pixels are refused (1 GiB at 32 bits).
constexpr int64_t kMaxPixels = int64_t(1) << 28;

// Packs to 0xAARRGGBB with full alpha: r 0x12, g 0x34, b 0x56 give 0xFF123456.
uint32_t Opaque(BYTE r, BYTE g, BYTE b)
{
    return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// True when entry i is the grey level i for all 256 entries. StorePixels relies on this to use a
// computed grey level directly as the palette index; rgbReserved plays no part.
bool IsGreyRamp(const std::vector<RGBQUAD>& palette)
{
    if (palette.size() != 256)
        return false;
    for (int i = 0; i < 256; ++i)
        if (palette[i].rgbRed != i || palette[i].rgbGreen != i || palette[i].rgbBlue != i)
            return false;
    return true;
}

// Linear search for the smallest squared RGB distance; alpha is ignored. An empty palette yields
// index 0, which PaletteColor reads back as black.
int NearestIndex(const std::vector<RGBQUAD>& palette, uint32_t pixel)
{
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    int best = 0;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry is taken
    // whenever there is one.
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < palette.size(); ++i)
    {
        const int dr = r - palette[i].rgbRed, dg = g - palette[i].rgbGreen, db = b - palette[i].rgbBlue;
        const int distance = dr * dr + dg * dg + db * db;
        // The strict comparison gives ties to the lowest index, so duplicate palette colours map
        // to their first entry.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Common path of every bitmap creator: checks the size, allocates zeroed pixels and registers the
// object. The height must be positive here; the row order travels separately in `topDown`.
HBITMAP NewBitmap(int width, int height, bool topDown, int bitsPerPixel, bool dibSection,
                  std::vector<RGBQUAD> palette)
{
    // The product is taken in 64 bits because two large ints could overflow before the comparison.
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels)
        return Fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
    auto bitmap = std::make_unique<GdiBitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->topDown = topDown;
    bitmap->bitsPerPixel = bitsPerPixel;
    bitmap->dibSection = dibSection;
    // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 * 4 = 32
    // bytes. A row takes at most 4 bytes per pixel, so the pixel limit keeps the stride, and
    // stride times height, within an int.
    bitmap->stride = static_cast<int>((int64_t(width) * bitsPerPixel + 31) / 32 * 4);
    bitmap->palette = std::move(palette);
    // 16-byte alignment keeps the memory usable as a cairo image surface.
    const size_t bytes = (size_t(bitmap->stride) * height + 15) / 16 * 16;
    bitmap->bits = static_cast<uint8_t*>(std::aligned_alloc(16, bytes));
    // On failure the unique_ptr destroys the half-built bitmap, whose destructor then frees a null
    // pointer, which does nothing.
    if (!bitmap->bits)
        return Fail(ERROR_NOT_ENOUGH_QUOTA, HBITMAP(nullptr));
    // Clears the padding along with the pixels, so a new bitmap starts as all zero bytes.
    std::memset(bitmap->bits, 0, bytes);
    return static_cast<HBITMAP>(AddObject(std::move(bitmap)));
}

std::vector<RGBQUAD> MonochromePalette()
{
    return {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
}

// Slots are indexed by the Windows stock constants. Slots not filled here stay null, and
// GetStockObject returns that null as it is.
struct StockObjects
{
    HGDIOBJ objects[20] = {};
    HBITMAP bitmap = nullptr;

    StockObjects()
    {
        const COLORREF brushes[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                    RGB(64, 64, 64), RGB(0, 0, 0)};
        // The order of `brushes` matters: slots 0 to 4 are WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH,
        // DKGRAY_BRUSH and BLACK_BRUSH.
        for (int i = 0; i < 5; ++i)
            objects[i] = MakeBrush(brushes[i], false, false);
        objects[NULL_BRUSH] = MakeBrush(0, true, false);
        objects[DC_BRUSH] = MakeBrush(0, false, true);
        objects[WHITE_PEN] = MakePen(PS_SOLID, RGB(255, 255, 255), false);
        objects[BLACK_PEN] = MakePen(PS_SOLID, 0, false);
        objects[NULL_PEN] = MakePen(PS_NULL, 0, false);
        objects[DC_PEN] = MakePen(PS_SOLID, 0, true);
        bitmap = NewBitmap(1, 1, true, 1, false, MonochromePalette());
        // NewBitmap makes ordinary bitmaps, so the flag is set afterwards. CreateCompatibleBitmap
        // also reads it, to tell this 1 x 1 monochrome bitmap from one the caller selected.
        FindObject(bitmap)->stock = true;
    }

    static HGDIOBJ MakeBrush(COLORREF color, bool hollow, bool dc)
    {
        auto brush = std::make_unique<GdiBrush>();
        brush->color = color;
        brush->hollow = hollow;
        brush->dcBrush = dc;
        brush->stock = true;
        return AddObject(std::move(brush));
    }

    static HGDIOBJ MakePen(int style, COLORREF color, bool dc)
    {
        auto pen = std::make_unique<GdiPen>();
        pen->style = style;
        pen->color = color;
        pen->dcPen = dc;
        pen->stock = true;
        return AddObject(std::move(pen));
    }
};

// Built on the first request and never destroyed. Its constructor calls AddObject, so it must not
// be reached while the table mutex is held.
StockObjects& Stock()
{
    static StockObjects* stock = new StockObjects;
    return *stock;
}
} // namespace

GdiBitmap::~GdiBitmap()
{
    std::free(bits);
}

// Takes ownership and returns the new handle. Handles step by 4, so the first objects get 0x20000,
// 0x20004 and 0x20008.
HGDIOBJ AddObject(std::unique_ptr<GdiObject> object)
{
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    const uintptr_t handle = table.next;
    table.next += 4;
    // A DC stores its own handle, which is known only now; writing it before the emplace means no
    // other thread can find the DC without it.
    if (object->kind == GdiKind::DC)
        static_cast<GdiDC*>(object.get())->handle = reinterpret_cast<HDC>(handle);
    table.objects.emplace(handle, std::move(object));
    return reinterpret_cast<HGDIOBJ>(handle);
}

// Null for an unknown or removed handle, and for a null handle, since numbering starts at 0x20000.
// The lock covers the lookup but not the use of the returned pointer, so the caller must not keep
// it past RemoveObject.
GdiObject* FindObject(HGDIOBJ handle)
{
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    return found == table.objects.end() ? nullptr : found->second.get();
}

void RemoveObject(HGDIOBJ handle)
{
    // Declared outside the locked block so that the object is destroyed after the mutex is
    // released; a destructor that used the table would otherwise lock the mutex twice.
    std::unique_ptr<GdiObject> object;
    {
        HandleTable& table = Table();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (found == table.objects.end())
            return;
        object = std::move(found->second);
        table.objects.erase(found);
    }
}

HBITMAP StockBitmap()
{
    return Stock().bitmap;
}

namespace
{
// Clips the area to the bitmap; null means the whole of it. In an 8 x 8 bitmap {-5, 0, 10, 4}
// becomes {0, 0, 8, 4}. An area outside the bitmap comes back with right below left or bottom
// below top, which the callers must treat as empty.
RECT AreaOf(const GdiBitmap& bitmap, const RECT* area)
{
    RECT all{0, 0, bitmap.width, bitmap.height};
    if (!area)
        return all;
    return RECT{std::max<LONG>(area->left, 0), std::max<LONG>(area->top, 0), std::min<LONG>(area->right, bitmap.width),
                std::min<LONG>(area->bottom, bitmap.height)};
}

uint32_t PaletteColor(const GdiBitmap& bitmap, int index)
{
    // A palette may hold fewer colours than the depth can index. With 16 entries at 8 bits, a
    // pixel byte of 200 reads as opaque black instead of running past the vector.
    if (index >= static_cast<int>(bitmap.palette.size()))
        return 0xFF000000u;
    const RGBQUAD& q = bitmap.palette[index];
    return Opaque(q.rgbRed, q.rgbGreen, q.rgbBlue);
}
} // namespace

// `target` is addressed as the whole image, width pixels to a row, even when an area is given;
// pixels outside the area keep their old values.
void LoadPixels(const GdiBitmap& bitmap, uint32_t* target, const RECT* area)
{
    const RECT a = AreaOf(bitmap, area);
    for (int y = a.top; y < a.bottom; ++y)
    {
        const uint8_t* row = bitmap.Row(y);
        uint32_t* out = target + size_t(y) * bitmap.width;
        switch (bitmap.bitsPerPixel)
        {
        case 32:
            // A clipped area can have a negative width, which would turn into a huge size_t in the
            // memcpy.
            if (a.right > a.left)
                std::memcpy(out + a.left, row + 4 * a.left, size_t(a.right - a.left) * 4);
            break;
        case 24:
            // Bytes lie in the order blue, green, red. This depth has no alpha, so Opaque supplies
            // 0xFF, while the 32-bit case copies alpha as stored.
            for (int x = a.left; x < a.right; ++x)
                out[x] = Opaque(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            break;
        case 16:
            for (int x = a.left; x < a.right; ++x)
            {
                // Pixels are 5-5-5 with red on top. Repeating the high bits in the low ones
                // stretches 0..31 over 0..255: 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 =
                // 132.
                uint16_t v;
                std::memcpy(&v, row + 2 * x, 2);
                auto expand = [](int c) { return static_cast<BYTE>((c << 3) | (c >> 2)); };
                out[x] = Opaque(expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31));
            }
            break;
        case 8:
            for (int x = a.left; x < a.right; ++x)
                out[x] = PaletteColor(bitmap, row[x]);
            break;
        case 4:
            // Two pixels share a byte and the even x sits in the high half: with a byte of 0x3A, x
            // = 0 reads index 3 and x = 1 reads index 10.
            for (int x = a.left; x < a.right; ++x)
                out[x] = PaletteColor(bitmap, (row[x / 2] >> ((x & 1) ? 0 : 4)) & 15);
            break;
        default:
            for (int x = a.left; x < a.right; ++x)
                out[x] = PaletteColor(bitmap, (row[x / 8] >> (x % 8)) & 1);
            break;
        }
    }
}

// The reverse of LoadPixels, with the same full-image layout for `source`. Alpha survives at 32
// bits only; the other depths drop it.
void StorePixels(GdiBitmap& bitmap, const uint32_t* source, const RECT* area)
{
    const RECT a = AreaOf(bitmap, area);
    // Worked out once per call, since the test walks all 256 palette entries.
    const bool grey = bitmap.bitsPerPixel == 8 && IsGreyRamp(bitmap.palette);
    for (int y = a.top; y < a.bottom; ++y)
    {
        uint8_t* row = bitmap.Row(y);
        const uint32_t* in = source + size_t(y) * bitmap.width;
        if (bitmap.bitsPerPixel == 32)
        {
            if (a.right > a.left)
                std::memcpy(row + 4 * a.left, in + a.left, size_t(a.right - a.left) * 4);
            continue;
        }
        if (bitmap.bitsPerPixel == 24)
        {
            for (int x = a.left; x < a.right; ++x)
            {
                const uint32_t p = in[x];
                row[3 * x] = p & 0xFF;
                row[3 * x + 1] = (p >> 8) & 0xFF;
                row[3 * x + 2] = (p >> 16) & 0xFF;
            }
            continue;
        }
        // Remembers the previous pixel of the row so that a run of one colour costs a single
        // palette search. The index starts at -1 because 0 is a valid pixel value and could not
        // mark an empty cache.
        uint32_t lastPixel = 0;
        int lastIndex = -1;
        for (int x = a.left; x < a.right; ++x)
        {
            const uint32_t p = in[x];
            const BYTE r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (bitmap.bitsPerPixel == 16)
            {
                // Drops the low 3 bits of each channel: 255 is stored as 31, which LoadPixels
                // turns back into 255, while 130 is stored as 16 and returns as 132.
                const uint16_t v = static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                std::memcpy(row + 2 * x, &v, 2);
                continue;
            }
            int index;
            // The weights add up to 256, so white gives exactly 255 and the index cannot leave the
            // palette. Pure red gives 255 * 77 >> 8 = 76.
            if (grey)
                index = (r * 77 + g * 151 + b * 28) >> 8;
            else if (lastIndex >= 0 && p == lastPixel)
                index = lastIndex;
            else
                index = NearestIndex(bitmap.palette, p);
            lastPixel = p;
            lastIndex = index;
            if (bitmap.bitsPerPixel == 8)
                row[x] = static_cast<uint8_t>(index);
            else if (bitmap.bitsPerPixel == 4)
            {
                // Rewrites one half of the byte and keeps the other, which may belong to a pixel
                // outside the area. For x = 5 that is the low half of byte 2.
                const int shift = (x & 1) ? 0 : 4;
                row[x / 2] = static_cast<uint8_t>((row[x / 2] & ~(15 << shift)) | ((index & 15) << shift));
            }
            else
            {
                const uint8_t bit = static_cast<uint8_t>(1u << (x % 8));
                row[x / 8] = static_cast<uint8_t>((index & 1) ? (row[x / 8] | bit) : (row[x / 8] & ~bit));
            }
        }
    }
}
} // namespace Detail

using namespace Detail;

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset)
{
    // Cleared before any check, so each failing path leaves the caller with a null pointer.
    if (bits)
        *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section)
        return Fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const int depth = header.biBitCount;
    // The colour table follows the header, so only the known header sizes
    // (BITMAPINFOHEADER, the V2 to V5 forms) are accepted.
    const DWORD headerSize = header.biSize;
    const bool knownHeader = headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
                             headerSize == 124;
    // INT32_MIN is refused because its negation below would overflow an int.
    if (!knownHeader || header.biPlanes != 1 || header.biCompression != BI_RGB ||
        header.biHeight == INT32_MIN ||
        (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32))
        return Fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
    std::vector<RGBQUAD> palette;
    if (depth <= 8)
    {
        const DWORD full = 1u << depth;
        // A count of zero, or one beyond what the depth can index, means the full table: at 8
        // bits, 0 and 300 both give 256 entries and 16 gives 16. The caller's memory must hold
        // that many after the header.
        const DWORD count = header.biClrUsed == 0 || header.biClrUsed > full ? full : header.biClrUsed;
        const auto* colors = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + header.biSize);
        palette.assign(colors, colors + count);
    }
    // A negative height marks a top-down bitmap; the size is its absolute value and the sign goes
    // on as `topDown`.
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    HBITMAP bitmap = NewBitmap(header.biWidth, height, header.biHeight < 0, depth, true, std::move(palette));
    // The caller gets the bitmap's own memory, which GdiBitmap frees, so the pointer must not be
    // used or freed after the bitmap is deleted.
    if (bitmap && bits)
        *bits = FindBitmap(bitmap)->bits;
    return bitmap;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height)
{
    // The DC must be a known one, null included in what is refused. Any DC that is not a memory DC
    // leaves `selected` null and so gets a 32-bit bitmap.
    GdiDC* dc = FindDC(hdc);
    if (!dc)
        return Fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
    // As on Windows, a memory DC holding a monochrome bitmap of its own makes
    // monochrome bitmaps; one still holding its initial stock bitmap makes
    // bitmaps of the screen format, which spares callers the classic trap.
    const GdiBitmap* selected = dc->memory ? FindBitmap(dc->state.bitmap) : nullptr;
    if (selected && !selected->stock && selected->bitsPerPixel == 1)
        return NewBitmap(width, height, true, 1, false, MonochromePalette());
    return NewBitmap(width, height, true, 32, false, {});
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32))
        return Fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
    HBITMAP handle = NewBitmap(width, height, true, static_cast<int>(bitsPerPixel), false,
                               bitsPerPixel == 1 ? MonochromePalette() : std::vector<RGBQUAD>{});
    if (handle && bits)
    {
        // Rows of bitmaps given to CreateBitmap are padded to 2 bytes.
        GdiBitmap* bitmap = FindBitmap(handle);
        // Source rows are padded to 2 bytes and stored rows to 4, so the copy goes row by row. At
        // 1 bit and width 10 the source advances 2 bytes, the bitmap 4, and 2 bytes are copied.
        const size_t sourceStride = (size_t(width) * bitsPerPixel + 15) / 16 * 2;
        for (int y = 0; y < height; ++y)
            std::memcpy(bitmap->Row(y), static_cast<const BYTE*>(bits) + y * sourceStride,
                        (size_t(width) * bitsPerPixel + 7) / 8);
    }
    return handle;
}

// Returns the number of bytes written, or the number needed when `buffer` is null. Unknown
// handles, buffers too small and kinds not handled below give 0.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer)
{
    GdiObject* found = FindObject(object);
    if (!found)
        return 0;
    if (found->kind == GdiKind::Bitmap)
    {
        auto* bitmap = static_cast<GdiBitmap*>(found);
        // A DIB section answers with the larger DIBSECTION when the buffer has room or the size is
        // being asked for; a caller that passes a mere BITMAP still gets the BITMAP part.
        const int needed = bitmap->dibSection && (size >= int(sizeof(DIBSECTION)) || !buffer) ? sizeof(DIBSECTION)
                                                                                                 : sizeof(BITMAP);
        if (!buffer)
            return needed;
        if (size < int(sizeof(BITMAP)))
            return 0;
        BITMAP info{};
        info.bmWidth = bitmap->width;
        info.bmHeight = bitmap->height;
        info.bmWidthBytes = bitmap->stride;
        info.bmPlanes = 1;
        info.bmBitsPixel = static_cast<WORD>(bitmap->bitsPerPixel);
        // Pixel addresses are given out for DIB sections only; other bitmaps report null.
        info.bmBits = bitmap->dibSection ? bitmap->bits : nullptr;
        if (needed == int(sizeof(DIBSECTION)))
        {
            DIBSECTION section{};
            section.dsBm = info;
            section.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
            section.dsBmih.biWidth = bitmap->width;
            // The sign carries the row order, in the same convention that CreateDIBSection
            // accepts.
            section.dsBmih.biHeight = bitmap->topDown ? -bitmap->height : bitmap->height;
            section.dsBmih.biPlanes = 1;
            section.dsBmih.biBitCount = static_cast<WORD>(bitmap->bitsPerPixel);
            section.dsBmih.biCompression = BI_RGB;
            section.dsBmih.biSizeImage = static_cast<DWORD>(bitmap->stride * bitmap->height);
            section.dsBmih.biClrUsed = static_cast<DWORD>(bitmap->palette.size());
            std::memcpy(buffer, &section, sizeof section);
            return sizeof section;
        }
        std::memcpy(buffer, &info, sizeof info);
        return sizeof info;
    }
    if (found->kind == GdiKind::Brush)
    {
        auto* brush = static_cast<GdiBrush*>(found);
        if (!buffer)
            return sizeof(LOGBRUSH);
        if (size < int(sizeof(LOGBRUSH)))
            return 0;
        LOGBRUSH info{brush->hollow ? BS_NULL : BS_SOLID, brush->color, 0};
        std::memcpy(buffer, &info, sizeof info);
        return sizeof info;
    }
    if (found->kind == GdiKind::Font)
        return GetFontObject(object, size, buffer);
    return 0;
}

BOOL DeleteObject(HGDIOBJ object)
{
    // DCs are refused here, and stock objects report success without being removed, so callers may
    // delete whatever they were given.
    GdiObject* found = FindObject(object);
    if (!found || found->kind == GdiKind::DC)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (found->stock)
        return TRUE;
    // A bitmap selected into a DC stays until it is deselected, as on Windows.
    if (found->kind == GdiKind::Bitmap && static_cast<GdiBitmap*>(found)->selectedIn)
        return FALSE;
    RemoveObject(object);
    return TRUE;
}

HGDIOBJ GetStockObject(int index)
{
    // These two fonts come from StockFont, ahead of the table, where their slots stay null.
    if (index == SYSTEM_FONT || index == DEFAULT_GUI_FONT)
        return StockFont(index);
    if (index < 0 || index >= int(std::size(Stock().objects)))
        return nullptr;
    return Stock().objects[index];
}

DWORD GetObjectType(HGDIOBJ object)
{
    GdiObject* found = FindObject(object);
    if (!found)
        return 0;
    switch (found->kind)
    {
    case GdiKind::Bitmap:
        return OBJ_BITMAP;
    case GdiKind::Region:
        return OBJ_REGION;
    case GdiKind::Brush:
        return OBJ_BRUSH;
    case GdiKind::Pen:
        return OBJ_PEN;
    case GdiKind::Font:
        return OBJ_FONT;
    case GdiKind::DC:
        return static_cast<GdiDC*>(found)->memory ? OBJ_MEMDC : OBJ_DC;
    }
    return 0;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto brush = std::make_unique<GdiBrush>();
    // Keeps the three colour bytes and clears the top byte of the COLORREF.
    brush->color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(AddObject(std::move(brush)));
}

HBRUSH GetSysColorBrush(int index)
{
    // Made once and never deleted, as the system's own brushes.
    static HBRUSH window = CreateSolidBrush(0xFFFFFF);
    static HBRUSH buttonFace = CreateSolidBrush(0xF0F0F0);
    switch (index)
    {
    case COLOR_WINDOW: return window;
    case COLOR_BTNFACE: return buttonFace;
    default: return nullptr;
    }
}

// Rectangles.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect)
{
    return SetRect(rect, 0, 0, 0, 0);
}

// Null and inverted rectangles count as empty, as do those of zero width or height.
BOOL IsRectEmpty(const RECT* rect)
{
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(LPRECT result, const RECT* a, const RECT* b)
{
    if (!result || !a || !b)
        return FALSE;
    // Built in a local so that `result` may be the same rectangle as `a` or `b`. {0, 0, 10, 10}
    // and {5, 5, 20, 20} give {5, 5, 10, 10}; rectangles that only share an edge give an empty
    // one, stored as zeros.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r))
    {
        SetRectEmpty(result);
        return FALSE;
    }
    *result = r;
    return TRUE;
}

BOOL PtInRect(const RECT* rect, POINT point)
{
    // Left and top belong to the rectangle, right and bottom do not, so a point on the border of
    // two adjoining rectangles lies in one of them.
    return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}

} // namespace Velmo::Win32
