/*
 * Checks who owns a bitmap's GDI handle and when it dies, how pixels are laid out and read back at
 * several depths, and what scaling, masking and the Cairo-backed bitmap produce. Shares and images
 * hold one common handle that goes with the last of them, so those tests delete objects by hand
 * and then ask GDI whether the handle still lives. Pixels are set through an accessor or a draw
 * surface and read through GetBitmapPixel or the raw bits. A short test of the UTF-8 case helpers
 * closes the file.
 */
#include "Velmo/Graphics/BitmapTransforms.h"
#include "Velmo/Graphics/CairoBitmap.h"
#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/GDIHelpers.h"
#include "Velmo/Graphics/Image.h"
#include "Velmo/Graphics/RGBPixelAccess.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/System/Utf16Converter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace BitmapTestLocal
{

using namespace Velmo;
using namespace Velmo::Graphics;
using Core::C2DPoint;
using Core::C2DSize;
using Core::CColor;

namespace
{
// GetObjectType gives 0 for a deleted handle, so this can be asked after the owner is gone. Ask
// before creating another bitmap, since GDI may hand out an old handle value again.
bool IsLiveBitmap(Win32::HBITMAP bitmap)
{
    return Win32::GetObjectType(bitmap) == Win32::OBJ_BITMAP;
}

// Channels run from 0 to 1. The ASSERT leaves this helper and not the calling test, and it is the
// reason for the void return type.
void Fill(IBitmap& bitmap, double r, double g, double b, double a = 1.0)
{
    std::unique_ptr<IDrawSurface> surface(bitmap.CreateDrawSurface());
    ASSERT_NE(surface, nullptr);
    surface->GetSource().SetRGBA(r, g, b, a);
    surface->Paint();
}
} // namespace

TEST(BitmapTest, EmptyDIBBitmapKeepsItsDepthAndOffersNothing)
{
    CDIBBitmap bitmap(C2DSize(0, 0), 32);
    EXPECT_EQ(bitmap.GetBitsPerPixel(), 32);
    EXPECT_EQ(bitmap.GetHBITMAP(), nullptr);
    EXPECT_EQ(bitmap.GetBits(), nullptr);
    // With no pixels behind the bitmap this has nothing to clear and must simply return. The
    // stored depth is what SetSize below builds the first real bitmap from.
    bitmap.Clear();
    EXPECT_EQ(bitmap.CreatePixelAccess(), nullptr);
    EXPECT_EQ(bitmap.CreateDrawSurface(), nullptr);
    bitmap.SetSize(C2DSize(3, 2));
    EXPECT_EQ(bitmap.GetSize(), C2DSize(3, 2));
    bitmap.SetSize(C2DSize(3, 2)); // the same size keeps the bitmap
    EXPECT_NE(bitmap.GetHBITMAP(), nullptr);
}

TEST(BitmapTest, SharesKeepTheHandleUntilTheLastOne)
{
    // Held by raw pointers because the test picks the moment at which one share goes while the
    // others stay.
    auto* first = new CDIBBitmap(C2DSize(4, 4), 32);
    const Win32::HBITMAP handle = first->GetHBITMAP();
    ISharedBitmap* second = first->Share();
    EXPECT_EQ(first->GetShareCount(), 2);
    EXPECT_EQ(second->GetShareCount(), 2);
    EXPECT_EQ(second->GetHBITMAP(), handle);
    delete first;
    EXPECT_EQ(second->GetShareCount(), 1);
    EXPECT_TRUE(IsLiveBitmap(handle));

    // SetHBITMAP leaves the other shares on the old handle.
    ISharedBitmap* third = second->Share();
    // Moves this one share to a new 2 by 2 handle. `third` is then the last holder of the old
    // handle, so its count falls to 1 and deleting it destroys the bitmap.
    dynamic_cast<CSharedBitmap*>(second)->SetHBITMAP(CreateDIBSectionBitmap(C2DSize(2, 2), 32));
    EXPECT_EQ(third->GetHBITMAP(), handle);
    EXPECT_EQ(third->GetShareCount(), 1);
    EXPECT_NE(second->GetHBITMAP(), handle);
    delete third;
    EXPECT_FALSE(IsLiveBitmap(handle));
    delete second;
}

TEST(BitmapTest, ImagesShareTheBitmapsHandle)
{
    auto* bitmap = new CDIBBitmap(C2DSize(3, 2), 32);
    const Win32::HBITMAP handle = bitmap->GetHBITMAP();
    std::unique_ptr<ISharedImage> image(bitmap->CreateImage());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetHBITMAP(), handle);
    // The image counts as a share next to the bitmap itself, which is why the handle outlives the
    // bitmap below.
    EXPECT_EQ(bitmap->GetShareCount(), 2);
    delete bitmap;
    EXPECT_TRUE(IsLiveBitmap(handle));
    EXPECT_EQ(image->GetSize(), C2DSize(3, 2));
    image.reset();
    EXPECT_FALSE(IsLiveBitmap(handle));
}

