/*
 * Covers the way from SVG text to a bitmap and the two graphics objects that show such pictures.
 * The rasterizer tests fix how sizes are rounded, when no bitmap is made and how transparency is
 * reported. The graphics tests then use hit testing to look at the pixels, after resizing, with
 * margins and with no picture at all. For inline sources they also check the text of the generated
 * SVG document.
 */
#include "Velmo/Graphics/SVGGraphics.h"
#include "Velmo/Graphics/SVGRasterizer.h"
#include "Velmo/Graphics/SVGSourceGraphics.h"

#include "Platform/Win32/GdiTesting.h"
#include "Velmo/Containers/NamedAttributes.h"

#include <gtest/gtest.h>

#include <memory>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace SVGGraphicsTestLocal
{

using namespace Velmo;
using namespace Velmo::Graphics;

namespace
{

// Uses EXPECT because the fatal ASSERT form cannot be used in a function that returns a value. The
// text is printed to show which picture failed.
std::unique_ptr<IConstSVGImage> Parse(const char* text)
{
    std::unique_ptr<IConstSVGImage> image(ParseSVGImage(text, Core::CColor()));
    EXPECT_TRUE(image) << text;
    return image;
}

// Left half transparent, then a dark grey and a white quarter.
const char* kQuarters = "<svg width=\"20\" height=\"10\"><rect x=\"10\" width=\"5\" height=\"10\" "
                        "fill=\"rgb(40,40,40)\"/><rect x=\"15\" width=\"5\" height=\"10\" fill=\"white\"/></svg>";

} // namespace

TEST(SVGGraphics, RasterSizesRoundAndAreCapped)
{
    auto thin = Parse("<svg width=\"10.4\" height=\"0.4\"><rect width=\"10.4\" height=\"0.4\"/></svg>");
    bool transparent = false;
    // At scale 1 the height of 0.4 rounds to 0, so there is no bitmap and the result counts as
    // transparent.
    EXPECT_EQ(RasterizeSVGImage(*thin, 1.0, &transparent), nullptr);
    EXPECT_TRUE(transparent);
    Win32::HBITMAP doubled = RasterizeSVGImage(*thin, 2.0, &transparent);
    ASSERT_TRUE(doubled);
    int width = 0, height = 0;
    Win32::Testing::ReadBitmapPixels(doubled, &width, &height);
    // Twice the size is 20.8 by 0.8, which rounds to 21 by 1.
    EXPECT_EQ(width, 21);
    EXPECT_EQ(height, 1);
    // The bitmap belongs to the caller and has to be released.
    Win32::DeleteObject(doubled);

    auto huge = Parse("<svg width=\"100000\" height=\"100000\"/>");
    // Reset so that the true checked below must come from the next call.
    transparent = false;
    EXPECT_EQ(RasterizeSVGImage(*huge, 1.0, &transparent), nullptr);
    EXPECT_TRUE(transparent);
    // A scale this large takes the size far beyond the range of int and still has to end in null.
    // The transparency flag is optional.
    EXPECT_EQ(RasterizeSVGImage(*huge, 1e300, nullptr), nullptr);

    auto opaque = Parse("<svg width=\"3\" height=\"2\"><rect width=\"3\" height=\"2\" fill=\"#ff8000\"/></svg>");
    Win32::HBITMAP orange = RasterizeSVGImage(*opaque, 1.0, &transparent);
    ASSERT_TRUE(orange);
    // The flag was still true from the huge picture, so this shows that an opaque picture clears
    // it.
    EXPECT_FALSE(transparent);
    const std::vector<uint32_t> pixels = Win32::Testing::ReadBitmapPixels(orange);
    ASSERT_EQ(pixels.size(), 6u);
    EXPECT_EQ(pixels[0], 0xFFFF8000u);
    Win32::DeleteObject(orange);
    EXPECT_EQ(LoadSVGFileAsBitmap("/nonexistent.svg", 1.0, nullptr), nullptr);
}

TEST(SVGGraphics, HitTestsReadTheRasterByBrightness)
{
    CSVGGraphics graphics;
    graphics.SetImage(ParseSVGImage(kQuarters, Core::CColor()), 1);
    graphics.UpdateSizeFromImage();
    EXPECT_EQ(graphics.GetSize(), Core::C2DSize(20, 10));
    EXPECT_TRUE(graphics.IsTransparent());
    EXPECT_FALSE(graphics.HitTest(Core::C2DPoint(2, 2)));   // transparent
    EXPECT_FALSE(graphics.HitTest(Core::C2DPoint(12, 2)));  // opaque but dark
    EXPECT_TRUE(graphics.HitTest(Core::C2DPoint(17, 2)));   // white
    EXPECT_FALSE(graphics.HitTest(Core::C2DPoint(20, 2)));  // outside
    // Scaled to another size, the raster follows.
    graphics.SetSize(Core::C2DSize(40, 20));
    // The size is doubled, so the white quarter covers x 30 to 40 and the dark one 20 to 30. Point
    // 35 falls in the first and point 25 in the second.
    EXPECT_TRUE(graphics.HitTest(Core::C2DPoint(35, 15)));
    EXPECT_FALSE(graphics.HitTest(Core::C2DPoint(25, 15)));

    // Without an image the object has no size, is transparent and cannot be hit.
    CSVGGraphics none;
    none.UpdateSizeFromImage();
    EXPECT_EQ(none.GetSize(), Core::C2DSize(0, 0));
    EXPECT_TRUE(none.IsTransparent());
    EXPECT_FALSE(none.HitTest(Core::C2DPoint(0, 0)));
}

TEST(SVGGraphics, InlineSourceDocumentAndSizing)
{
    CSVGSourceGraphics source;
    source.SetScale(2.0);
    source.SetSize(Core::C2DSize(20, 10));
    EXPECT_TRUE(source.IsTransparent()); // regenerates with the size
    // The root size is the pixel size divided by the scale: 20 / 2 = 10 and 10 / 2 = 5, written
    // with six decimals.
    EXPECT_EQ(source.GetDocument(),
              "<svg width=\"10.000000\" height=\"5.000000\" viewBox=\"0 0 10.000000 5.000000\">\n</svg>\n");

    Containers::CNamedAttributes root;
    root.SetValue("viewBox", "0 0 40 30");
    // Contains a character that must be escaped in an attribute, or the generated document would
    // not parse.
    root.SetValue("fill", "a<b");
    CSVGSourceGraphics fitted;
    fitted.SetSource("<rect width=\"40\" height=\"30\" fill=\"white\"/>", &root);
    fitted.SetHorizontalMargin(3);
    fitted.SetVerticalMargin(2);
    fitted.FitToContent();
    // Margins count on both sides: 40 + 2 * 3 = 46 and 30 + 2 * 2 = 34.
    EXPECT_EQ(fitted.GetSize(), Core::C2DSize(46, 34));
    EXPECT_NE(fitted.GetDocument().find("fill=\"a&lt;b\""), std::string::npos);
    // The hit test takes the margins off the point.
    EXPECT_TRUE(fitted.HitTest(Core::C2DPoint(4, 3)));
    // Less the margins, (4, 3) becomes (1, 1) inside the white rectangle, while (1, 1) becomes
    // (-2, -1) outside it.
    EXPECT_FALSE(fitted.HitTest(Core::C2DPoint(1, 1)));
    EXPECT_EQ(fitted.GetDocument().find("viewBox=\"0 0 4"), fitted.GetDocument().find("viewBox"));

    // A broken body leaves nothing to draw.
    fitted.SetBody("<rect");
    EXPECT_TRUE(fitted.IsTransparent());
    EXPECT_FALSE(fitted.HitTest(Core::C2DPoint(10, 10)));
    // The body is kept as it was set although it cannot be drawn.
    EXPECT_STREQ(fitted.GetBody(), "<rect");

    fitted.SetCurrentColor(Core::CColor(1, 2, 3));
    EXPECT_EQ(fitted.GetCurrentColor(), Core::CColor(1, 2, 3));
}

} // namespace SVGGraphicsTestLocal
