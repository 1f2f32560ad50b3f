/*
 * Checks the base behaviour of 2D graphics objects, the simple drawers, and the helpers for
 * shapes, bitmaps and text, without producing pixels. Drawing goes to a recording surface that
 * notes each call as a string, and the tests compare the whole list, so order, arguments and
 * missing calls all matter. Size and redraw events are observed through listeners that count or
 * collect. A change in the sequence of surface calls breaks these tests even if the picture would
 * look the same.
 */
#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/DrawingHelpers.h"
#include "Velmo/Graphics/SimpleDrawers.h"
#include "Velmo/Graphics/TextFormat.h"

#include "FakeGraphics.h"
#include "RecordingDrawSurface.h"
#include "Support/FunctionCommand.h"

#include <gtest/gtest.h>

#include <cmath>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace Graphics2DTestLocal
{

using namespace Velmo;
using namespace Velmo::Graphics;
using Velmo::Tests::CRecordingDrawSurface;

namespace
{

// Keeps a copy of the area passed with each redraw event, so that both the number of events and
// their rectangles can be checked.
class CRectangleCollector : public Core::TIArgCommand<const Core::C2DRectangle&>
{
public:
    void Execute(const Core::C2DRectangle& r) override { areas.push_back(r); }
    std::vector<Core::C2DRectangle> areas;
};

using Calls = std::vector<std::string>;

} // namespace

TEST(Graphics2D, SetSizeNotifiesOnlyRealChangesAndClamps)
{
    C2DEmptyGraphics graphics(true, true);
    int notified = 0;
    Tests::CFunctionCommand listener([&] { ++notified; });
    graphics.GetSizeChangedEvent().AddListener(listener);

    // A new object is already 0 x 0, so this is no change.
    graphics.SetSize(Core::C2DSize(0, 0));
    EXPECT_EQ(notified, 0);
    // The raw (-1, -1) differs from (0, 0) and notifies, although the stored size is clamped back
    // to (0, 0).
    graphics.SetSize(Core::C2DSize(-1, -1));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(graphics.GetSize(), Core::C2DSize(0, 0));
    graphics.SetSize(Core::C2DSize(0, 10));
    // Third notification: (-5, 10) is not equal to the stored (0, 10), yet after clamping it is
    // the same size.
    graphics.SetSize(Core::C2DSize(-5, 10)); // compared before clamping
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(graphics.GetSize(), Core::C2DSize(0, 10));
    // The listener is destroyed before the graphics object, being declared later, so it is taken
    // off the event first.
    graphics.GetSizeChangedEvent().RemoveListener(listener);

    CRectangleCollector redraws;
    C2DEmptyGraphics empty(true, true);
    empty.GetRedrawEvent().AddListener(redraws);
    empty.Invalidate();
    empty.SetSize(Core::C2DSize(4, 3));
    empty.Invalidate();
    empty.GetRedrawEvent().RemoveListener(redraws);
    // Two Invalidate calls give two entries; the size change between them adds none. Invalidating
    // an empty object still notifies, with an area of width 0.
    ASSERT_EQ(redraws.areas.size(), 2u);
    EXPECT_EQ(redraws.areas[0].width, 0);
    EXPECT_EQ(redraws.areas[1].width, 4);
    EXPECT_EQ(redraws.areas[1].height, 3);
}

TEST(Graphics2D, OpaqueObjectsLeaveTheClip)
{
    CColorDrawer colour(Core::CColor(1, 2, 3), true);
    colour.SetSize(Core::C2DSize(20, 20));
    CRecordingDrawSurface surface;
    // The object covers x 10 to 30 and the area ends at 15, so the overlap is x 10 to 15 and y 10
    // to 30. It is added as a rectangle from x = 15 with width -5, which runs against the
    // direction of the outer one and so cuts a hole into the clip.
    colour.ExcludeFromClip(surface, Core::C2DPoint(10, 10), Core::C2DRectangle(0, 0, 15, 100));
    EXPECT_EQ(surface.calls, (Calls{"SetFillRule(0)", "Clear()", "Rectangle(0, 0, 100, 100)",
                                    "Rectangle(15, 10, -5, 20)", "ClipWithPath()"}));

    CRecordingDrawSurface untouched;
    C2DRectangleGraphics outline;
    outline.SetSize(Core::C2DSize(20, 20));
    // The outline lets its background show through, so what lies behind it must stay in the clip.
    outline.ExcludeFromClip(untouched, Core::C2DPoint(10, 10), Core::C2DRectangle(0, 0, 15, 100));
    colour.ExcludeFromClip(untouched, Core::C2DPoint(10, 10), Core::C2DRectangle(50, 0, 15, 100)); // no overlap
    EXPECT_TRUE(untouched.calls.empty());
}

TEST(Graphics2D, SimpleDrawers)
{
    // The second argument decides whether the object can be hit; the two objects differ in nothing
    // else.
    C2DEmptyGraphics hitTestable(false, true), blind(false, false);
    hitTestable.SetSize(Core::C2DSize(5, 5));
    blind.SetSize(Core::C2DSize(5, 5));
    // The hit area is half open: with a width of 5, x = 0 is inside and x = 5 is outside.
    EXPECT_TRUE(hitTestable.HitTest(Core::C2DPoint(0, 0)));
    EXPECT_FALSE(hitTestable.HitTest(Core::C2DPoint(5, 0)));
    EXPECT_FALSE(hitTestable.HitTest(Core::C2DPoint(-1, 0)));
    EXPECT_FALSE(blind.HitTest(Core::C2DPoint(0, 0)));
    EXPECT_FALSE(hitTestable.IsTransparent());

    CColorDrawer colour(Core::CColor(255, 0, 51), false);
    colour.SetSize(Core::C2DSize(7, 3));
    EXPECT_FALSE(colour.HitTest(Core::C2DPoint(1, 1)));
    // The accepted opacity arrives as the alpha of the source colour, and the channels are divided
    // by 255: 51 becomes 0.2.
    EXPECT_TRUE(colour.SetOpacity(0.5));
    CRecordingDrawSurface surface;
    colour.Draw(surface);
    EXPECT_EQ(surface.calls,
              (Calls{"SourceRGBA(1, 0, 0.2, 0.5)", "Clear()", "Rectangle(0, 0, 7, 3)", "FillPath()"}));

    CRectangleCollector redraws;
    colour.GetRedrawEvent().AddListener(redraws);
    // Setting the colour it already has asks for no redraw; the next call changes blue by one and
    // does.
    colour.SetColor(Core::CColor(255, 0, 51));
    colour.SetColor(Core::CColor(255, 0, 50));
    colour.GetRedrawEvent().RemoveListener(redraws);
    EXPECT_EQ(redraws.areas.size(), 1u);

    C2DRectangleGraphics outline;
    CRecordingDrawSurface nothing;
    // Still 0 x 0, so not even the colour or the line width is set.
    outline.Draw(nothing);
    EXPECT_TRUE(nothing.calls.empty());
    outline.SetSize(Core::C2DSize(4, 4));
    // A line of width 1 is centred on its path. Moved in by half a pixel, the 3 x 3 path of a 4 x
    // 4 object covers whole pixels and stays inside the object.
    outline.Draw(nothing);
    EXPECT_EQ(nothing.calls, (Calls{"SourceRGB(1, 1, 1)", "SetLineWidth(1)", "Clear()", "Rectangle(0.5, 0.5, 3, 3)",
                                    "StrokePath()"}));
    EXPECT_TRUE(outline.IsTransparent());
    EXPECT_FALSE(outline.HitTest(Core::C2DPoint(1, 1)));
}

TEST(Graphics2D, DrawingHelperSequences)
{
    struct Case
    {
        const char* name;
        std::function<void(IDrawSurface&)> draw;
        Calls expected;
    };
    // The bitmap cases capture this by reference, so it has to outlive the table.
    Tests::CFakeBitmap bitmap;
    // The expected lists also fix the shortcuts: opacity 1 uses the call without alpha, while
    // 0.999 is not rounded up to it, and an empty rectangle leaves the surface untouched.
    const Case cases[] = {
        {"opaque colour", [](IDrawSurface& s) { SetSourceColor(s, Core::CColor(0, 255, 0), 1.0); },
         {"SourceRGB(0, 1, 0)"}},
        {"translucent colour", [](IDrawSurface& s) { SetSourceColor(s, Core::CColor(0, 255, 0), 0.999); },
         {"SourceRGBA(0, 1, 0, 0.999)"}},
        {"1 x 1 rectangle", [](IDrawSurface& s) { DrawRectangle(s, Core::C2DRectangle(0, 0, 1, 1)); },
         {"Clear()", "Rectangle(0.5, 0.5, 0, 0)", "StrokePath()"}},
        {"empty rectangle", [](IDrawSurface& s) { DrawRectangle(s, Core::C2DRectangle(0, 0, 0, 5)); }, {}},
        {"line",
         [](IDrawSurface& s) { DrawLine(s, Core::C2DDoublePoint(1.5, 2), Core::C2DDoublePoint(3, 4.25)); },
         {"Clear()", "MoveTo(1.5, 2)", "LineTo(3, 4.25)", "StrokePath()"}},
        {"clip", [](IDrawSurface& s) { ClipRectangle(s, Core::C2DRectangle(1, 2, 3, 4)); },
         {"Clear()", "Rectangle(1, 2, 3, 4)", "ClipWithPath()"}},
        {"bitmap",
         [&](IDrawSurface& s) {
             // The origin moves to the target point (10, 20), so the clip rectangle starts at 0, 0
             // with the size 5 x 6. The opacity is a byte here: 51 / 255 = 0.2.
             DrawBitmap(s, bitmap, Core::C2DPoint(3, 4), Core::C2DPoint(10, 20), Core::C2DSize(5, 6), 51);
         },
         {"SaveState()", "Translate(10, 20)", "SourceBitmap(3, 4, 0, 4)", "Clear()", "Rectangle(0, 0, 5, 6)",
          "ClipWithPath()", "PaintWithAlpha(0.2)", "RestoreState()"}},
        {"scaled bitmap",
         [&](IDrawSurface& s) {
             // The factors are target size by source size, separately for each axis: 20 / 10 = 2
             // and 20 / 5 = 4. The clip is set after scaling and is therefore in source units, 10
             // x 5.
             DrawScaledBitmap(s, bitmap, Core::C2DRectangle(2, 2, 10, 5), Core::C2DRectangle(0, 0, 20, 20), 3,
                              1.0, true);
         },
         {"SaveState()", "Translate(0, 0)", "Scale(2, 4)", "SourceBitmap(2, 2, 3, 3)", "Clear()",
          "Rectangle(0, 0, 10, 5)", "ClipWithPath()", "Paint()", "RestoreState()"}},
        {"scaled bitmap of nothing",
         [&](IDrawSurface& s) {
             // A source width of 0 would mean dividing 20 by 0, so the helper has to return before
             // its first surface call.
             DrawScaledBitmap(s, bitmap, Core::C2DRectangle(0, 0, 0, 5), Core::C2DRectangle(0, 0, 20, 20), 3,
                              0.5, false);
         },
         {}},
    };
    for (const Case& c : cases)
    {
        // Names the failing case, since the comparison is the same line for the whole table.
        SCOPED_TRACE(c.name);
        CRecordingDrawSurface surface;
        c.draw(surface);
        EXPECT_EQ(surface.calls, c.expected);
    }
    CRecordingDrawSurface surface;
    // One side of zero length is enough for an empty clip, whatever the other side is.
    surface.clip = {0, 0, 10, 0};
    EXPECT_TRUE(IsClipEmpty(surface));
    surface.clip = {0, 0, 10, 1};
    EXPECT_FALSE(IsClipEmpty(surface));
}

TEST(Graphics2D, TextIsAlignedByItsLineBox)
{
    // The fake font: "abc" is 18 wide, line box from 8 above the baseline to 2 below.
    struct Case
    {
        int horizontal, vertical;
        const char* move;
    } cases[] = {
        {0, 0, "MoveTo(0, 8)"},   {1, 1, "MoveTo(41, 18)"}, {2, 2, "MoveTo(82, 28)"},
        {7, 7, "MoveTo(0, 18)"}, // unknown values: left, centred
    };
    for (const Case& c : cases)
    {
        CRecordingDrawSurface surface;
        TextFormat format;
        format.horizontalAlignment = c.horizontal;
        format.verticalAlignment = c.vertical;
        // The pen is placed relative to the box after the move to (5, 6). Centred horizontally it
        // is (100 - 18) / 2 = 41, at the right 100 - 18 = 82. Vertically the line box is 8 + 2 =
        // 10 high, so the baseline is at 8 for the top, (30 - 10) / 2 + 8 = 18 for the centre and
        // 30 - 10 + 8 = 28 for the bottom.
        DrawText(surface, "abc", Core::C2DRectangle(5, 6, 100, 30), format, nullptr);
        EXPECT_EQ(surface.calls, (Calls{"SaveState()", "Translate(5, 6)", c.move, "WriteText(abc)", "RestoreState()"}))
            << c.horizontal << c.vertical;
    }
    // Given extents are used as they are (a negative bearing moves the pen right).
    CRecordingDrawSurface given;
    // Chosen to differ from the fake font's own measures, which would give MoveTo(0, 8). The pen
    // is moved by the negated origin of the extents: 0 + 2 and 0 + 10.
    const Geometry::Rectangle<double> extents{-2, -10, 20, 12};
    TextFormat left;
    left.horizontalAlignment = 0;
    left.verticalAlignment = 0;
    DrawText(given, "abc", Core::C2DRectangle(0, 0, 50, 50), left, &extents);
    EXPECT_TRUE(given.Has("MoveTo(2, 10)"));

    // Turned by 90 degrees in a 20 x 100 box: a 100 x 20 text box running upwards from (0, 100).
    CRecordingDrawSurface turned;
    TextFormat up;
    up.angle = 90.0;
    up.horizontalAlignment = 0;
    up.verticalAlignment = 0;
    // With y pointing down, the rotation by -90 makes the text's x axis run up the 100 pixel side
    // and its y axis run right across the 20 pixels. In that frame the pen position is the
    // ordinary left and top one, (0, 8).
    DrawText(turned, "abc", Core::C2DRectangle(0, 0, 20, 100), up, nullptr);
    EXPECT_EQ(turned.calls, (Calls{"SaveState()", "Translate(0, 0)", "Translate(0, 100)", "Rotate(-90)",
                                   "MoveTo(0, 8)", "WriteText(abc)", "RestoreState()"}));
    // At 45 degrees the box height is the line's height.
    CRecordingDrawSurface diagonal;
    up.angle = 45.0;
    DrawText(diagonal, "abc", Core::C2DRectangle(0, 0, 40, 40), up, nullptr);
    // Stops the test here if the list is too short, because the next line indexes it.
    ASSERT_GE(diagonal.calls.size(), 4u);
    EXPECT_EQ(diagonal.calls[3], "Rotate(-45)");
}

} // namespace Graphics2DTestLocal
