/*
 * Tests the GDI functions of Velmo::Win32 on bitmaps, regions, DCs and fonts, and their interplay
 * with cairo. Many tests draw through a MemoryDC, which keeps a DC, its selected bitmap and the
 * address of the pixels together, and then compare the result with raw bytes, GetPixel or a copy
 * of the pixels as 0xAARRGGBB values. Where cairo draws into a DC's bitmap, its surface has to be
 * destroyed before the raw bits are examined, because pending drawing may not have reached them
 * yet.
 */
#include "Platform/Win32/GdiCairo.h"
#include "Platform/Win32/GdiInternal.h"
#include "Platform/Win32/GdiTesting.h"
#include "Platform/Win32/Win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace GdiTestLocal
{

using namespace Velmo::Win32;
using Velmo::Win32::Testing::ReadBitmapPixels;
using Velmo::Win32::Testing::ReadDCPixels;

namespace
{
// A DIB section with room for a palette of up to 256 entries.
struct DIBInfo
{
    // Has to stay the first member, directly followed by the colours: Info() passes the struct off
    // as a BITMAPINFO, whose colour table begins right after the header.
    BITMAPINFOHEADER header{};
    RGBQUAD colors[256]{};

    DIBInfo(int width, int height, int depth)
    {
        header.biSize = sizeof header;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(depth);
        header.biCompression = BI_RGB;
        // Entry 0 stays black from the zero initialisation, so a set bit means white and a cleared
        // one black.
        if (depth == 1)
            colors[1] = RGBQUAD{255, 255, 255, 0};
        // A grey ramp in which index and brightness agree: RGB(90, 90, 90) is stored as the byte
        // 90.
        if (depth == 8)
            for (int i = 0; i < 256; ++i)
                colors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    }
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

// A negative height makes the first row in memory the top one, a positive height the bottom one.
// The caller owns the bitmap and has to delete it.
HBITMAP MakeDIB(int width, int height, int depth, void** bits = nullptr)
{
    DIBInfo info(width, height, depth);
    void* ignored = nullptr;
    return CreateDIBSection(nullptr, info.Info(), DIB_RGB_COLORS, bits ? bits : &ignored, nullptr, 0);
}

// A memory DC with a bitmap selected; both go with it.
struct MemoryDC
{
    // Has to be declared before the bitmap. Members are initialised in order of declaration, so
    // further down this null would overwrite the address that MakeDIB has just stored.
    void* bits = nullptr; // set by the bitmap's creation below
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    HGDIOBJ old;

    MemoryDC(int width, int height, int depth = 32, bool topDown = true)
        : bitmap(MakeDIB(width, topDown ? -height : height, depth, &bits)), old(SelectObject(dc, bitmap))
    {
    }
    ~MemoryDC()
    {
        // A bitmap that is still selected into a DC cannot be deleted, so the former one goes back
        // in first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    void Fill(const RECT& rect, COLORREF color)
    {
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
    }
};

// Pixels as 0xAARRGGBB. A COLORREF has red in its lowest byte instead, so these constants cannot
// be compared with what GetPixel returns.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

RECT BoxOf(HRGN region)
{
    RECT box{};
    GetRgnBox(region, &box);
    return box;
}

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
} // namespace

// Depths and row orders: where GDI's SetPixel lands in DIB memory, and that
// reading back through GetPixel agrees.
TEST(GdiDIBSectionTest, PixelLandsWhereTheLayoutSays)
{
    struct Case
    {
        int depth;
        bool topDown;
        COLORREF color;
        std::vector<uint8_t> expected; // bytes of row 1, pixel 2, in memory
    };
    // Colours lie in memory as blue, green, red, and 32-bit pixels get 255 as their fourth byte.
    // At 16 bits each channel keeps its upper five bits: red 255 becomes 31 << 10 and blue 8
    // becomes 1, together 0x7C01, stored low byte first.
    const Case cases[] = {
        {32, true, RGB(10, 20, 30), {30, 20, 10, 255}},
        {32, false, RGB(10, 20, 30), {30, 20, 10, 255}},
        {24, true, RGB(10, 20, 30), {30, 20, 10}},
        {24, false, RGB(10, 20, 30), {30, 20, 10}},
        {8, true, RGB(90, 90, 90), {90}},
        {16, true, RGB(255, 0, 8), {0x01, 0x7C}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << (c.topDown ? " top-down" : " bottom-up"));
        const int width = 5, height = 3;
        MemoryDC memory(width, height, c.depth, c.topDown);
        ASSERT_NE(memory.bits, nullptr);
        SetPixel(memory.dc, 2, 1, c.color);
        BITMAP bm{};
        ASSERT_EQ(GetObjectW(memory.bitmap, sizeof bm, &bm), int(sizeof bm));
        // Rows are padded to whole 4-byte units: five pixels of 24 bits are 120 bits, which take
        // 16 bytes instead of 15.
        EXPECT_EQ(bm.bmWidthBytes, (width * c.depth + 31) / 32 * 4);
        const int memoryRow = c.topDown ? 1 : height - 2;
        const auto* pixel = static_cast<const uint8_t*>(memory.bits) + memoryRow * bm.bmWidthBytes + 2 * c.depth / 8;
        EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + c.expected.size()), c.expected);
        const COLORREF back = GetPixel(memory.dc, 2, 1);
        // Five bits per channel cannot hold every 8-bit value, so the colour read back at 16 bits
        // is not compared.
        if (c.depth != 16)
        {
            EXPECT_EQ(back, c.color);
        }
    }
}

// 1-bit masks: the first pixel of a byte is its lowest bit, for GetPixel,
// SetPixel, BitBlt and cairo's A1 format alike.
TEST(GdiDIBSectionTest, MonochromeBitOrderIsShared)
{
    MemoryDC mask(10, 2, 1);
    auto* bytes = static_cast<uint8_t*>(mask.bits);
    bytes[0] = 0x01 | 0x08; // pixels 0 and 3 of row 0
    EXPECT_EQ(GetPixel(mask.dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(mask.dc, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(mask.dc, 3, 0), RGB(255, 255, 255));
    // This grey is not in the two-colour table; the nearer entry, white, is taken and the bit is
    // set.
    SetPixel(mask.dc, 9, 1, RGB(250, 250, 250));
    // Row 1 begins at byte 4, since 10 bits are padded to four bytes. Pixel 9 is bit 1 of that
    // row's second byte, hence 0x02.
    EXPECT_EQ(bytes[4 + 1], 0x02);

    MemoryDC colour(10, 2);
    ASSERT_TRUE(BitBlt(colour.dc, 0, 0, 10, 2, mask.dc, 0, 0, SRCCOPY));
    const auto pixels = ReadDCPixels(colour.dc, RECT{0, 0, 10, 2});
    EXPECT_EQ(pixels[0], kWhite);
    EXPECT_EQ(pixels[1], kBlack);
    EXPECT_EQ(pixels[3], kWhite);
    // Index 19 is pixel 9 of row 1, the one set through SetPixel above.
    EXPECT_EQ(pixels[19], kWhite);

    // This surface works directly on the mask's memory, which is possible because cairo's stride
    // for 10 one-bit pixels is four bytes too.
    cairo_surface_t* a1 = cairo_image_surface_create_for_data(bytes, CAIRO_FORMAT_A1, 10, 2,
                                                             cairo_format_stride_for_width(CAIRO_FORMAT_A1, 10));
    cairo_t* cr = cairo_create(a1);
    // The default source is opaque, so filling sets the bit of pixel 5, which the mask's colour
    // table shows as white.
    cairo_rectangle(cr, 5, 0, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(a1);
    EXPECT_EQ(GetPixel(mask.dc, 5, 0), RGB(255, 255, 255));
}

TEST(GdiDIBSectionTest, HostileHeadersAreRefused)
{
    struct Case
    {
        const char* name;
        int width, height, depth, planes;
        DWORD compression;
    };
    // Each entry breaks one rule while its other fields stay acceptable. The huge one would need
    // 40 billion bytes, and INT32_MIN has no positive counterpart in 32 bits, so its row count
    // cannot be had by negation.
    const Case cases[] = {
        {"zero width", 0, 10, 32, 1, BI_RGB},     {"negative width", -4, 10, 32, 1, BI_RGB},
        {"zero height", 10, 0, 32, 1, BI_RGB},    {"huge", 100000, 100000, 32, 1, BI_RGB},
        {"depth 7", 10, 10, 7, 1, BI_RGB},        {"two planes", 10, 10, 32, 2, BI_RGB},
        {"compressed", 10, 10, 32, 1, 3},         {"lowest height", 10, INT32_MIN, 32, 1, BI_RGB},
    };
    for (const Case& c : cases)
    {
        DIBInfo info(c.width, c.height, c.depth);
        info.header.biPlanes = static_cast<WORD>(c.planes);
        info.header.biCompression = c.compression;
        // Starts out non-null so that the check below shows that a refusal also clears the
        // caller's pointer.
        void* bits = &info;
        EXPECT_EQ(CreateDIBSection(nullptr, info.Info(), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.name;
        EXPECT_EQ(bits, nullptr) << c.name;
    }
    // The colour table is found after biSize bytes: only known header sizes pass.
    for (DWORD headerSize : {12u, 41u, 0x7FFFFFF0u})
    {
        DIBInfo odd(4, 4, 8);
        odd.header.biSize = headerSize;
        EXPECT_EQ(CreateDIBSection(nullptr, odd.Info(), DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr) << headerSize;
    }
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(GdiDIBSectionTest, GetObjectDescribesTheSection)
{
    HBITMAP dib = MakeDIB(7, -3, 24);
    DIBSECTION section{};
    ASSERT_EQ(GetObjectW(dib, sizeof section, &section), int(sizeof section));
    EXPECT_EQ(section.dsBm.bmWidth, 7);
    EXPECT_EQ(section.dsBm.bmHeight, 3);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 24);
    // Seven pixels of 24 bits are 21 bytes, padded to 24.
    EXPECT_EQ(section.dsBm.bmWidthBytes, 24);
    EXPECT_NE(section.dsBm.bmBits, nullptr);
    // The row order survives only in the header's sign; bmHeight above is positive for either
    // order.
    EXPECT_EQ(section.dsBmih.biHeight, -3);
    // Without a buffer the call returns the size that a buffer would need.
    EXPECT_EQ(GetObjectW(dib, 0, nullptr), int(sizeof(DIBSECTION)));

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP ddb = CreateCompatibleBitmap(dc, 4, 4);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(ddb, sizeof bm, &bm), int(sizeof bm));
    // A bitmap that is not a DIB section gives out no address for its pixels.
    EXPECT_EQ(bm.bmBits, nullptr);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(GetObjectType(ddb), OBJ_BITMAP);
    EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC);
    DeleteObject(ddb);
    DeleteObject(dib);
    DeleteDC(dc);
    // The handle is dead by now, and the query reports this by returning 0.
    EXPECT_EQ(GetObjectW(dib, sizeof bm, &bm), 0);
}

TEST(GdiObjectTest, ABitmapLivesInOneDCAtATime)
{
    HBITMAP bitmap = MakeDIB(4, 4, 32);
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HGDIOBJ stock = SelectObject(first, bitmap);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(GetCurrentObject(first, OBJ_BITMAP), bitmap);
    // The bitmap is still selected into the first DC, so the second one refuses it, and deleting
    // it fails as well.
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(bitmap));
    // Selecting the former bitmap returns the one it replaces and frees that for another DC.
    EXPECT_EQ(SelectObject(first, stock), bitmap);
    EXPECT_NE(SelectObject(second, bitmap), nullptr);
    DeleteDC(second); // deselects
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH))); // stock objects stay
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH);
    DeleteDC(first);
    EXPECT_FALSE(DeleteDC(first));
}

