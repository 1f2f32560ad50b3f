/*
 * Checks which drawing calls a parsed SVG picture makes, without producing pixels. DrawCalls wraps
 * a fragment in a 100 by 100 picture, parses it, draws it on a recording surface and returns the
 * list of calls, which the tests compare as text. The last test leaves drawing aside and covers
 * refused input and the reported size.
 */
#include "Velmo/Graphics/SVGImage.h"

#include "RecordingDrawSurface.h"

#include <gtest/gtest.h>

#include <memory>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace SVGDrawingTestLocal
{

using namespace Velmo;
using namespace Velmo::Graphics;
using Velmo::Tests::CRecordingDrawSurface;
using Calls = std::vector<std::string>;

namespace
{

// A failed parse fails the test here and returns an empty list, so an expected empty list still
// proves that the picture was parsed.
Calls DrawCalls(const std::string& body, Core::CColor current = Core::CColor())
{
    const std::string text = "<svg width=\"100\" height=\"100\">" + body + "</svg>";
    std::unique_ptr<IConstSVGImage> image(ParseSVGImage(text.c_str(), current));
    EXPECT_TRUE(image);
    CRecordingDrawSurface surface;
    if (image)
        image->Draw(surface);
    return surface.calls;
}

} // namespace

TEST(SVGDrawing, ShapesBecomeSubPathsFilledThenStroked)
{
    EXPECT_TRUE(DrawCalls("<rect width=\"5\" height=\"5\" fill=\"none\" stroke=\"none\"/>").empty());
    EXPECT_TRUE(DrawCalls("<rect width=\"5\" height=\"5\" display=\"none\"/>").empty());

    // The colour's alpha is kept in eight bits before the shape opacity is applied: 0.5 becomes
    // 128 / 255, and times 0.5 that is 0.25098. The stroke has no opacity of its own and gives
    // exactly 0.5. Fill and stroke share one path, which is cleared before and after.
    const Calls open = DrawCalls("<path d=\"M0 0 L3 0\" fill=\"#ff0000\" fill-opacity=\"0.5\" "
                                 "stroke=\"blue\" stroke-width=\"2\" fill-rule=\"evenodd\" opacity=\"0.5\"/>");
    EXPECT_EQ(open, (Calls{"SetFillRule(1)", "Clear()", "NewSubPath()", "MoveTo(0, 0)", "CurveTo(1, 0, 2, 0, 3, 0)",
                           "SourceRGBA(1, 0, 0, 0.25098)", "FillPath()", "SetLineWidth(2)", "SourceRGBA(0, 0, 1, 0.5)",
                           "StrokePath()", "Clear()"}));
    const Calls closed = DrawCalls("<path d=\"M0 0 L3 0 L3 3 Z\" fill=\"currentcolor\"/>", Core::CColor(0, 255, 0));
    EXPECT_NE(std::find(closed.begin(), closed.end(), "Close()"), closed.end());
    EXPECT_NE(std::find(closed.begin(), closed.end(), "SourceRGBA(0, 1, 0, 1)"), closed.end());
}

TEST(SVGDrawing, GradientsBecomePatterns)
{
    const Calls linear = DrawCalls("<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"10\" y1=\"0\" "
                                   "x2=\"30\" y2=\"0\" spreadMethod=\"repeat\"><stop offset=\"0\" stop-color=\"red\"/>"
                                   "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>"
                                   "<rect width=\"40\" height=\"5\" fill=\"url(#g)\" opacity=\"0.5\"/>");
    // The shape's opacity ends up in the alpha of each stop. The pattern must be deleted after
    // FillPath, since the fill still uses it.
    const Calls expectedLinear{"NewLinearGradient(10, 0, 30, 0)", "Stop(0, 1, 0, 0, 0.5)", "Stop(1, 0, 0, 1, 0.5)",
                               "SetExtend(1)", "SelectAsSource()", "FillPath()", "DeletePattern()"};
    // Starts at the first gradient call, so the path calls before it are not fixed by this test.
    const auto start = std::find(linear.begin(), linear.end(), expectedLinear[0]);
    ASSERT_NE(start, linear.end());
    EXPECT_EQ(Calls(start, start + expectedLinear.size()), expectedLinear);

    // A focus outside the circle moves onto its ray, at sqrt(0.999) of the radius.
    const Calls radial = DrawCalls("<radialGradient id=\"r\" gradientUnits=\"userSpaceOnUse\" cx=\"50\" cy=\"50\" "
                                   "r=\"10\" fx=\"80\" fy=\"50\"><stop offset=\"0\" stop-color=\"white\"/>"
                                   "</radialGradient><rect width=\"100\" height=\"100\" fill=\"url(#r)\"/>");
    const auto made = std::find_if(radial.begin(), radial.end(),
                                   [](const std::string& c) { return c.rfind("NewRadialGradient", 0) == 0; });
    ASSERT_NE(made, radial.end());
    // The focus at 80 lies 30 from the centre with a radius of 10. It moves to 50 + 10 * 0.9995 =
    // 59.995.
    EXPECT_EQ(*made, "NewRadialGradient(59.995, 50, 0, 50, 50, 10)");
    // No spreadMethod is given, so the SVG default, pad, applies; the repeating gradient above
    // gave 1.
    EXPECT_NE(std::find(radial.begin(), radial.end(), "SetExtend(3)"), radial.end());
}

TEST(SVGDrawing, ImageFilesAndText)
{
    EXPECT_EQ(ParseSVGImage(nullptr, Core::CColor()), nullptr);
    EXPECT_EQ(ParseSVGImage("<svg><g>", Core::CColor()), nullptr);
    EXPECT_EQ(LoadSVGImageFile(nullptr), nullptr);
    EXPECT_EQ(LoadSVGImageFile("/nonexistent/picture.svg"), nullptr);
    // The parsed size keeps its fractions, even below one unit; rounding to pixels happens when
    // the picture is rasterized.
    std::unique_ptr<IConstSVGImage> image(ParseSVGImage("<svg width=\"10.4\" height=\"0.4\"/>", Core::CColor()));
    ASSERT_TRUE(image);
    EXPECT_FLOAT_EQ(image->GetWidth(), 10.4f);
    EXPECT_FLOAT_EQ(image->GetHeight(), 0.4f);
}

} // namespace SVGDrawingTestLocal
