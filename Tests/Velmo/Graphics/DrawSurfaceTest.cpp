/*
 * Draws through IDrawSurface onto a small bitmap and checks the outcome in three ways: single
 * pixels, Cairo state read back from the context underneath, and whole pictures compared with
 * named references. Canvas sets up the bitmap, its surface and a white background. Paths, masks
 * and settings stay in force after an operation, so the tests clear the path or save and restore
 * the state between steps. The text tests depend on the DejaVu Sans face.
 */
#include "ReferenceImage.h"

#include "Velmo/Graphics/CairoDrawSurface.h"
#include "Velmo/Graphics/CairoSurfaces.h"
#include "Velmo/Graphics/DrawPattern.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/GradientDrawPattern.h"
#include "Velmo/Graphics/SharedBitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace DrawSurfaceTestLocal
{

using namespace Velmo;
using namespace Velmo::Graphics;
using Core::C2DSize;

namespace
{
// A surface over a white 32-bit picture.
struct Canvas
{
    // Must stay ahead of `surface`: members are built in this order, so the surface finds its
    // bitmap, and destroyed in reverse, so the surface goes first.
    CDIBBitmap bitmap;
    std::unique_ptr<IDrawSurface> surface;

    Canvas(int width, int height) : bitmap(C2DSize(width, height), 32), surface(bitmap.CreateDrawSurface())
    {
        surface->GetSource().SetRGB(1, 1, 1);
        surface->Paint();
        surface->GetSource().SetRGB(0, 0, 0);
    }
    // The context belongs to the surface, so callers read from it and do not destroy it.
    cairo_t* Context() { return static_cast<cairo_t*>(surface->GetInterface(CairoContextInterfaceId)); }
    // Flushes first because Cairo may still hold drawing back. 32-bit rows have no padding, so the
    // picture is one run of width * height values, top row first.
    std::vector<uint32_t> Pixels()
    {
        surface->Flush();
        const auto* bits = static_cast<const uint32_t*>(bitmap.GetBits());
        const C2DSize size = bitmap.GetSize();
        return std::vector<uint32_t>(bits, bits + size.width * size.height);
    }
    uint32_t At(int x, int y)
    {
        surface->Flush();
        return static_cast<const uint32_t*>(bitmap.GetBits())[y * bitmap.GetSize().width + x];
    }
    cairo_matrix_t Matrix()
    {
        cairo_matrix_t m;
        cairo_get_matrix(Context(), &m);
        return m;
    }
};

bool SameMatrix(const cairo_matrix_t& a, const cairo_matrix_t& b)
{
    return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 && a.y0 == b.y0;
}

void SelectDejaVu(IDrawSurface& surface, double size)
{
    surface.GetFont().SelectFontFace("DejaVu Sans", kFontSlantNormal, kFontWeightNormal);
    surface.GetFont().SetFontSize(size);
}
} // namespace

TEST(DrawSurfaceTest, RotationsByTheQuarterAreExact)
{
    struct Case
    {
        double degrees;
        cairo_matrix_t expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    cairo_matrix_t r45;
    cairo_matrix_init_rotate(&r45, M_PI / 4);
    // The fields are xx, yx, xy, yy, x0, y0. In doubles the cosine of a quarter turn is about
    // 6e-17 and not 0, so plain trigonometry would fail the exact compare. 450 has to come out as
    // 90 and 270 as -90, while NaN leaves the identity.
    const Case cases[] = {
        {90, {0, 1, -1, 0, 0, 0}},    {450, {0, 1, -1, 0, 0, 0}},   {180, {-1, 0, 0, -1, 0, 0}},
        {-90, {0, -1, 1, 0, 0, 0}},   {270, {0, -1, 1, 0, 0, 0}},   {360, {1, 0, 0, 1, 0, 0}},
        {0, {1, 0, 0, 1, 0, 0}},      {nan, {1, 0, 0, 1, 0, 0}},    {45, r45},
    };
    for (const Case& c : cases)
    {
        // A new canvas for each case, since Rotate adds to the transform already there.
        Canvas canvas(2, 2);
        canvas.surface->GetTransform().Rotate(c.degrees);
        EXPECT_TRUE(SameMatrix(canvas.Matrix(), c.expected)) << c.degrees;
    }
}

TEST(DrawSurfaceTest, PathsKeepTheirPathAndArcsTakeDegrees)
{
    Canvas canvas(40, 40);
    IDrawPath& path = canvas.surface->GetPath();
    // In degrees this runs from (10, 0) to (0, 10), a box of 10 by 10. Taken as radians, 90 would
    // go round the circle many times and make the box 20 wide.
    path.Arc(0, 0, 10, 0, 90);
    const Geometry::Rectangle<double> quarter = path.GetExtents();
    EXPECT_NEAR(quarter.x, 0, 1e-6);
    EXPECT_NEAR(quarter.width, 10, 1e-6);
    EXPECT_NEAR(quarter.height, 10, 1e-6);
    path.Clear();

    // Stroke, then fill the same path: clearing is explicit.
    path.Rectangle(10, 10, 10, 10);
    canvas.surface->GetSettings().SetLineWidth(2);
    canvas.surface->StrokePath();
    canvas.surface->GetSource().SetRGB(1, 0, 0);
    canvas.surface->FillPath();
    EXPECT_EQ(canvas.At(15, 15), 0xFFFF0000u);
    // The 2-wide stroke on x = 10 covers 9 to 11. The fill starts at 10, so it paints over the
    // inner half and leaves this pixel black.
    EXPECT_EQ(canvas.At(9, 15), 0xFF000000u);
    path.Clear();
    canvas.surface->FillPath();
    // Filling an empty path paints nothing, so the background is still white.
    EXPECT_EQ(canvas.At(30, 30), 0xFFFFFFFFu);
}

TEST(DrawSurfaceTest, TextExtents)
{
    Canvas canvas(10, 10);
    SelectDejaVu(*canvas.surface, 20);
    IDrawFont& font = canvas.surface->GetFont();
    const auto empty = font.GetTextExtents("", kTextBoundaries);
    EXPECT_EQ(empty.x, 0);
    EXPECT_EQ(empty.width, 0);

    // 'j' starts left of its origin in this face.
    cairo_text_extents_t j;
    cairo_text_extents(canvas.Context(), "j", &j);
    // The checks below mean something only if the glyph really reaches left of its origin.
    ASSERT_LT(j.x_bearing, 0);
    const auto jBox = font.GetTextExtents("j", kTextBoundaries);
    EXPECT_LT(jBox.x, 0);
    // The box starts at the overhang left of the origin, which makes it wider than the advance.
    EXPECT_GT(jBox.width, j.x_advance);

    const auto a = font.GetTextExtents("a", kTextAsTypographicLine);
    const auto tall = font.GetTextExtents("\xC3\x89g", kTextAsTypographicLine); // "Ég"
    // As a typographic line the box depends on the font and not on the letters, so an accent or a
    // descender changes neither top nor height. kTextBoundaries follows the glyphs instead.
    EXPECT_EQ(a.y, tall.y);
    EXPECT_EQ(a.height, tall.height);
    EXPECT_NE(font.GetTextExtents("a", kTextBoundaries).height, font.GetTextExtents("\xC3\x89g", kTextBoundaries).height);
    double w = 0, h = 0;
    font.GetTextSize("a", kTextAsTypographicLine, w, h);
    EXPECT_EQ(h, a.height);
}

TEST(DrawSurfaceTest, MaskSurvivesRestoreAndPatternDeletion)
{
    Canvas canvas(4, 4);
    canvas.surface->SaveState();
    canvas.surface->GetMask().SetRGBA(0, 0, 0, 0.5);
    // Restoring must not undo the mask, which is set after SaveState and still used by
    // PaintWithMask below.
    canvas.surface->RestoreState();
    canvas.surface->GetSource().SetRGB(0, 0, 0);
    canvas.surface->PaintWithMask();
    EXPECT_NEAR(double(canvas.At(0, 0) & 0xFF), 127.5, 1); // white half covered by black

    IDrawPattern* mask = canvas.surface->GetPatterns().NewRGBA(0, 0, 0, 0);
    ASSERT_NE(mask, nullptr);
    mask->SelectAsMask();
    // The surface has to keep the selected mask alive after the caller deletes the pattern object.
    delete mask;
    canvas.surface->GetSource().SetRGB(1, 0, 0);
    canvas.surface->PaintWithMask(); // fully transparent mask: nothing changes
    // The low byte is blue. An opaque red paint would bring it to 0, so its staying near 127.5
    // shows that the mask held the paint back.
    EXPECT_NEAR(double(canvas.At(0, 0) & 0xFF), 127.5, 1); // white half covered by black
}

TEST(DrawSurfaceTest, DeviceScaleAndSnapping)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_set_device_scale(image, 1.5, 1.5);
    std::unique_ptr<IDrawSurface> surface(CreateDrawSurfaceOnCairoSurface(image));
    double x = 1.0, y = 1.0;
    surface->SnapToDevicePixels(x, y);
    // 1.0 lies at device position 1.5, which snaps to 2, and 2 / 1.5 is 4/3 in user units.
    EXPECT_NEAR(x, 4.0 / 3, 1e-9);
    EXPECT_NEAR(y, 4.0 / 3, 1e-9);
    cairo_surface_set_device_scale(image, 1.25, 1.25);
    surface->GetTransform().Scale(2, 3);
    double sx = 0, sy = 0;
    surface->GetDeviceScale(sx, sy);
    // The device scale is read at the time of the call and multiplied by the transform: 1.25 * 2
    // here and 1.25 * 3 below.
    EXPECT_DOUBLE_EQ(sx, 2.5);
    EXPECT_DOUBLE_EQ(sy, 3.75);
    surface.reset();
    cairo_surface_destroy(image);
}

TEST(DrawSurfaceTest, ClipQueriesAndInterfaceIds)
{
    Canvas canvas(20, 20);
    canvas.surface->GetPath().Rectangle(2, 3, 4, 5);
    canvas.surface->ClipWithPath();
    canvas.surface->GetPath().Clear();
    const auto extents = canvas.surface->GetClipping().GetClipExtents();
    EXPECT_EQ(extents, (Geometry::Rectangle<double>{2, 3, 4, 5}));
    std::unique_ptr<Containers::IConstIterator<Geometry::Rectangle<double>>> rectangles(
        canvas.surface->GetClipping().GetClipRectangles());
    ASSERT_NE(rectangles, nullptr);
    // A new iterator stands at its end, so Begin has to run before the first Get.
    EXPECT_TRUE(rectangles->IsAtEnd());
    int count = 0;
    for (rectangles->Begin(); !rectangles->IsAtEnd(); rectangles->Next())
        count += *rectangles->Get() == extents;
    EXPECT_EQ(count, 1);
    // The clip spans 2 to 6 across and 3 to 8 down, so x = 7 lies outside.
    EXPECT_TRUE(canvas.surface->GetClipping().IsInClip(3, 4));
    EXPECT_FALSE(canvas.surface->GetClipping().IsInClip(7, 4));

    canvas.surface->GetTransform().Rotate(30);
    canvas.surface->GetPath().Rectangle(0, 0, 3, 3);
    canvas.surface->ClipWithPath();
    // The edges of a rectangle turned by 30 degrees do not follow the axes, so the clip cannot be
    // given as a list of rectangles.
    EXPECT_EQ(canvas.surface->GetClipping().GetClipRectangles(), nullptr);

    EXPECT_EQ(canvas.surface->GetInterface("{c2ce2ac1-241e-42ef-8ae6-a24463b7b392}"), nullptr);
    EXPECT_EQ(canvas.surface->GetInterface(nullptr), nullptr);
    EXPECT_NE(canvas.surface->GetInterface(DeviceContextInterfaceId), nullptr);
}

TEST(DrawSurfaceTest, FontsFromHandlesAndTheDefaultFace)
{
    Canvas canvas(4, 4);
    canvas.surface->GetFont().SetFontSize(17);
    // A null font falls back to the default face and must leave the size alone.
    canvas.surface->GetFont().SetFont(static_cast<const IFont*>(nullptr));
    cairo_matrix_t m;
    cairo_get_font_matrix(canvas.Context(), &m);
    EXPECT_EQ(m.xx, 17); // size kept

    CFontDescription description;
    description.SetFaceName("DejaVu Sans");
    description.SetHeight(13, kFontHeightCharacter);
    description.SetQuality(kFontQualityNotAntialiased);
    CFont font(description);
    canvas.surface->GetFont().SetFont(&font);
    cairo_get_font_matrix(canvas.Context(), &m);
    EXPECT_EQ(m.xx, 13);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_get_font_options(canvas.Context(), options);
    EXPECT_EQ(cairo_font_options_get_antialias(options), CAIRO_ANTIALIAS_NONE);
    cairo_font_options_destroy(options);
    const Geometry::Rectangle<double> box = canvas.surface->GetFont().GetTextExtents("H", kTextAsTypographicLine);
    EXPECT_GT(box.height, 13);
    // The line box is taller than the character height of 13, but by less than 5.
    EXPECT_LT(box.height, 18);
}

// The drawing operations against reference pictures.
TEST(DrawSurfaceTest, PathsArcsDashesAndFillRules)
{
    Canvas canvas(64, 64);
    IDrawSurface& s = *canvas.surface;
    IDrawPath& path = s.GetPath();
    s.GetSource().SetRGB(0.2, 0.4, 0.8);
    path.Rectangle(4, 4, 20, 12);
    s.FillPath();
    path.Clear();
    s.GetSettings().SetLineWidth(3);
    s.GetSettings().SetLineCap(1);
    s.GetSource().SetRGB(0.8, 0.1, 0.1);
    path.Arc(44, 16, 12, 180, 270);
    s.StrokePath();
    path.Clear();
    // Runs against the direction of Arc, so 0 to 90 goes the long way round and draws 270 degrees.
    path.ArcNegative(44, 16, 8, 0, 90);
    s.StrokePath();
    path.Clear();
    const double dashes[] = {4, 2};
    s.GetSettings().SetDash(dashes, 2, 0);
    s.GetSettings().SetLineWidth(1);
    s.GetSource().SetRGB(0, 0, 0);
    path.MoveTo(4, 28.5);
    path.RelLineTo(56, 0);
    s.StrokePath();
    path.Clear();
    // Turns the dashes off again; otherwise the curve stroked at the end would be dashed.
    s.GetSettings().SetDash(nullptr, 0, 0);
    s.GetSettings().SetFillRule(1);
    s.GetSource().SetRGBA(0.1, 0.6, 0.1, 0.8);
    path.MoveTo(32, 34);
    // Steps of 144 degrees around (32, 47) join every second corner of a pentagon into a star.
    // Corner 1 is about (47.3, 57.5). The outline crosses itself, so the fill rule decides whether
    // the middle is painted.
    for (int i = 1; i < 5; ++i)
        path.LineTo(32 + 26 * std::sin(i * 4 * M_PI / 5), 47 - 13 * std::cos(i * 4 * M_PI / 5) + 0);
    path.Close();
    s.FillPath();
    path.Clear();
    path.MoveTo(4, 60);
    path.CurveTo(14, 36, 24, 70, 30, 50);
    s.GetSource().SetRGB(0.5, 0, 0.5);
    s.StrokePath();
    EXPECT_TRUE(Tests::MatchesReference(canvas.Pixels(), 64, 64, "surface-paths", 4));
}

TEST(DrawSurfaceTest, TransformsClipsAndGroups)
{
    Canvas canvas(64, 64);
    IDrawSurface& s = *canvas.surface;
    IDrawPath& path = s.GetPath();
    s.GetSettings().SetAntialias(CAIRO_ANTIALIAS_NONE);
    // Exact quarter turns around the centre.
    for (int turn = 0; turn < 4; ++turn)
    {
        s.SaveState();
        // Translating before rotating makes (16, 16) the centre of the turns. The bar covers x 18
        // to 30 and y 18 to 24 at turn 0, then x 8 to 14 and y 18 to 30 at turn 1.
        s.GetTransform().Translate(16, 16);
        s.GetTransform().Rotate(90 * turn);
        s.GetSource().SetRGB(turn & 1 ? 1 : 0, turn & 2 ? 1 : 0, 0.5);
        path.Rectangle(2, 2, 12, 6);
        s.FillPath();
        // Cairo does not save the path with the state, so RestoreState would leave this rectangle
        // to be filled again in the next turn.
        path.Clear();
        s.RestoreState();
    }
    // A circular clip over a paint, then a group painted at half alpha.
    s.GetSettings().SetAntialias(CAIRO_ANTIALIAS_DEFAULT);
    s.SaveState();
    path.Arc(48, 16, 12, 0, 360);
    s.ClipWithPath();
    path.Clear();
    s.GetSource().SetRGB(0.9, 0.6, 0);
    s.Paint();
    s.RestoreState();
    // Drawing now goes to a temporary picture until PopGroup returns it as a pattern, which the
    // caller owns. Painting that pattern at 0.5 fades the group as a whole.
    s.PushGroup();
    s.GetSource().SetRGB(0, 0, 1);
    path.Rectangle(8, 40, 48, 16);
    s.FillPath();
    path.Clear();
    std::unique_ptr<IDrawPattern> group(s.PopGroup());
    ASSERT_NE(group, nullptr);
    group->SelectAsSource();
    s.PaintWithAlpha(0.5);
    EXPECT_TRUE(Tests::MatchesReference(canvas.Pixels(), 64, 64, "surface-transforms", 4));
}

TEST(DrawSurfaceTest, WrittenText)
{
    Canvas canvas(96, 32);
    IDrawSurface& s = *canvas.surface;
    SelectDejaVu(s, 16);
    s.GetSource().SetRGB(0, 0, 0);
    // Text starts at the current point, and y = 22 is its baseline, which leaves room for the
    // accent above and the g below.
    s.GetPath().MoveTo(4, 22);
    s.WriteText("Velmo \xC3\x89g");
    EXPECT_TRUE(Tests::MatchesReference(canvas.Pixels(), 96, 32, "surface-text", 24));
}

} // namespace DrawSurfaceTestLocal