TEST(GdiRegionTest, CombineOffsetAndQueries)
{
    struct Case
    {
        int mode;
        int type;
        RECT box;
        // How many rectangles the region is stored as, split into horizontal bands. The union has
        // three: (0, 0, 10, 5), (0, 5, 15, 10) and (5, 10, 15, 15). In the exclusive case the
        // middle band falls into two pieces, which makes four.
        int rectangles;
    };
    // a = (0, 0, 10, 10), b = (5, 5, 15, 15)
    const Case cases[] = {
        {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, 1},  {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, 3},
        {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, 4}, {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, 2},
        {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, 1},
    };
    for (const Case& c : cases)
    {
        HRGN a = CreateRectRgn(0, 0, 10, 10);
        HRGN b = CreateRectRgn(5, 5, 15, 15);
        HRGN result = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(result, a, b, c.mode), c.type) << c.mode;
        EXPECT_TRUE(Same(BoxOf(result), c.box)) << c.mode;
        // Called without a buffer, this returns the number of bytes needed, which sizes the buffer
        // below.
        const DWORD bytes = GetRegionData(result, 0, nullptr);
        EXPECT_EQ(bytes, sizeof(RGNDATAHEADER) + c.rectangles * sizeof(RECT)) << c.mode;
        std::vector<char> buffer(bytes);
        auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
        // A buffer even one byte short gets nothing, and the call returns 0.
        EXPECT_EQ(GetRegionData(result, bytes - 1, data), 0u);
        ASSERT_EQ(GetRegionData(result, bytes, data), bytes);
        EXPECT_EQ(data->rdh.nCount, DWORD(c.rectangles));
        DeleteObject(a);
        DeleteObject(b);
        DeleteObject(result);
    }

    HRGN region = CreateRectRgn(10, 10, 0, 0); // corners in any order
    EXPECT_TRUE(Same(BoxOf(region), RECT{0, 0, 10, 10}));
    EXPECT_EQ(OffsetRgn(region, 5, -5), SIMPLEREGION);
    EXPECT_TRUE(Same(BoxOf(region), RECT{5, -5, 15, 5}));
    HRGN empty = CreateRectRgn(0, 0, 0, 0);
    // The target may be one of the sources as well.
    EXPECT_EQ(CombineRgn(region, region, empty, RGN_AND), NULLREGION);
    // Every mode but RGN_COPY needs a second region.
    EXPECT_EQ(CombineRgn(region, region, nullptr, RGN_AND), ERROR);
    RECT box{};
    EXPECT_EQ(GetRgnBox(region, &box), NULLREGION);
    DeleteObject(region);
    DeleteObject(empty);
    EXPECT_EQ(GetRgnBox(region, nullptr), ERROR);
}

