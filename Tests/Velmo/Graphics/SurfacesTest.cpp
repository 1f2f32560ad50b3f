/*
 * Draws with cairo into GDI bitmaps and device contexts, then reads the pixels back to check that
 * both sides agree on memory, origin and clip. DCWith selects a bitmap into a memory DC,
 * CreateDrawSurfaceForDC wraps that DC, and the drawing must be finished, by releasing the surface
 * or asking for the bits, before other depths show it. Further tests cover offscreens, regions,
 * PNG output and window DCs. Handles made directly through GDI are deleted by the tests, and a
 * bitmap is deselected before its owner frees it.
 */
#include "Platform/Win32/GdiInternal.h"
#include "Platform/Win32/GdiTesting.h"
#include "Velmo/Graphics/AdaptedCairoSurface.h"
#include "Velmo/Graphics/AdaptedDrawSurface.h"
#include "Velmo/Graphics/BitmapTransforms.h"
#include "Velmo/Graphics/CairoSurfaces.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/GDIHelpers.h"
#include "Velmo/Graphics/Offscreen.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/Graphics/Simple2DRegion.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace SurfacesTestLocal
{

using namespace Velmo;
using namespace Velmo::Graphics;
using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;
using Core::CColor;

namespace
{
// Exact comparison is enough here, because the regions under test have whole-number coordinates.
bool Same(const C2DRectangle& a, const C2DRectangle& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// A memory DC holding a bitmap (it stays the bitmap's owner's).
struct DCWith
{
    // dc must stay declared ahead of old: members are initialized in declaration order, and the
    // initializer of old selects the bitmap into dc.
    Win32::HDC dc = Win32::CreateCompatibleDC(nullptr);
    Win32::HGDIOBJ old;
    explicit DCWith(const IBitmap& bitmap) : old(Win32::SelectObject(dc, bitmap.GetHBITMAP())) {}
    ~DCWith()
    {
        // Putting the previous object back first releases the bitmap from the DC, so its owner can
        // delete it afterwards.
        Win32::SelectObject(dc, old);
        Win32::DeleteDC(dc);
    }
};
} // namespace

TEST(SurfacesTest, A32BitDIBIsDrawnInPlaceAndAnswersItsDC)
{
    // 32 bits per pixel matches cairo's own pixel layout, which is why an image surface can lie
    // directly over the DIB's memory.
    CDIBBitmap bitmap(C2DSize(4, 4), 32);
    DCWith memory(bitmap);
    std::unique_ptr<IAdaptedDrawSurface> surface(CreateDrawSurfaceForDC(memory.dc));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetInterface(DeviceContextInterfaceId), memory.dc);
    auto* context = static_cast<cairo_t*>(surface->GetInterface(CairoContextInterfaceId));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(cairo_surface_get_type(cairo_get_target(context)), CAIRO_SURFACE_TYPE_IMAGE);
    surface->GetSource().SetRGB(0, 1, 0);
    surface->Paint();
    // No flush needed: cairo wrote the DIB's own memory.
    EXPECT_EQ(static_cast<const uint32_t*>(bitmap.GetBits())[5], 0xFF00FF00u);
    auto* target = static_cast<IBitmap*>(surface->GetInterface(TargetBitmapInterfaceId));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetHBITMAP(), bitmap.GetHBITMAP());
    EXPECT_EQ(surface->GetInterface(TargetBitmapInterfaceId), target); // made once
    // Detach hands the DC back once. The second call returns null because the surface no longer
    // holds one.
    EXPECT_EQ(surface->Detach(), memory.dc);
    EXPECT_EQ(surface->Detach(), nullptr);
}

