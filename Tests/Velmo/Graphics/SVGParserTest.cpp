/*
 * Fixes what the SVG parser makes of a document: shapes with cubic paths, bounds, paints and
 * gradients, with the transforms already applied to their coordinates. Most tests pass a small
 * fragment through Parse, which adds the root element, and look at the one resulting shape through
 * OnlyShape. Tables of cases hold the input beside the expected numbers. The last test calls
 * ParseSVG directly, because there the parser is expected to refuse the document and to say why.
 */
#include "Platform/SVG/SVGParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace SVGParserTestLocal
{

using namespace Velmo::Platform::SVG;

namespace
{

// The root string goes into the svg tag, for tests of size and viewBox. Lengths are converted at
// 96 units per inch. When parsing fails, the parser's own message is shown.
std::unique_ptr<SVGImage> Parse(const std::string& body, const std::string& root = "",
                                uint32_t currentColor = 0)
{
    const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" " + root + ">" + body + "</svg>";
    std::string error;
    auto image = ParseSVG(text.c_str(), currentColor, 96.0f, &error);
    EXPECT_TRUE(image) << error;
    return image;
}

// Returns a reference into the image, so the caller has to keep the image alive while using the
// shape.
const SVGShape& OnlyShape(const SVGImage& image)
{
    EXPECT_EQ(image.shapes.size(), 1u);
    return image.shapes.front();
}

// Maps a point with a gradient's image-to-gradient matrix.
void ToGradient(const SVGGradient& g, float x, float y, float& gx, float& gy)
{
    // The six numbers are two columns followed by the shift, in the order of an SVG matrix(a b c d
    // e f).
    gx = g.xform[0] * x + g.xform[2] * y + g.xform[4];
    gy = g.xform[1] * x + g.xform[3] * y + g.xform[5];
}

// One path text with the result expected from it. The points are a flat list of x and y: the
// start, then two control points and an end point for each segment, so n segments give 2 + 6n
// numbers.
struct PathCase
{
    const char* d;
    std::vector<float> points;
    bool closed;
};

} // namespace

TEST(SVGParser, PathCommandsBecomeCubics)
{
    // A straight line is stored as a cubic with its control points a third and two thirds along,
    // so a line from 10 to 20 has them at 13.33 and 16.67.
    const float t = 1.0f / 3.0f, u = 2.0f / 3.0f;
    // The smooth forms mirror the last control point: after a curve ending in (5, 6) with control
    // (3, 4), s starts with (7, 8). Quadratic curves are raised to cubics: control (3, 6) between
    // (0, 0) and (6, 0) gives (2, 4) and (4, 4). Z adds the closing line as a segment of its own.
    // The last two cases have numbers that touch, where a minus sign or a second point starts the
    // next one.
    const PathCase cases[] = {
        {"M10 10 L20 10", {10, 10, 10 + 10 * t, 10, 10 + 10 * u, 10, 20, 10}, false},
        {"m10 10 l10 0", {10, 10, 10 + 10 * t, 10, 10 + 10 * u, 10, 20, 10}, false},
        {"M0 0 H9 V3", {0, 0, 3, 0, 6, 0, 9, 0, 9, 1, 9, 2, 9, 3}, false},
        {"M0 0 h9 v3", {0, 0, 3, 0, 6, 0, 9, 0, 9, 1, 9, 2, 9, 3}, false},
        {"M0 0 10 0", {0, 0, 10 * t, 0, 10 * u, 0, 10, 0}, false}, // implicit line after a move
        {"M0 0 C1 2 3 4 5 6", {0, 0, 1, 2, 3, 4, 5, 6}, false},
        {"M0 0 c1 2 3 4 5 6 s1 1 2 2", {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 6, 7, 7, 8}, false},
        {"M0 0 Q3 6 6 0", {0, 0, 2, 4, 4, 4, 6, 0}, false},
        {"M0 0 Q3 6 6 0 T12 0", {0, 0, 2, 4, 4, 4, 6, 0, 8, -4, 10, -4, 12, 0}, false},
        {"M0 0 L3 0 L3 3 Z", {0, 0, 1, 0, 2, 0, 3, 0, 3, 1, 3, 2, 3, 3, 2, 2, 1, 1, 0, 0}, true},
        {"M0,0L3-3", {0, 0, 1, -1, 2, -2, 3, -3}, false},
        {"M.5.5l1e1 0", {0.5f, 0.5f, 0.5f + 10 * t, 0.5f, 0.5f + 10 * u, 0.5f, 10.5f, 0.5f}, false},
    };
    for (const PathCase& c : cases)
    {
        SCOPED_TRACE(c.d);
        auto image = Parse(std::string("<path d=\"") + c.d + "\"/>");
        const SVGShape& shape = OnlyShape(*image);
        ASSERT_EQ(shape.paths.size(), 1u);
        const SVGPath& path = shape.paths[0];
        EXPECT_EQ(path.closed, c.closed);
        // Fatal, because the loop below indexes both lists by the expected length.
        ASSERT_EQ(path.points.size(), c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i)
            EXPECT_NEAR(path.points[i], c.points[i], 1e-4) << "at " << i;
    }
}

TEST(SVGParser, ArcsFollowSweepAndSize)
{
    // Half circle of radius 10 from (0, 0) to (20, 0): sweep 1 passes above (y -10), sweep 0 below.
    for (int sweep = 0; sweep < 2; ++sweep)
    {
        // Indices 6 and 7 hold the end of the first quarter turn, which is the highest or lowest
        // point of the arc; 12 and 13 hold the end of the second.
        auto image = Parse("<path d=\"M0 0 A10 10 0 0 " + std::to_string(sweep) + " 20 0\"/>");
        const SVGShape& shape = OnlyShape(*image);
        const std::vector<float>& p = shape.paths[0].points;
        ASSERT_EQ(p.size(), 2u + 2 * 6u); // two quarter turns
        EXPECT_NEAR(p[6], 10.0f, 1e-3);
        EXPECT_NEAR(p[7], sweep ? -10.0f : 10.0f, 1e-3);
        EXPECT_NEAR(p[12], 20.0f, 1e-5);
        EXPECT_NEAR(p[13], 0.0f, 1e-5);
    }
    // Radii too small grow to reach the end point; zero radii give a line.
    auto grown = Parse("<path d=\"M0 0 A1 1 0 0 1 20 0\"/>");
    // A radius of 1 cannot span 20 units, so it grows to 10 and the arc reaches up to y -10, the
    // upper bound.
    EXPECT_NEAR(OnlyShape(*grown).bounds[1], -10.0f, 1e-2);
    auto line = Parse("<path d=\"M0 0 a0 5 0 0 1 20 0\"/>");
    // Eight numbers are a start point and one segment, the form of a straight line.
    EXPECT_EQ(OnlyShape(*line).paths[0].points.size(), 8u);
    // Flags may touch the next number.
    auto packed = Parse("<path d=\"M0 0a10 10 0 1120 0\"/>");
    EXPECT_NEAR(OnlyShape(*packed).paths[0].points.back(), 0.0f, 1e-5);
}

TEST(SVGParser, BasicShapesAndBounds)
{
    // One element with the box it must fill, given as smallest x, smallest y, largest x and
    // largest y, and whether its outline is closed.
    struct Case
    {
        const char* element;
        float bounds[4];
        bool closed;
    } cases[] = {
        {"<rect x=\"1\" y=\"2\" width=\"10\" height=\"5\"/>", {1, 2, 11, 7}, true},
        {"<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" rx=\"2\"/>", {0, 0, 10, 10}, true},
        {"<circle cx=\"10\" cy=\"10\" r=\"5\"/>", {5, 5, 15, 15}, true},
        {"<ellipse cx=\"10\" cy=\"10\" rx=\"5\" ry=\"2\"/>", {5, 8, 15, 12}, true},
        {"<line x1=\"1\" y1=\"2\" x2=\"3\" y2=\"8\"/>", {1, 2, 3, 8}, false},
        {"<polyline points=\"0,0 4,0 4,4\"/>", {0, 0, 4, 4}, false},
        {"<polygon points=\"0 0, 4 0, 4 4\"/>", {0, 0, 4, 4}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto image = Parse(c.element);
        const SVGShape& shape = OnlyShape(*image);
        EXPECT_EQ(shape.paths.at(0).closed, c.closed);
        // The tolerance is wide because round shapes are cubics that only come close to a true
        // circle.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(shape.bounds[i], c.bounds[i], 0.05f) << i;
    }
    // Degenerate shapes make no shape at all.
    auto empty = Parse("<rect width=\"0\" height=\"5\"/><circle r=\"0\"/><path d=\"M1 1\"/>");
    EXPECT_TRUE(empty->shapes.empty());
}

TEST(SVGParser, TransformsNestAndScaleStrokes)
{
    // The innermost transform applies first. The stroke width follows the scale as well, 3 * 2 =
    // 6, while rotation and translation leave it alone.
    auto image = Parse("<g transform=\"translate(10 20)\"><g transform=\"scale(2)\">"
                       "<path stroke=\"red\" stroke-width=\"3\" transform=\"rotate(90)\" d=\"M0 0 L5 0\"/></g></g>");
    const SVGShape& shape = OnlyShape(*image);
    const std::vector<float>& p = shape.paths[0].points;
    EXPECT_NEAR(p[0], 10.0f, 1e-4);
    EXPECT_NEAR(p[1], 20.0f, 1e-4);
    EXPECT_NEAR(p[6], 10.0f, 1e-4); // (5, 0) turned to (0, 5), doubled, moved
    EXPECT_NEAR(p[7], 30.0f, 1e-4);
    EXPECT_NEAR(shape.strokeWidth, 6.0f, 1e-4);

    // A list works from right to left: (0, 0) becomes (1, 1) by the matrix, (2, 3) by the scale
    // and (12, 3) by the translation.
    auto listed = Parse("<path transform=\"translate(10,0) scale(2,3) matrix(1 0 0 1 1 1)\" d=\"M0 0 L1 1\"/>");
    const std::vector<float>& q = OnlyShape(*listed).paths[0].points;
    EXPECT_NEAR(q[0], 12.0f, 1e-4);
    EXPECT_NEAR(q[1], 3.0f, 1e-4);

    // Half a turn about (5, 5) takes (0, 0) to (10, 10).
    auto rotatedAround = Parse("<path transform=\"rotate(180 5 5)\" d=\"M0 0 L1 0\"/>");
    EXPECT_NEAR(OnlyShape(*rotatedAround).paths[0].points[0], 10.0f, 1e-4);
}

TEST(SVGParser, PaintsAndOpacities)
{
    // One set of attributes with the paints expected from it. A colour is compared when the
    // expected type is Color, so the 0 beside None is just a filler. Fill and stroke opacity go
    // into the colour's alpha, where 0.5 becomes 128, but the plain opacity is kept in a field of
    // its own. A style entry wins over the attribute of the same name, and a reference to an
    // unknown gradient leaves no paint.
    struct Case
    {
        const char* attributes;
        SVGPaintType fill;
        uint32_t fillColor;
        SVGPaintType stroke;
        uint32_t strokeColor;
        float opacity;
    } cases[] = {
        {"", SVGPaintType::Color, PackColor(0, 0, 0), SVGPaintType::None, 0, 1.0f},
        {"fill=\"#f80\"", SVGPaintType::Color, PackColor(255, 136, 0), SVGPaintType::None, 0, 1.0f},
        {"fill=\"#102030\" fill-opacity=\"0.5\"", SVGPaintType::Color, PackColor(16, 32, 48, 128),
         SVGPaintType::None, 0, 1.0f},
        {"fill=\"none\" stroke=\"rgb(10, 20, 30)\" stroke-opacity=\"0\"", SVGPaintType::None, 0,
         SVGPaintType::Color, PackColor(10, 20, 30, 0), 1.0f},
        {"fill=\"rgb(100%,0%,50%)\" opacity=\"0.25\"", SVGPaintType::Color, PackColor(255, 0, 128),
         SVGPaintType::None, 0, 0.25f},
        {"fill=\"red\" style=\"fill: blue; stroke:white\"", SVGPaintType::Color, PackColor(0, 0, 255),
         SVGPaintType::Color, PackColor(255, 255, 255), 1.0f},
        {"fill=\"  currentcolor\"", SVGPaintType::Color, PackColor(1, 2, 3), SVGPaintType::None, 0, 1.0f},
        {"fill=\"currentColor\"", SVGPaintType::Color, PackColor(128, 128, 128), SVGPaintType::None, 0, 1.0f},
        {"fill=\"url(#missing)\"", SVGPaintType::None, 0, SVGPaintType::None, 0, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // The colour passed here is what the lower-case currentcolor resolves to, leading spaces
        // included.
        auto image = Parse(std::string("<rect width=\"1\" height=\"1\" ") + c.attributes + "/>", "",
                           PackColor(1, 2, 3));
        const SVGShape& shape = OnlyShape(*image);
        EXPECT_EQ(shape.fill.type, c.fill);
        if (c.fill == SVGPaintType::Color)
        {
            EXPECT_EQ(shape.fill.color, c.fillColor);
        }
        EXPECT_EQ(shape.stroke.type, c.stroke);
        if (c.stroke == SVGPaintType::Color)
        {
            EXPECT_EQ(shape.stroke.color, c.strokeColor);
        }
        EXPECT_FLOAT_EQ(shape.opacity, c.opacity);
    }
    // Group paint and opacity reach the children; opacities multiply, hidden groups hide.
    auto grouped = Parse("<g fill=\"red\" opacity=\"0.5\" fill-rule=\"evenodd\"><rect width=\"1\" height=\"1\" "
                         "opacity=\"0.5\"/></g><g style=\"display:none\"><rect width=\"1\" height=\"1\"/></g>");
    // Both rectangles are in the list: a hidden shape is kept and marked as not visible rather
    // than left out.
    ASSERT_EQ(grouped->shapes.size(), 2u);
    EXPECT_EQ(grouped->shapes[0].fill.color, PackColor(255, 0, 0));
    EXPECT_FLOAT_EQ(grouped->shapes[0].opacity, 0.25f);
    EXPECT_EQ(grouped->shapes[0].fillRule, SVGFillRule::EvenOdd);
    EXPECT_FALSE(grouped->shapes[1].visible);
}

TEST(SVGParser, LinearGradientInUserSpaceAndBoundingBox)
{
    auto image = Parse("<defs><linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"10\" y1=\"0\" "
                       "x2=\"110\" y2=\"0\" spreadMethod=\"reflect\"><stop offset=\"0\" stop-color=\"red\"/>"
                       "<stop offset=\"50%\" style=\"stop-color:#00f;stop-opacity:0.5\"/></linearGradient>"
                       "<linearGradient id=\"h\" xlink:href=\"#g\" gradientUnits=\"objectBoundingBox\" x1=\"0\" x2=\"1\" y1=\"0\" y2=\"0\"/></defs>"
                       "<rect width=\"200\" height=\"10\" fill=\"url(#g)\" fill-opacity=\"0.5\"/>"
                       "<rect x=\"20\" width=\"40\" height=\"10\" fill=\"url(#h)\"/>");
    ASSERT_EQ(image->shapes.size(), 2u);
    const SVGPaint& user = image->shapes[0].fill;
    ASSERT_EQ(user.type, SVGPaintType::LinearGradient);
    EXPECT_EQ(user.gradient.spread, SVGSpread::Reflect);
    ASSERT_EQ(user.gradient.stops.size(), 2u);
    EXPECT_EQ(user.gradient.stops[0].color, PackColor(255, 0, 0, 128));
    // The stop opacity times the fill opacity is 0.25, and 0.25 * 255 = 63.75 rounds to 64.
    EXPECT_EQ(user.gradient.stops[1].color, PackColor(0, 0, 255, 64));
    EXPECT_FLOAT_EQ(user.gradient.stops[1].offset, 0.5f);
    float gx, gy;
    // The matrix puts the gradient's course on its y axis, with 0 at the first end point and 1 at
    // the second, here x 10 and x 110.
    ToGradient(user.gradient, 10, 0, gx, gy);
    EXPECT_NEAR(gy, 0.0f, 1e-5);
    ToGradient(user.gradient, 110, 0, gx, gy);
    EXPECT_NEAR(gy, 1.0f, 1e-5);

    // The second one inherits the stops and spans its own rectangle (20..60).
    const SVGPaint& box = image->shapes[1].fill;
    ASSERT_EQ(box.type, SVGPaintType::LinearGradient);
    EXPECT_EQ(box.gradient.stops.size(), 2u);
    // The spread comes from the referenced gradient too, whereas the units and end points are the
    // second gradient's own.
    EXPECT_EQ(box.gradient.spread, SVGSpread::Reflect);
    ToGradient(box.gradient, 60, 5, gx, gy);
    EXPECT_NEAR(gy, 1.0f, 1e-4);
    ToGradient(box.gradient, 20, 5, gx, gy);
    EXPECT_NEAR(gy, 0.0f, 1e-4);
}

TEST(SVGParser, RadialGradientWithFocusAndTransform)
{
    auto image = Parse("<radialGradient id=\"r\" gradientUnits=\"userSpaceOnUse\" cx=\"50\" cy=\"40\" r=\"20\" "
                       "fx=\"60\" fy=\"40\"><stop offset=\"0\" stop-color=\"white\"/><stop offset=\"1\"/>"
                       "</radialGradient><g transform=\"translate(100 0)\"><circle cx=\"50\" cy=\"40\" r=\"20\" "
                       "fill=\"url(#r)\"/></g>");
    const SVGPaint& paint = OnlyShape(*image).fill;
    ASSERT_EQ(paint.type, SVGPaintType::RadialGradient);
    // The focus is stored relative to the centre in units of the radius: (60 - 50) / 20 = 0.5.
    EXPECT_NEAR(paint.gradient.fx, 0.5f, 1e-5);
    EXPECT_NEAR(paint.gradient.fy, 0.0f, 1e-5);
    float gx, gy;
    ToGradient(paint.gradient, 150, 40, gx, gy); // the centre, moved with the shape
    EXPECT_NEAR(gx, 0.0f, 1e-5);
    EXPECT_NEAR(gy, 0.0f, 1e-5);
    // This point is 20 below the moved centre, one full radius, so it lies at distance 1 in
    // gradient space.
    ToGradient(paint.gradient, 150, 60, gx, gy);
    EXPECT_NEAR(std::hypot(gx, gy), 1.0f, 1e-5);

    // A zero radius paints the last stop.
    auto flat = Parse("<radialGradient id=\"z\" r=\"0\"><stop offset=\"0\" stop-color=\"red\"/>"
                      "<stop offset=\"1\" stop-color=\"lime\"/></radialGradient>"
                      "<rect width=\"4\" height=\"4\" fill=\"url(#z)\"/>");
    // The paint is turned into a plain colour, so drawing code has no gradient without extent to
    // deal with.
    EXPECT_EQ(OnlyShape(*flat).fill.type, SVGPaintType::Color);
    EXPECT_EQ(OnlyShape(*flat).fill.color, PackColor(0, 255, 0));
}

TEST(SVGParser, SizeUnitsAndViewBox)
{
    // One set of root attributes with the picture size and the place of a known point. An inch is
    // 96 units and 72pt is an inch too. With a box of 20 by 20 in a picture of 40 by 20, the
    // smaller scale, 1, is used and the 20 spare units are split, so x is 10 + 10 = 20. With
    // preserveAspectRatio none, x is scaled by 2 and lands on the same spot, and with xMinYMin
    // nothing is added. A box starting at (5, 5) moves the point back by 5.
    struct Case
    {
        const char* root;
        float width, height;
        float x, y; // where the document point (10, 10) lands
    } cases[] = {
        {"width=\"40\" height=\"20\"", 40, 20, 10, 10},
        {"width=\"1in\" height=\"72pt\"", 96, 96, 10, 10},
        {"viewBox=\"0 0 20 20\"", 20, 20, 10, 10},
        {"width=\"40\" height=\"40\" viewBox=\"0 0 20 20\"", 40, 40, 20, 20},
        {"width=\"40\" height=\"20\" viewBox=\"0 0 20 20\"", 40, 20, 20, 10}, // meet, centred
        {"width=\"40\" height=\"20\" viewBox=\"0 0 20 20\" preserveAspectRatio=\"none\"", 40, 20, 20, 10},
        {"width=\"40\" height=\"20\" viewBox=\"0 0 20 20\" preserveAspectRatio=\"xMinYMin meet\"", 40, 20, 10, 10},
        {"width=\"10\" height=\"10\" viewBox=\"5 5 10 10\"", 10, 10, 5, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.root);
        auto image = Parse("<path d=\"M10 10 L11 10\"/>", c.root);
        EXPECT_NEAR(image->width, c.width, 1e-3);
        EXPECT_NEAR(image->height, c.height, 1e-3);
        EXPECT_NEAR(OnlyShape(*image).paths[0].points[0], c.x, 1e-3);
        EXPECT_NEAR(OnlyShape(*image).paths[0].points[1], c.y, 1e-3);
    }
    // Without any size the picture spans its shapes.
    auto bare = Parse("<rect x=\"2\" y=\"3\" width=\"10\" height=\"4\"/>");
    // The size is measured from the origin to the far edges, 2 + 10 and 3 + 4, not from the
    // shape's own corner.
    EXPECT_FLOAT_EQ(bare->width, 12.0f);
    EXPECT_FLOAT_EQ(bare->height, 7.0f);
}

TEST(SVGParser, HostileDocumentsAreRefusedOrCut)
{
    std::string deep = "<svg>";
    // 200 nested groups are well formed, so it is the depth alone that gets this one refused.
    for (int i = 0; i < 200; ++i)
        deep += "<g>";
    deep += "<rect width=\"1\" height=\"1\"/>";
    for (int i = 0; i < 200; ++i)
        deep += "</g>";
    deep += "</svg>";
    const char* refused[] = {"", "not xml", "<html/>", "<svg><g></svg>", deep.c_str()};
    for (const char* text : refused)
    {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(ParseSVG(text, 0, 96.0f, &error));
        // A refusal has to come with a message.
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(ParseSVG(nullptr, 0));

    // Broken path data keeps what came before the fault; bad numbers are not numbers.
    const char* partial[] = {"M0 0 L10 10 X 5 5", "M0 0 L10 10 L1e999 0", "M0 0 L10 10 L", "1 2 3 M0 0 L1 1"};
    for (const char* d : partial)
    {
        SCOPED_TRACE(d);
        auto image = Parse(std::string("<path d=\"") + d + "\"/>");
        // Checks that whatever points were kept are finite; how many remain is left open.
        for (const SVGShape& shape : image->shapes)
            for (const SVGPath& path : shape.paths)
                for (float v : path.points)
                    EXPECT_TRUE(std::isfinite(v));
    }

    // A point budget stops documents that would eat the memory.
    std::string big = "<svg><path d=\"M0 0";
    // Each line adds six numbers to the path, so the total ends up just over kSVGMaxPoints,
    // whatever that is set to. The whole document is refused here, not shortened.
    for (size_t i = 0; i < kSVGMaxPoints / 6 + 10; ++i)
        big += " L1 1";
    big += "\"/></svg>";
    std::string error;
    EXPECT_FALSE(ParseSVG(big.c_str(), 0, 96.0f, &error));
    EXPECT_EQ(error, "too many path points");

    // Shapes copy their gradient's stops: many shapes over one large gradient hit the same budget.
    std::string stops = "<svg><linearGradient id=\"g\">";
    for (int i = 0; i < 1024; ++i)
        stops += "<stop offset=\"1\"/>";
    stops += "</linearGradient>";
    // Each rectangle copies 1024 stops, so together they hold somewhat more than half of
    // kSVGMaxPoints stops, although the text itself defines the gradient once.
    for (size_t i = 0; i < kSVGMaxPoints / 2048 + 10; ++i)
        stops += "<rect width=\"1\" height=\"1\" fill=\"url(#g)\"/>";
    stops += "</svg>";
    EXPECT_FALSE(ParseSVG(stops.c_str(), 0, 96.0f, &error));
    EXPECT_EQ(error, "too many gradient stops");
}

} // namespace SVGParserTestLocal