// Clip, viewport and saved states decide where fills and blits land.
TEST(GdiDrawingTest, FillsFollowViewportClipAndSavedStates)
{
    MemoryDC memory(8, 4);
    memory.Fill(RECT{0, 0, 8, 4}, RGB(0, 0, 255));
    // The returned number is the depth of the stack of saved states, so the first save gives 1.
    const int saved = SaveDC(memory.dc);
    EXPECT_EQ(saved, 1);
    SetViewportOrgEx(memory.dc, 2, 1, nullptr);
    HRGN clip = CreateRectRgn(0, 0, 4, 4); // device coordinates
    EXPECT_EQ(SelectClipRgn(memory.dc, clip), SIMPLEREGION);
    // With the viewport at (2, 1) this covers device x from -8 to 12 and y from -9 to 11. The
    // clip, which the viewport does not move, cuts it to the four left columns.
    memory.Fill(RECT{-10, -10, 10, 10}, RGB(255, 0, 0));
    HRGN reported = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 when a clip is set and 0 when there is none, as after the restore
    // below.
    EXPECT_EQ(GetClipRgn(memory.dc, reported), 1);
    EXPECT_TRUE(Same(BoxOf(reported), RECT{0, 0, 4, 4}));
    EXPECT_TRUE(RestoreDC(memory.dc, -1));
    EXPECT_EQ(GetClipRgn(memory.dc, reported), 0);
    POINT origin{};
    GetViewportOrgEx(memory.dc, &origin);
    EXPECT_EQ(origin.x, 0);
    // The only saved state is already used up, so there is nothing left to restore.
    EXPECT_FALSE(RestoreDC(memory.dc, -1));

    const auto pixels = ReadDCPixels(memory.dc, RECT{0, 0, 8, 4});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool red = x < 4;
            EXPECT_EQ(pixels[y * 8 + x], red ? kRed : kBlue) << x << "," << y;
        }
    DeleteObject(clip);
    DeleteObject(reported);
}