TEST(SurfacesTest, TheDCViewportAndClipMoveIntoTheContext)
{
    CDIBBitmap bitmap(C2DSize(40, 40), 32);
    DCWith memory(bitmap);
    // The viewport origin is set before the context is created, since creation is what reads it
    // and takes it over.
    Win32::SetViewportOrgEx(memory.dc, 10, 20, nullptr);
    Win32::HRGN a = Win32::CreateRectRgn(0, 0, 5, 5);
    Win32::HRGN b = Win32::CreateRectRgn(20, 20, 30, 25);
    Win32::CombineRgn(a, a, b, Win32::RGN_OR);
    Win32::SelectClipRgn(memory.dc, a);
    cairo_t* context = CreateCairoContextForDC(memory.dc);
    ASSERT_NE(context, nullptr);
    cairo_matrix_t matrix;
    cairo_get_matrix(context, &matrix);
    EXPECT_EQ(matrix.x0, 10);
    EXPECT_EQ(matrix.y0, 20);
    // The DC's own origin must be back at zero; if it stayed at (10, 20), GDI drawing through the
    // context's translation would be shifted twice.
    Win32::POINT origin{-1, -1};
    Win32::GetViewportOrgEx(memory.dc, &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    // GDI clip regions are in device pixels, but cairo lists the clip in user space. With the
    // translation of (10, 20), the device corner (0, 0) is therefore reported as (-10, -20).
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(context);
    ASSERT_EQ(list->num_rectangles, 2);
    EXPECT_EQ(list->rectangles[0].x, -10);
    EXPECT_EQ(list->rectangles[0].y, -20);
    EXPECT_EQ(list->rectangles[1].width, 10);
    EXPECT_EQ(list->rectangles[1].height, 5);
    cairo_rectangle_list_destroy(list);

    // Back to GDI: the translation and the clip (of a rotated rectangle: its box) go into the DC.
    cairo_reset_clip(context);
    // The arctangent of 1 is 45 degrees. The square's corners land at about (10, 20), (17.07,
    // 27.07), (10, 34.14) and (2.93, 27.07), so rounding outward gives the box 2, 20, 18, 35
    // expected below.
    cairo_rotate(context, std::atan(1.0));
    cairo_rectangle(context, 0, 0, 10, 10);
    cairo_clip(context);
    // cairo keeps the clip in device space, so resetting the matrix now does not move it.
    cairo_identity_matrix(context);
    // The saved state is restored further down, which undoes the viewport and clip changes made
    // for this check.
    Win32::SaveDC(memory.dc);
    OffsetViewportToContext(context, memory.dc);
    SelectContextClipIntoDC(context, memory.dc);
    // GetClipRgn copies into a region that must already exist, and returns 1 when the DC has a
    // clip.
    Win32::HRGN clip = Win32::CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(Win32::GetClipRgn(memory.dc, clip), 1);
    Win32::RECT box{};
    Win32::GetRgnBox(clip, &box);
    // cairo's extents of the turned square around (10, 20), whole device pixels outward.
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 20);
    EXPECT_EQ(box.right, 18);
    EXPECT_EQ(box.bottom, 35);
    Win32::RestoreDC(memory.dc, -1);

    cairo_destroy(context);
    for (Win32::HRGN r : {a, b, clip})
        Win32::DeleteObject(r);
}

TEST(SurfacesTest, DCClippedToNothingDrawsNothing)
{
    CDIBBitmap bitmap(C2DSize(4, 4), 32);
    bitmap.Clear();
    DCWith memory(bitmap);
    // An empty region is a clip that excludes every pixel, unlike a null region, which would
    // remove the clip. The surface must still be created, and painting white must leave the
    // cleared pixel at 0.
    Win32::HRGN empty = Win32::CreateRectRgn(0, 0, 0, 0);
    Win32::SelectClipRgn(memory.dc, empty);
    std::unique_ptr<IAdaptedDrawSurface> surface(CreateDrawSurfaceForDC(memory.dc));
    ASSERT_NE(surface, nullptr);
    surface->GetSource().SetRGB(1, 1, 1);
    surface->Paint();
    EXPECT_EQ(static_cast<const uint32_t*>(bitmap.GetBits())[0], 0u);
    Win32::DeleteObject(empty);
}