TEST(BitmapTest, AdapterCanGiveItsHandleAway)
{
    Win32::HBITMAP handle = CreateDIBSectionBitmap(C2DSize(2, 2), 32);
    {
        // The inner block makes the adapter's destructor run before the handle is checked.
        // DetachHBITMAP empties the adapter, while ReleaseOwnership just stops it from deleting;
        // either way the test has to delete the handle.
        CBitmapAdapter adapter(handle);
        EXPECT_EQ(adapter.DetachHBITMAP(), handle);
        EXPECT_EQ(adapter.GetHBITMAP(), nullptr);
    }
    EXPECT_TRUE(IsLiveBitmap(handle));
    {
        CBitmapAdapter adapter(handle);
        adapter.ReleaseOwnership();
    }
    EXPECT_TRUE(IsLiveBitmap(handle));
    Win32::DeleteObject(handle);
}

// Each depth's accessor: what a written colour reads back as, and where it lies in memory.
TEST(BitmapTest, PixelAccessByDepth)
{
    struct Case
    {
        int depth;
        CColor written;
        CColor read;
    };
    // 8 bits keep one grey level, so pure red comes back as 63 in the three channels. At 16 bits a
    // channel has 5 bits, and the values used here, 0 and 255, survive the trip exactly.
    const Case cases[] = {
        {32, CColor(10, 20, 30), CColor(10, 20, 30)},
        {24, CColor(10, 20, 30), CColor(10, 20, 30)},
        {8, CColor(255, 0, 0), CColor(63, 63, 63)},
        {16, CColor(255, 0, 255), CColor(255, 0, 255)},
        {1, CColor(255, 255, 255), CColor(255, 255, 255)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        CDIBBitmap bitmap(C2DSize(5, 10), c.depth);
        bitmap.Clear();
        std::unique_ptr<IRGBPixelAccess> access(bitmap.CreatePixelAccess());
        ASSERT_NE(access, nullptr);
        access->SetPixel(C2DPoint(0, 0), c.written);
        EXPECT_EQ(access->GetPixel(C2DPoint(0, 0)), c.read);
        EXPECT_EQ(access->GetPixel(C2DPoint(1, 0)), CColor(0, 0, 0));
        // Positions outside read black and write nothing.
        access->SetPixel(C2DPoint(5, 0), CColor(1, 2, 3));
        // Without a bounds check, (-1, 9) at 32 bits would land on the last pixel of the row
        // before, and (5, 0) on the first pixel of the row after.
        access->SetPixel(C2DPoint(-1, 9), CColor(1, 2, 3));
        EXPECT_EQ(access->GetPixel(C2DPoint(5, 0)), CColor(0, 0, 0));
    }

    CDIBBitmap alpha(C2DSize(2, 2), 32);
    std::unique_ptr<IRGBPixelAccess>(alpha.CreatePixelAccess())->SetPixel(C2DPoint(1, 1), CColor(10, 20, 30));
    // 32-bit rows run from the top, so (1, 1) of this 2 by 2 picture is pixel 2 + 1 = 3. Byte 3 of
    // a pixel is alpha, which SetPixel has to make opaque.
    EXPECT_EQ(static_cast<const uint8_t*>(alpha.GetBits())[(2 + 1) * 4 + 3], 255);

    // 16-bit rows count from the bottom: (0, 0) is in the last row of memory.
    CDIBBitmap sixteen(C2DSize(3, 10), 16);
    sixteen.Clear();
    std::unique_ptr<IRGBPixelAccess>(sixteen.CreatePixelAccess())->SetPixel(C2DPoint(0, 0), CColor(255, 255, 255));
    const auto* words = static_cast<const uint16_t*>(sixteen.GetBits());
    // A row of 3 pixels takes 6 bytes, padded to 8, or 4 words, so the last of 10 rows starts at
    // word 36. White is 0x7FFF because 5-5-5 leaves the top bit unused.
    EXPECT_EQ(words[9 * 4], 0x7FFF);
    EXPECT_EQ(words[0], 0);
}

TEST(BitmapTest, ClearZeroesThePaddedRows)
{
    CDIBBitmap bitmap(C2DSize(5, 3), 24);
    auto* bytes = static_cast<uint8_t*>(bitmap.GetBits());
    std::memset(bytes, 0xAB, 16 * 3);
    bitmap.Clear();
    // A row holds 15 bytes of pixels and 1 of padding, and the loop covers the padding too.
    for (int i = 0; i < 16 * 3; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(GetBitmapPixel(bitmap, C2DPoint(5, 0)), CColor(0, 0, 0));
}

TEST(BitmapTest, GetBitmapPixelChecksBounds)
{
    CDIBBitmap bitmap(C2DSize(2, 2), 32);
    Fill(bitmap, 1, 0, 0);
    EXPECT_EQ(GetBitmapPixel(bitmap, C2DPoint(1, 1)), CColor(255, 0, 0));
    for (const C2DPoint& outside : {C2DPoint(2, 0), C2DPoint(0, 2), C2DPoint(-1, 0), C2DPoint(0, -1)})
        EXPECT_EQ(GetBitmapPixel(bitmap, outside), CColor(0, 0, 0));
    CDIBBitmap none(C2DSize(0, 0), 32);
    EXPECT_EQ(GetBitmapPixel(none, C2DPoint(0, 0)), CColor(0, 0, 0));
}

TEST(BitmapTest, ScaleRoundsHalfAwayAndKeepsTheDepth)
{
    CDIBBitmap source(C2DSize(5, 3), 24);
    Fill(source, 0, 0, 1);
    std::unique_ptr<ISharedBitmap> scaled(ScaleBitmap(source, 0.5));
    // 2.5 becomes 3 and 1.5 becomes 2. Rounding half to even would give a width of 2.
    EXPECT_EQ(scaled->GetSize(), C2DSize(3, 2));
    EXPECT_EQ(scaled->GetBitsPerPixel(), 24);
    EXPECT_EQ(GetBitmapPixel(*scaled, C2DPoint(1, 1)), CColor(0, 0, 255));
    std::unique_ptr<ISharedBitmap> doubled(ScaleBitmap(source, 2));
    EXPECT_EQ(doubled->GetSize(), C2DSize(10, 6));
    // The far corner is still full blue, so enlarging mixes in nothing from beyond the source's
    // edge.
    EXPECT_EQ(GetBitmapPixel(*doubled, C2DPoint(9, 5)), CColor(0, 0, 255));
}

TEST(BitmapTest, MasksCombineAndExtract)
{
    CDIBBitmap colour(C2DSize(2, 1), 32);
    std::unique_ptr<IRGBPixelAccess> access(colour.CreatePixelAccess());
    access->SetPixel(C2DPoint(0, 0), CColor(200, 100, 50));
    access->SetPixel(C2DPoint(1, 0), CColor(200, 100, 50));
    CDIBBitmap mask(C2DSize(2, 1), 8);
    std::unique_ptr<IRGBPixelAccess> maskAccess(mask.CreatePixelAccess());
    maskAccess->SetPixel(C2DPoint(0, 0), CColor(255, 255, 255));
    maskAccess->SetPixel(C2DPoint(1, 0), CColor(0, 0, 0));
    std::unique_ptr<ISharedBitmap> combined(CombineWithMask(colour, mask));
    const auto* pixels = static_cast<const uint32_t*>(combined->GetBits());
    EXPECT_EQ(pixels[0], 0xFFC86432u);
    // A black mask pixel clears the colour along with the alpha, as premultiplied pixels require.
    EXPECT_EQ(pixels[1], 0u);

    // A mask of another size is fitted to the colour picture, never read beyond its pixels.
    CDIBBitmap small(C2DSize(1, 1), 32);
    Fill(small, 1, 1, 1);
    std::unique_ptr<ISharedBitmap> fitted(CombineWithMask(colour, small));
    EXPECT_EQ(static_cast<const uint32_t*>(fitted->GetBits())[0] >> 24, 255u);
    // The small mask is not stretched: pixel 1 has no mask pixel over it and ends fully
    // transparent.
    EXPECT_EQ(static_cast<const uint32_t*>(fitted->GetBits())[1], 0u);

    CDIBBitmap translucent(C2DSize(2, 1), 32);
    Fill(translucent, 0, 0, 0, 0.5);
    std::unique_ptr<ISharedBitmap> alpha(ExtractAlphaMask(translucent));
    EXPECT_EQ(alpha->GetBitsPerPixel(), 8);
    // Half alpha, 127.5 of 255, comes out as grey 128.
    EXPECT_EQ(GetBitmapPixel(*alpha, C2DPoint(1, 0)), CColor(128, 128, 128));
}

TEST(BitmapTest, CairoBitmapOverAnImageSurface)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 3, 2);
    CCairoBitmap bitmap(surface);
    cairo_surface_destroy(surface); // the bitmap keeps its own reference
    EXPECT_EQ(bitmap.GetHBITMAP(), nullptr);
    EXPECT_EQ(bitmap.GetSize(), C2DSize(3, 2));
    // Cairo stores RGB24 in 32-bit units, but the depth reported counts the colour bits.
    EXPECT_EQ(bitmap.GetBitsPerPixel(), 24);
    Fill(bitmap, 0, 1, 0);
    EXPECT_EQ(GetBitmapPixel(bitmap, C2DPoint(2, 1)), CColor(0, 255, 0));
    bitmap.Clear();
    EXPECT_EQ(GetBitmapPixel(bitmap, C2DPoint(2, 1)), CColor(0, 0, 0));
    EXPECT_EQ(bitmap.CreateImage(), nullptr);

    cairo_surface_t* a1 = cairo_image_surface_create(CAIRO_FORMAT_A1, 8, 1);
    CCairoBitmap mono(a1);
    cairo_surface_destroy(a1);
    EXPECT_EQ(mono.GetBitsPerPixel(), 1);
    EXPECT_EQ(mono.CreatePixelAccess(), nullptr);
}

TEST(BitmapTest, CaseHelpers)
{
    System::CUtf16Converter converter;
    // ß has no single-letter capital in the simple case mapping, so it stays as it is.
    EXPECT_STREQ(ToUpperUTF8("straße äb", converter), "STRAßE ÄB");
    EXPECT_STREQ(ToLowerUTF8("ÉCOLE Ω", converter), "école ω");
    EXPECT_EQ(ToLowerUTF8(nullptr, converter), nullptr);
}

} // namespace BitmapTestLocal