TEST(GdiDrawingTest, BlitsCopyAndOverlap)
{
    MemoryDC source(4, 4);
    source.Fill(RECT{0, 0, 2, 4}, RGB(255, 0, 0));
    source.Fill(RECT{2, 0, 4, 4}, RGB(0, 255, 0));
    MemoryDC target(8, 8);

    SetViewportOrgEx(source.dc, -1, 0, nullptr); // logical (1, 0) is device (0, 0)
    ASSERT_TRUE(BitBlt(target.dc, 0, 0, 4, 1, source.dc, 1, 0, SRCCOPY));
    SetViewportOrgEx(source.dc, 0, 0, nullptr);
    auto pixels = ReadDCPixels(target.dc, RECT{0, 0, 8, 8});
    EXPECT_EQ(pixels[0], kRed);
    EXPECT_EQ(pixels[2], kGreen);

    // Copying a DC onto itself with overlap reads the source before writing.
    target.Fill(RECT{0, 5, 8, 6}, RGB(0, 0, 255));
    ASSERT_TRUE(BitBlt(target.dc, 0, 6, 8, 2, target.dc, 0, 5, SRCCOPY));
    pixels = ReadDCPixels(target.dc, RECT{0, 0, 8, 8});
    EXPECT_EQ(pixels[6 * 8], kBlue);
    // Row 7 gets what row 6 held before the copy, which is still the untouched zero. A plain copy
    // from top to bottom would have carried the blue of row 5 down here as well.
    EXPECT_EQ(pixels[7 * 8], 0u);

    // An operation without a source needs none.
    target.Fill(RECT{0, 0, 8, 8}, RGB(0, 0, 255));
    EXPECT_TRUE(BitBlt(target.dc, 0, 0, 1, 1, nullptr, 0, 0, BLACKNESS));
    EXPECT_EQ(GetPixel(target.dc, 0, 0), RGB(0, 0, 0));
    EXPECT_FALSE(BitBlt(target.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
    // A source is given here, so it is the unsupported operation code that makes the call fail.
    EXPECT_FALSE(BitBlt(target.dc, 0, 0, 1, 1, source.dc, 0, 0, 0x12345678));
}

// Paint DCs of windows: a DC over a surface, offset by the window's origin and
// limited to its visible area.
TEST(GdiDrawingTest, SurfaceDCsDrawAtTheirOriginInsideTheirArea)
{
    cairo_surface_t* backing = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 10);
    HRGN visible = CreateRectRgn(0, 0, 5, 5);
    // The visible region counts from the DC's origin: its 5 by 5 pixels at (10, 2) cover x 10 to
    // 14 and y 2 to 6 of the surface.
    HDC dc = CreateDCForSurface(backing, POINT{10, 2}, visible, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetObjectType(dc), OBJ_DC);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetClipRgn(dc, clip), 1);
    EXPECT_TRUE(Same(BoxOf(clip), BoxOf(visible)));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT all{-50, -50, 50, 50};
    FillRect(dc, &all, red);
    // cairo may hold drawing back, so the surface is flushed before its memory is read directly.
    cairo_surface_flush(backing);
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(backing));
    const int stride = cairo_image_surface_get_stride(backing) / 4;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
        {
            const bool inside = x >= 10 && x < 15 && y >= 2 && y < 7;
            EXPECT_EQ(data[y * stride + x], inside ? kRed : 0u) << x << "," << y;
        }
    EXPECT_EQ(GetPixel(dc, 4, 4), RGB(255, 0, 0));
    // A pixel outside the visible area cannot be read, although the surface behind it has memory
    // there.
    EXPECT_EQ(GetPixel(dc, 5, 4), CLR_INVALID);

    // cairo drawing through the DC's surface starts at the DC's origin too.
    cairo_surface_t* view = CreateCairoSurfaceForDC(dc);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetCairoSurfaceDC(view), dc);
    cairo_t* cr = cairo_create(view);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 0, 0, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(view);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));

    DeleteObject(red);
    DeleteObject(clip);
    DeleteObject(visible);
    // The DC draws on the backing surface, so it goes first and the surface last.
    DeleteDC(dc);
    cairo_surface_destroy(backing);
}