TEST(SurfacesTest, OtherDepthsGoThroughADC)
{
    // cairo has no matching 24-bit image format, so the direct wrapper refuses the handle, while
    // CreateCairoSurfaceForBitmap still supplies a surface for reading.
    CDIBBitmap bitmap(C2DSize(3, 3), 24);
    EXPECT_EQ(CreateCairoSurfaceForHBITMAP(bitmap.GetHBITMAP()), nullptr);
    cairo_surface_t* reading = CreateCairoSurfaceForBitmap(bitmap);
    ASSERT_NE(reading, nullptr);
    cairo_surface_destroy(reading);

    // Drawing through the bitmap's surface reaches its 24-bit memory once the surface goes.
    std::unique_ptr<IDrawSurface> surface(bitmap.CreateDrawSurface());
    ASSERT_NE(surface, nullptr);
    EXPECT_NE(surface->GetInterface(DeviceContextInterfaceId), nullptr);
    surface->GetSource().SetRGB(1, 0, 0);
    surface->Paint();
    // 24-bit DIB pixels are stored blue, green, red, so byte 2 is the first pixel's red and byte 0
    // its blue.
    EXPECT_EQ(static_cast<const uint8_t*>(bitmap.GetBits())[2], 255); // GetBits writes pending drawing back
    surface->GetSource().SetRGB(0, 0, 1);
    surface->Paint();
    // Releasing the surface is the other moment at which pending drawing reaches the bitmap.
    surface.reset();
    EXPECT_EQ(static_cast<const uint8_t*>(bitmap.GetBits())[0], 255);
    EXPECT_EQ(GetBitmapPixel(bitmap, C2DPoint(2, 2)), CColor(0, 0, 255));
}

TEST(SurfacesTest, DIBSectionHelpers)
{
    // One zero dimension is enough to get null instead of a bitmap.
    EXPECT_EQ(CreateDIBSectionBitmap(C2DSize(0, 10), 32), nullptr);
    Win32::HBITMAP mono = CreateDIBSectionBitmap(C2DSize(2, 2), 1);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(GetBitmapBitsPerPixel(mono), 1);
    Win32::HDC dc = Win32::CreateCompatibleDC(nullptr);
    Win32::HGDIOBJ old = Win32::SelectObject(dc, mono);
    // The query answers for what is selected right now. Once the DC's original bitmap is back,
    // which is not a DIB section, it returns null.
    EXPECT_EQ(GetSelectedDIBSection(dc), mono);
    EXPECT_EQ(Win32::GetPixel(dc, 0, 0), Win32::RGB(0, 0, 0));
    Win32::SetPixel(dc, 1, 0, Win32::RGB(255, 255, 255));
    EXPECT_EQ(Win32::GetPixel(dc, 1, 0), Win32::RGB(255, 255, 255));
    Win32::SelectObject(dc, old);
    EXPECT_EQ(GetSelectedDIBSection(dc), nullptr);
    Win32::DeleteDC(dc);
    Win32::DeleteObject(mono);
}

TEST(SurfacesTest, OffscreenPaintsIntoItsBitmap)
{
    CDDBOffscreen offscreen(C2DSize(6, 4), nullptr);
    EXPECT_EQ(offscreen.GetSize(), C2DSize(6, 4));
    EXPECT_EQ(GetBitmapBits(offscreen.GetHBITMAP()), nullptr); // device-dependent
    std::unique_ptr<IDrawSurface> surface(offscreen.CreateDrawSurface(nullptr));
    ASSERT_NE(surface, nullptr);
    surface->GetSource().SetRGB(0, 0, 1);
    surface->Paint();
    surface.reset();
    // A device-dependent bitmap has no bits to point at, so the pixels are read as a copy. There
    // are 6 * 4 = 24 of them, and index 23 is the bottom right one.
    const auto pixels = Win32::Testing::ReadBitmapPixels(offscreen.GetHBITMAP());
    ASSERT_EQ(pixels.size(), 24u);
    EXPECT_EQ(pixels[23], 0xFF0000FFu);

    // A single zero dimension collapses the whole size to 0 by 0, and no drawing surface is made.
    CDDBOffscreen empty(C2DSize(0, 4), nullptr);
    EXPECT_EQ(empty.GetSize(), C2DSize(0, 0));
    EXPECT_EQ(empty.CreateDrawSurface(nullptr), nullptr);
}

