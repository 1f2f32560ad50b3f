// The colour scale: one strip pixel per position, coloured by the value's fraction of the
// range, premultiplied, stretched over the widget in both orientations; and its redraws.
#include "Velmo/GUIWidgets/ColorScaleGraphics.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"

#include "PlotFixtures.h"

#include <gtest/gtest.h>

using namespace Velmo;
using Core::C2DSize;
using DataModel::GUIWidgets::CGUIColorScaleViewer;
using DataModel::Objects::CParamInfo;
using Tests::CCanvas;

namespace
{
// Coordinates count strip pixels, not widget pixels: a scale of five positions has x from 0 to 4,
// whatever its width. The index assumes 32-bit pixels and rows without padding. The tests draw the
// scale before calling this, so that the strip matches the current settings.
uint32_t StripPixel(CGUIColorScaleViewer& scale, int x, int y)
{
    const auto& strip = scale.GetScaleGraphics().GetStrip();
    return static_cast<const uint32_t*>(strip.GetBits())[y * strip.GetSize().width + x];
}

// Opaque grey; v must stay within 0 to 255, since a larger value would spill into the neighbouring
// channel.
uint32_t Grey(int v)
{
    return 0xFF000000u | uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v);
}
} // namespace

TEST(ColorScale, AContinuousScaleComputesOnePixelPerColumnFromLowToHigh)
{
    CParamInfo info(2, 0, 1, 0);
    CGUIColorScaleViewer scale(&info);
    scale.GetScaleGraphics().SetSize(C2DSize(200, 4));
    CCanvas canvas(200, 4);
    canvas.DrawAt(scale.GetScaleGraphics(), 0, 0);
    EXPECT_EQ(StripPixel(scale, 0, 0), Grey(0));
    EXPECT_EQ(StripPixel(scale, 199, 0), Grey(255));
    // 200 columns make 199 steps, so column 100 has the fraction 100/199, and 128.14 is cut down
    // to 128.
    EXPECT_EQ(StripPixel(scale, 100, 0), Grey(int(100.0 / 199 * 255)));
    // Painted one to one along the strip and unfaded across it, edge rows included.
    for (int y : {0, 2, 3})
        for (int x : {0, 57, 100, 199})
            EXPECT_EQ(canvas.At(x, y), StripPixel(scale, x, 0)) << x << "," << y;
    EXPECT_FALSE(scale.IsMouseSensitive());
    EXPECT_FALSE(scale.GetScaleGraphics().IsTransparent());
}

TEST(ColorScale, DiscretePositionsAreStretchedAndVerticalScalesPutHighOnTop)
{
    CParamInfo info(1, 0, 4, 0);
    CGUIColorScaleViewer scale(&info);
    scale.GetConfig().SetPositionsCount(5);
    auto& g = scale.GetScaleGraphics();
    g.SetLowColor(Core::CColor(255, 0, 0));
    g.SetHighColor(Core::CColor(0, 0, 255));
    g.SetSize(C2DSize(300, 2));
    CCanvas canvas(300, 2);
    canvas.DrawAt(g, 0, 0);
    // Red to blue through the hues: the middle position is green, not magenta.
    EXPECT_EQ(StripPixel(scale, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(StripPixel(scale, 2, 0), 0xFF00FF00u);
    EXPECT_EQ(StripPixel(scale, 4, 0), 0xFF0000FFu);
    // Bilinear stretch: between the first two strip pixels the colours blend.
    const uint32_t between = canvas.At(45, 1);
    // Each of the five strip pixels covers 60 columns, so column 45 lies in the first one's share
    // but past its middle. A nearest-pixel stretch would return the first colour unchanged and
    // fail here.
    EXPECT_NE(between, StripPixel(scale, 0, 0));
    EXPECT_NE(between, StripPixel(scale, 1, 0));

    CGUIColorScaleViewer column(&info);
    column.GetConfig().SetPositionsCount(5);
    column.GetScaleGraphics().SetOrientation(1);
    column.GetScaleGraphics().SetSize(C2DSize(3, 100));
    CCanvas tall(3, 100);
    tall.DrawAt(column.GetScaleGraphics(), 0, 0);
    // A vertical strip is indexed by y with x at 0, and row 0 holds the last position.
    EXPECT_EQ(StripPixel(column, 0, 0), Grey(255)) << "the top row has the high colour";
    EXPECT_EQ(StripPixel(column, 0, 4), Grey(0));
}

TEST(ColorScale, HalfOpacityGivesPremultipliedPixelsOfAlpha128)
{
    CParamInfo info(2, 0, 1, 0);
    CGUIColorScaleViewer scale(&info);
    auto& g = scale.GetScaleGraphics();
    g.SetLowColor(Core::CColor(255, 255, 255));
    g.SetSize(C2DSize(10, 1));
    EXPECT_TRUE(g.SetOpacity(0.5));
    CCanvas canvas(10, 1);
    canvas.DrawAt(g, 0, 0);
    // Opacity 0.5 gives alpha 0x80, and white scaled by it gives 0x80 in each channel; without
    // premultiplying it would be 0x80FFFFFF.
    EXPECT_EQ(StripPixel(scale, 0, 0), 0x80808080u);
}

TEST(ColorScale, RedrawsOnEveryColourAndNothingIsDrawnWithoutAParameter)
{
    CGUIColorScaleViewer scale;
    auto& g = scale.GetScaleGraphics();
    g.SetSize(C2DSize(10, 10));
    Tests::CCounter redraws;
    g.GetRedrawEvent().AddListener(redraws);
    g.SetLowColor(Core::CColor(0, 0, 0));
    g.SetLowColor(Core::CColor(0, 0, 0));
    g.SetOrientation(0);
    // Setting the same colour again still counts, while setting the horizontal orientation it
    // already has does not.
    EXPECT_EQ(redraws.count, 2);
    CCanvas canvas(10, 10);
    canvas.DrawAt(g, 0, 0);
    EXPECT_EQ(canvas.At(5, 5), Tests::kWhite);
    // The counter is destroyed before the scale, so it must be detached first.
    g.GetRedrawEvent().RemoveListener(redraws);
}