// Bitmaps of depths cairo cannot draw get an ARGB32 stand-in that the DC's
// GDI drawing shares and that is written back into the bitmap.
TEST(GdiDrawingTest, CairoDrawsIntoA24BitBitmapThroughItsDC)
{
    MemoryDC memory(6, 4, 24);
    memory.Fill(RECT{0, 0, 6, 4}, RGB(0, 255, 0));
    cairo_surface_t* surface = CreateCairoSurfaceForDC(memory.dc);
    ASSERT_NE(surface, nullptr);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 3, 4);
    cairo_fill(cr);
    memory.Fill(RECT{5, 0, 6, 4}, RGB(0, 0, 255)); // GDI meanwhile draws into the same pixels
    // The read has to see cairo's drawing while the surface still exists, before its end writes
    // anything back.
    EXPECT_EQ(GetPixel(memory.dc, 0, 0), RGB(255, 0, 0));
    cairo_destroy(cr);

    // The surface's end writes pending drawing back into the bits.
    cairo_surface_destroy(surface);
    DIBSECTION section{};
    GetObjectW(memory.bitmap, sizeof section, &section);
    // The bitmap is top-down, so its memory begins with row 0, three bytes a pixel in the order
    // blue, green, red.
    const auto* row = static_cast<const uint8_t*>(section.dsBm.bmBits);
    EXPECT_EQ(row[2], 255); // red of pixel 0
    EXPECT_EQ(row[5 * 3], 255); // blue of pixel 5

    int width = 0, height = 0;
    const auto pixels = ReadBitmapPixels(memory.bitmap, &width, &height);
    ASSERT_EQ(width, 6);
    EXPECT_EQ(pixels[0], kRed);
    EXPECT_EQ(pixels[3], kGreen);
    EXPECT_EQ(pixels[5], kBlue);
}

