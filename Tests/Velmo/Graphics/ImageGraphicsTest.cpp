/*
 * Draws a single picture through CImageGraphics on a recording surface and checks the drawing
 * calls, the points passed on to the mask and the answers about transparency and opacity. Normal,
 * tile and stretch mode each map points in their own way. The last test calls SnapRectangle
 * directly, which moves rectangle edges onto device pixels.
 */
#include "Velmo/Graphics/ImageGraphics.h"

#include "FakeGraphics.h"
#include "RecordingDrawSurface.h"

#include <gtest/gtest.h>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace ImageGraphicsTestLocal
{

using namespace Velmo;
using namespace Velmo::Graphics;
using Velmo::Tests::CFakeResource;
using Velmo::Tests::CRecordingDrawSurface;
using Calls = std::vector<std::string>;

TEST(ImageGraphics, EmptyGraphicsDrawsAndHitsNothing)
{
    CImageGraphics graphics;
    graphics.SetSize(Core::C2DSize(10, 10));
    CRecordingDrawSurface surface;
    graphics.Draw(surface);
    EXPECT_TRUE(surface.calls.empty());
    EXPECT_TRUE(graphics.IsTransparent());
    EXPECT_FALSE(graphics.HitTest(Core::C2DPoint(1, 1)));
}

TEST(ImageGraphics, NormalModeAndStretching)
{
    std::vector<std::string> log;
    CImageGraphics graphics;
    graphics.SetImage(new CFakeResource(Core::C2DSize(10, 10), &log), nullptr);
    graphics.SetSize(Core::C2DSize(20, 10));
    EXPECT_TRUE(graphics.IsTransparent()); // an opaque picture narrower than the graphics
    graphics.FitSizeToImage();
    EXPECT_FALSE(graphics.IsTransparent());
    graphics.SetSize(Core::C2DSize(20, 10));

    graphics.SetStretchHorizontally(true);
    CRecordingDrawSurface surface;
    graphics.Draw(surface);
    // The scale is 20 / 10 across and 10 / 10 down. The clip is set before scaling, so its
    // rectangle is in units of the graphics, not of the picture.
    EXPECT_EQ(surface.calls, (Calls{"SaveState()", "Clear()", "Rectangle(0, 0, 20, 10)", "ClipWithPath()",
                                    "Translate(0, 0)", "Scale(2, 1)", "RestoreState()"}));
    // Padding is switched on just around the stretched draw and taken back afterwards, so the
    // picture does not keep it.
    EXPECT_EQ(log, (Calls{"Pad(1)", "Draw", "Pad(0)"}));

    // Opacity goes to the picture in normal mode; a picture that cannot take it leaves 1.
    EXPECT_TRUE(graphics.SetOpacity(0.5));
    CImageGraphics refusing;
    refusing.SetImage(new CFakeResource(Core::C2DSize(10, 10), nullptr, nullptr, false, false), nullptr);
    EXPECT_FALSE(refusing.SetOpacity(0.5));
}

TEST(ImageGraphics, TileAndStretchHitTests)
{
    std::vector<std::string> log;
    CImageGraphics graphics;
    graphics.SetImage(new CFakeResource(Core::C2DSize(10, 10), nullptr), new CFakeResource(Core::C2DSize(10, 10), &log));
    graphics.SetSize(Core::C2DSize(25, 10));
    graphics.SetMode(CImageGraphics::kModeTile);
    EXPECT_TRUE(graphics.HitTest(Core::C2DPoint(21, 3)));
    // Column 21 is in the third tile: 21 - 2 * 10 = 1.
    EXPECT_EQ(log.back(), "HitTest(1, 3)");
    EXPECT_TRUE(graphics.SetOpacity(0.3));

    graphics.SetMode(CImageGraphics::kModeStretch);
    graphics.SetSize(Core::C2DSize(20, 10));
    EXPECT_TRUE(graphics.HitTest(Core::C2DPoint(10, 5)));
    // The width is stretched by 2, so column 10 maps back to 10 / 2 = 5; the height is unscaled
    // and row 5 stays.
    EXPECT_EQ(log.back(), "HitTest(5, 5)");
}

TEST(ImageGraphics, SnappingMovesEdgesOnlyAtFractionalScales)
{
    CRecordingDrawSurface surface;
    surface.deviceScaleX = surface.deviceScaleY = 1.5;
    // Left, top, width, height. The left edge is at device 0.5 * 1.5 = 0.75, rounded to 1, which
    // is 2/3. The right edge at 10.7 * 1.5 = 16.05 goes to 16, which is 32/3.
    double rect[4] = {0.5, 0.5, 10.2, 10.2};
    SnapRectangle(surface, rect, 15);
    EXPECT_NEAR(rect[0], 2.0 / 3.0, 1e-9);  // device pixel 1
    EXPECT_NEAR(rect[2], 32.0 / 3.0 - 2.0 / 3.0, 1e-9);
    double partial[4] = {0.5, 0.5, 10.2, 10.2};
    SnapRectangle(surface, partial, CImageGraphics::kSnapLeft);
    EXPECT_NEAR(partial[0], 2.0 / 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(partial[1], 0.5);
    // The right edge stays at 0.5 + 10.2 = 10.7, so the width makes up for the move of the left
    // edge.
    EXPECT_NEAR(partial[0] + partial[2], 10.7, 1e-9);

    surface.deviceScaleX = surface.deviceScaleY = 2.0;
    double whole[4] = {0.3, 0.3, 10.2, 10.2};
    SnapRectangle(surface, whole, 15);
    // At a whole scale nothing moves, although 0.3 * 2 = 0.6 is not on a device pixel.
    EXPECT_DOUBLE_EQ(whole[0], 0.3);
    EXPECT_DOUBLE_EQ(whole[2], 10.2);
}

} // namespace ImageGraphicsTestLocal