TEST(SurfacesTest, SimpleRegions)
{
    CSimple2DRegion region(C2DRectangle(0, 0, 10, 10));
    // The overlap of 0..10 and 5..15 is 5..10 on both axes. The next check shows that asking for
    // it leaves the region unchanged.
    EXPECT_TRUE(Same(region.GetIntersectionBox(C2DRectangle(5, 5, 10, 10)), C2DRectangle(5, 5, 5, 5)));
    EXPECT_TRUE(Same(region.GetBoundingBox(), C2DRectangle(0, 0, 10, 10)));
    // The caller owns the clone, and moving it must not move the region it came from.
    std::unique_ptr<ISimple2DRegion> copy(region.Clone());
    copy->Offset(C2DPoint(3, 4));
    EXPECT_TRUE(Same(copy->GetBoundingBox(), C2DRectangle(3, 4, 10, 10)));
    EXPECT_TRUE(Same(region.GetBoundingBox(), C2DRectangle(0, 0, 10, 10)));
    // The two rectangles do not touch, so nothing remains; the HRGN must report the same, and the
    // clone keeps its area.
    region.Intersect(C2DRectangle(20, 20, 5, 5));
    EXPECT_TRUE(region.IsEmpty());
    EXPECT_TRUE(IsRegionEmpty(region.GetHRGN()));
    EXPECT_FALSE(copy->IsEmpty());
}

TEST(SurfacesTest, SaveBitmapAsPNG)
{
    Tests::CTemporaryFolder folder;
    CDIBBitmap bitmap(C2DSize(3, 2), 24);
    const std::string path = folder.Path() + "/picture.png";
    ASSERT_TRUE(SaveBitmapAsPNG(bitmap, path.c_str()));
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_image_surface_get_width(read), 3);
    cairo_surface_destroy(read);
    // Saving does not create missing folders, it reports failure.
    EXPECT_FALSE(SaveBitmapAsPNG(bitmap, (folder.Path() + "/missing/picture.png").c_str()));
    // This path was writable above, so the failure comes from the empty bitmap.
    CDIBBitmap none(C2DSize(0, 0), 32);
    EXPECT_FALSE(SaveBitmapAsPNG(none, path.c_str()));
}

// GDI drawing inside a cairo drawing, as native widgets printed into a back
// buffer do: both land in the same pixels, at cairo's origin and inside its clip.
TEST(SurfacesTest, GDIDrawsIntoASurfaceAtItsOriginAndClip)
{
    // 32 bits is drawn in place and 24 bits is written back later, so the order of flushing and
    // detaching matters differently for each.
    for (int depth : {32, 24})
    {
        SCOPED_TRACE(depth);
        CDIBBitmap bitmap(C2DSize(20, 20), depth);
        bitmap.Clear();
        DCWith memory(bitmap);
        std::unique_ptr<IAdaptedDrawSurface> surface(CreateDrawSurfaceForDC(memory.dc));
        ASSERT_NE(surface, nullptr);
        // The translation puts the 4 by 4 clip at device pixels 5..8 across and 6..9 down.
        // Clearing the path afterwards keeps that rectangle out of the later FillPath.
        surface->GetTransform().Translate(5, 6);
        surface->GetPath().Rectangle(0, 0, 4, 4);
        surface->ClipWithPath();
        surface->GetPath().Clear();

        auto* hdc = static_cast<Win32::HDC>(surface->GetInterface(DeviceContextInterfaceId));
        ASSERT_EQ(hdc, memory.dc);
        auto* context = static_cast<cairo_t*>(surface->GetInterface(CairoContextInterfaceId));
        // Pending cairo drawing has to be in the pixels before GDI touches them, and MarkDirty
        // afterwards tells cairo that they changed behind its back.
        surface->Flush();
        Win32::SaveDC(hdc);
        OffsetViewportToContext(context, hdc);
        SelectContextClipIntoDC(context, hdc);
        Win32::HBRUSH red = Win32::CreateSolidBrush(Win32::RGB(255, 0, 0));
        // Far larger than the bitmap, so the clip alone decides where red appears.
        const Win32::RECT all{-100, -100, 100, 100};
        Win32::FillRect(hdc, &all, red);
        Win32::DeleteObject(red);
        Win32::RestoreDC(hdc, -1);
        surface->MarkDirty();

        // cairo draws on top of what GDI drew.
        surface->GetSource().SetRGB(0, 0, 1);
        surface->GetPath().Rectangle(0, 0, 1, 1);
        surface->FillPath();
        EXPECT_EQ(surface->Detach(), memory.dc);
        surface.reset();
        Win32::SelectObject(memory.dc, memory.old); // writes pending drawing back
        // Selecting the bitmap again and keeping the returned object leaves the destructor of
        // DCWith with a valid pair to undo.
        memory.old = Win32::SelectObject(memory.dc, bitmap.GetHBITMAP());

        // (5, 6) is the blue pixel on top of the red and (8, 9) the last one inside the clip. (9,
        // 9) and (4, 6) lie just outside it to the right and left.
        EXPECT_EQ(GetBitmapPixel(bitmap, C2DPoint(5, 6)), CColor(0, 0, 255));
        EXPECT_EQ(GetBitmapPixel(bitmap, C2DPoint(8, 9)), CColor(255, 0, 0));
        EXPECT_EQ(GetBitmapPixel(bitmap, C2DPoint(9, 9)), CColor(0, 0, 0));
        EXPECT_EQ(GetBitmapPixel(bitmap, C2DPoint(4, 6)), CColor(0, 0, 0));
    }
}