// The stand-in covers what the clipped DC may draw into and grows when drawing reaches
// further; the rest of the bitmap is neither converted nor written back.
TEST(GdiDrawingTest, A24BitStandInHoldsOnlyTheDrawableArea)
{
    MemoryDC memory(8, 4, 24);
    memory.Fill(RECT{0, 0, 8, 4}, RGB(0, 255, 0));
    HRGN clip = CreateRectRgn(1, 1, 4, 3);
    SelectClipRgn(memory.dc, clip);
    cairo_surface_t* surface = CreateCairoSurfaceForDC(memory.dc);
    ASSERT_NE(surface, nullptr);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 1, 1, 3, 2);
    cairo_fill(cr);
    // Memory outside the drawable area is the bitmap's own while the stand-in lives.
    auto* bits = static_cast<uint8_t*>(memory.bits);
    // Eight pixels of three bytes are 24, already a multiple of four, so the rows have no padding.
    const int stride = 8 * 3;
    bits[3 * stride + 6 * 3] = 255; // pixel (6, 3) becomes blue-green
    EXPECT_EQ(GetPixel(memory.dc, 2, 2), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(memory.dc, 6, 3), CLR_INVALID); // outside the clip
    // A wider clip lets GDI draw further through the same stand-in, and a read sees all of it.
    SelectClipRgn(memory.dc, nullptr);
    memory.Fill(RECT{7, 0, 8, 4}, RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(memory.dc, 2, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(memory.dc, 7, 3), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(memory.dc, 6, 3), RGB(0, 255, 255));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    int width = 0, height = 0;
    const auto pixels = ReadBitmapPixels(memory.bitmap, &width, &height);
    ASSERT_EQ(width, 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // The four outcomes are GDI's fill in the last column, the byte changed by hand at (6,
            // 3), cairo's rectangle and the untouched green.
            const uint32_t want = x == 7                                  ? kBlue
                                  : x == 6 && y == 3                      ? 0xFF00FFFFu
                                  : x >= 1 && x < 4 && y >= 1 && y < 3 ? kRed
                                                                          : kGreen;
            EXPECT_EQ(pixels[y * 8 + x], want) << x << "," << y;
        }
    DeleteObject(clip);
}

