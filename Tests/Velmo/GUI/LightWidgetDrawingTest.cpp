/*
 * Draws small trees of test widgets onto in-memory surfaces and checks the outcome through pixels,
 * draw counts and back-buffer sizes. A test builds its widgets as locals, links them with
 * AddChild, and then asks the root's recursive graphics to draw or hit-test the whole tree. Pixels
 * are read only after the surface is flushed, because drawing may still be pending before that.
 * Children are added with ownership 0, so the trees are taken apart before the locals are
 * destroyed in reverse order, children first.
 */
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/Bitmap.h"
#include "Velmo/Graphics/CairoDrawSurface.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/SharedBitmap.h"

#include "LightWidgetTestHelpers.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace LightWidgetDrawingTestLocal
{

using namespace Velmo;
using namespace Velmo::GUI;
using namespace Velmo::GUI::Testing;
using Core::C2DPoint;
using Core::C2DSize;

namespace
{
// A white 32-bit bitmap and a surface drawing on it.
struct Canvas
{
    // The white fill makes untouched pixels read as kWhite, so a test can tell "not drawn" from
    // red or blue.
    explicit Canvas(C2DSize size) : bitmap(size, 32), surface(bitmap.CreateDrawSurface())
    {
        auto* bits = static_cast<uint32_t*>(bitmap.GetBits());
        for (int i = 0; i < size.width * size.height; ++i)
            bits[i] = 0xFFFFFFFF;
    }
    // Drops the top byte, so results compare with the plain RGB constants below. The index treats
    // rows as unpadded: on a 30-wide canvas (2, 2) is element 62. Coordinates are not
    // range-checked.
    uint32_t Pixel(int x, int y)
    {
        const auto* bits = static_cast<const uint32_t*>(bitmap.GetBits());
        return bits[y * bitmap.GetSize().width + x] & 0xFFFFFF;
    }
    // Declared before the surface, so it is built first and destroyed last; the surface is created
    // from it.
    Graphics::CDIBBitmap bitmap;
    std::unique_ptr<Graphics::IDrawSurface> surface;
};

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
} // namespace

// The root covers 0 to 19, the child 5 to 14 and the top widget 6 to 9 on both axes, so each
// sampled point singles out one layer. White at (7, 7) proves the top widget was drawn, since red
// and blue lie beneath it.
TEST(LightWidgetDrawing, ChildrenAreDrawnOverTheParentInOrderAndHiddenOnesAreSkipped)
{
    CTestWidget root(C2DSize(20, 20)), child(C2DSize(10, 10)), top(C2DSize(4, 4));
    child.graphics.colour = Core::CColor(0, 0, 255);
    top.graphics.colour = Core::CColor(255, 255, 255);
    root.AddChild(&child, 0, nullptr);
    root.AddChild(&top, 0, nullptr);
    child.SetPosition(C2DPoint(5, 5));
    top.SetPosition(C2DPoint(6, 6));
    Canvas canvas(C2DSize(30, 30));
    ASSERT_TRUE(canvas.surface);
    root.GetRecursiveGraphics().Draw(*canvas.surface);
    canvas.surface->Flush();
    EXPECT_EQ(canvas.Pixel(2, 2), kRed);
    EXPECT_EQ(canvas.Pixel(12, 12), kBlue);
    EXPECT_EQ(canvas.Pixel(7, 7), kWhite);    // the last child is on top
    EXPECT_EQ(canvas.Pixel(25, 25), kWhite);  // clipped to the root's size

    // With the child hidden, (12, 12) must show the root's red; the top widget ends at 9 and
    // cannot cover it.
    child.Show(false);
    Canvas again(C2DSize(30, 30));
    root.GetRecursiveGraphics().Draw(*again.surface);
    again.surface->Flush();
    EXPECT_EQ(again.Pixel(12, 12), kRed);
    root.RemoveAllChildren();
}

TEST(LightWidgetDrawing, OpacityIsAppliedByTheDrawerWhenItCanElseThroughABackBuffer)
{
    CTestWidget widget(C2DSize(10, 10)), child(C2DSize(2, 2));
    // A lone widget whose drawer accepts opacity gets 0.5 passed straight through, so no buffer is
    // created.
    widget.graphics.acceptsOpacity = true;
    widget.SetOpacity(0.5f);
    Canvas canvas(C2DSize(10, 10));
    widget.GetRecursiveGraphics().Draw(*canvas.surface);
    EXPECT_EQ(widget.graphics.lastOpacity, 0.5);
    EXPECT_EQ(widget.GetBackBufferSize(), C2DSize());
    EXPECT_EQ(widget.graphics.draws, 1);

    // With a child, the subtree must fade as one picture: the drawer now gets 1.0 and the opacity
    // is applied to the 10 by 10 buffer.
    widget.AddChild(&child, 0, nullptr);
    widget.GetRecursiveGraphics().Draw(*canvas.surface);
    EXPECT_EQ(widget.graphics.lastOpacity, 1.0);
    EXPECT_EQ(widget.GetBackBufferSize(), C2DSize(10, 10));
    widget.GetRecursiveGraphics().Draw(*canvas.surface);
    EXPECT_EQ(widget.graphics.draws, 3);  // not double-buffered: re-rendered every time

    // At opacity 0 rendering is skipped altogether, so the count stays at 3.
    widget.SetOpacity(0.0f);
    widget.GetRecursiveGraphics().Draw(*canvas.surface);
    EXPECT_EQ(widget.graphics.draws, 3);
    widget.RemoveAllChildren();
}

TEST(LightWidgetDrawing, DoubleBufferedSubtreeReRendersOnlyAfterAnInvalidationInside)
{
    CTestWidget widget(C2DSize(20, 20)), child(C2DSize(10, 10)), grandChild(C2DSize(5, 5));
    widget.AddChild(&child, 0, nullptr);
    child.AddChild(&grandChild, 0, nullptr);
    widget.SetDoubleBuffered(true);
    Canvas canvas(C2DSize(20, 20));
    widget.GetRecursiveGraphics().Draw(*canvas.surface);
    // The second draw is served from the buffer, so both counts stay at 1.
    widget.GetRecursiveGraphics().Draw(*canvas.surface);
    EXPECT_EQ(widget.graphics.draws, 1);
    EXPECT_EQ(grandChild.graphics.draws, 1);
    canvas.surface->Flush();
    EXPECT_EQ(canvas.Pixel(15, 15), kRed);

    // The invalidation starts two levels down and must climb to the buffered widget. The whole
    // subtree is then rendered again, not just the part that changed.
    grandChild.graphics.Invalidate();
    widget.GetRecursiveGraphics().Draw(*canvas.surface);
    EXPECT_EQ(widget.graphics.draws, 2);
    EXPECT_EQ(grandChild.graphics.draws, 2);

    // Switching the mode off releases the buffer at once, before any further draw.
    widget.SetDoubleBuffered(false);
    EXPECT_EQ(widget.GetBackBufferSize(), C2DSize());
    widget.GetRecursiveGraphics().Draw(*canvas.surface);
    EXPECT_EQ(widget.GetBackBufferSize(), C2DSize());  // opaque, blend 2: drawn directly
    child.RemoveAllChildren();
    widget.RemoveAllChildren();
}

TEST(LightWidgetDrawing, BackBufferHasTheDevicePixelSizeRoundedAwayFromZero)
{
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 40);
    // One widget unit covers 1.5 device pixels: 101 becomes 151.5 and then 152, 11 becomes 16.5
    // and then 17.
    cairo_surface_set_device_scale(target, 1.5, 1.5);
    std::unique_ptr<Graphics::IDrawSurface> surface(Graphics::CreateDrawSurfaceOnCairoSurface(target));
    ASSERT_TRUE(surface);
    CTestWidget widget(C2DSize(101, 11));
    widget.SetDoubleBuffered(true);
    widget.GetRecursiveGraphics().Draw(*surface);
    EXPECT_EQ(widget.GetBackBufferSize(), C2DSize(152, 17));
    // The draw surface goes before the cairo surface it was created on.
    surface.reset();
    cairo_surface_destroy(target);
}

TEST(LightWidgetDrawing, RecursiveHitTestAsksEveryChildShownOrNot)
{
    CTestWidget widget(C2DSize(20, 20)), child(C2DSize(5, 5));
    // The widget itself refuses, so a hit can only come from the child, which spans 10 to 14 and
    // contains (12, 12).
    widget.graphics.hit = false;
    widget.AddChild(&child, 0, nullptr);
    child.SetPosition(C2DPoint(10, 10));
    child.Show(false);  // hidden children still count
    EXPECT_TRUE(widget.GetRecursiveGraphics().HitTest(C2DPoint(12, 12)));
    child.graphics.hit = false;
    EXPECT_FALSE(widget.GetRecursiveGraphics().HitTest(C2DPoint(12, 12)));
    widget.RemoveAllChildren();
}

} // namespace LightWidgetDrawingTestLocal