// A paint DC of a window (a DC over the window system's backing surface) gets
// the same drawing surface as any other DC.
TEST(SurfacesTest, PaintDCOfAWindow)
{
    cairo_surface_t* backing = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 20);
    Win32::HRGN update = Win32::CreateRectRgn(2, 2, 8, 8);
    const auto window = reinterpret_cast<Win32::HWND>(uintptr_t(0x4711));
    // The DC's pixel (0, 0) is the backing's (10, 5), and the update region is given in DC
    // coordinates, covering 2 to 7 on both axes.
    Win32::HDC dc = Win32::CreateDCForSurface(backing, Win32::POINT{10, 5}, update, window);
    EXPECT_EQ(Win32::WindowFromDC(dc), window);
    Win32::SetViewportOrgEx(dc, 1, 1, nullptr);
    std::unique_ptr<IAdaptedDrawSurface> surface(CreateDrawSurfaceForDC(dc));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetInterface(DeviceContextInterfaceId), dc);
    surface->GetSource().SetRGB(0, 1, 0);
    surface->Paint();
    surface->GetPath().Rectangle(0, 0, 1, 1);
    surface->GetSource().SetRGB(1, 0, 0);
    // With the origin at (1, 1) the red square falls on DC pixel (1, 1), outside the update
    // region, so that pixel must stay 0.
    surface->FillPath(); // at the DC's former viewport origin
    surface.reset();
    const auto pixels = Win32::Testing::ReadDCPixels(dc, Win32::RECT{0, 0, 10, 10});
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_EQ(pixels[2 * 10 + 2], 0xFF00FF00u);
    EXPECT_EQ(pixels[1 * 10 + 1], 0u);
    EXPECT_EQ(pixels[7 * 10 + 7], 0xFF00FF00u);
    EXPECT_EQ(pixels[8 * 10 + 8], 0u);
    // cairo requires a flush before its image data is read directly.
    cairo_surface_flush(backing);
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(backing));
    // The same green pixel seen from the backing: DC pixel (2, 2) is row 5 + 2, column 10 + 2,
    // with 30 pixels to a row.
    EXPECT_EQ(data[(5 + 2) * 30 + 10 + 2], 0xFF00FF00u);
    Win32::ReleaseDC(window, dc);
    EXPECT_EQ(Win32::GetObjectType(dc), 0u);
    Win32::DeleteObject(update);
    cairo_surface_destroy(backing);
}

} // namespace SurfacesTestLocal