TEST(GdiFontTest, MetricsExtentsAndText)
{
    LOGFONTW logFont{};
    // A negative height asks for a character height, which excludes the internal leading; this is
    // why the cell height minus that leading has to be 13 below.
    logFont.lfHeight = -13;
    logFont.lfWeight = FW_NORMAL;
    // The size of the literal includes its terminator, so the name is copied complete with its
    // end.
    std::memcpy(logFont.lfFaceName, u"DejaVu Sans", sizeof u"DejaVu Sans");
    HFONT font = CreateFontIndirectW(&logFont);
    ASSERT_NE(font, nullptr);
    LOGFONTW read{};
    ASSERT_EQ(GetObjectW(font, sizeof read, &read), int(sizeof read));
    EXPECT_EQ(read.lfHeight, -13);

    MemoryDC memory(60, 20);
    memory.Fill(RECT{0, 0, 60, 20}, RGB(255, 255, 255));
    SelectObject(memory.dc, font);
    TEXTMETRICW metrics{};
    ASSERT_TRUE(GetTextMetricsW(memory.dc, &metrics));
    EXPECT_EQ(metrics.tmHeight - metrics.tmInternalLeading, 13);
    EXPECT_GT(metrics.tmAscent, metrics.tmDescent);
    SIZE one{}, two{};
    ASSERT_TRUE(GetTextExtentPoint32W(memory.dc, u"W", 1, &one));
    ASSERT_TRUE(GetTextExtentPoint32W(memory.dc, u"WW", 2, &two));
    EXPECT_GT(one.cx, 5);
    // Holds only if each character advances by whole pixels and the pair is not kerned.
    EXPECT_EQ(two.cx, 2 * one.cx);
    EXPECT_EQ(one.cy, metrics.tmHeight);

    // Otherwise the text would bring a filled background of its own along.
    SetBkMode(memory.dc, TRANSPARENT);
    SetTextColor(memory.dc, RGB(0, 0, 0));
    ASSERT_TRUE(TextOutW(memory.dc, 2, 2, u"Hi", 2));
    const auto pixels = ReadDCPixels(memory.dc, RECT{0, 0, 60, 20});
    int dark = 0;
    // Only the blue byte is examined, which is enough for black on white: the background has 255
    // there, and faint edge pixels are not counted.
    for (uint32_t p : pixels)
        dark += (p & 0xFF) < 128;
    EXPECT_GT(dark, 10);
    // The font is taken out of the DC before it is deleted.
    SelectObject(memory.dc, GetStockObject(SYSTEM_FONT));
    EXPECT_TRUE(DeleteObject(font));
}

} // namespace GdiTestLocal
