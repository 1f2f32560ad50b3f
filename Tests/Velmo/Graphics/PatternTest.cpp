/*
 * Paints bitmaps and gradients onto a 32 x 32 target and reads pixels back to check placement,
 * masking and what lies beyond a pattern's edge. The gradients are also compared as a whole with a
 * reference picture. The last test works on CHSVGradient alone, without a surface.
 */
#include "ReferenceImage.h"

#include "Velmo/Graphics/BitmapTransforms.h"
#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawPattern.h"
#include "Velmo/Graphics/DrawPatternFactory.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/GradientDrawPattern.h"
#include "Velmo/Graphics/HSVGradient.h"
#include "Velmo/Graphics/RGBPixelAccess.h"
#include "Velmo/Graphics/SharedBitmap.h"

#include <gtest/gtest.h>

#include <memory>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace PatternTestLocal
{

using namespace Velmo;
using namespace Velmo::Graphics;
using Core::C2DPoint;
using Core::C2DSize;
using Core::CColor;

namespace
{
// A 4 x 4 picture whose pixel (x, y) has red 10x and green 10y.
std::unique_ptr<CDIBBitmap> Ramp(int depth = 32)
{
    // 5 is added to both ramps: pixel (2, 1) is (25, 15, 200), and no channel is 0 as in the
    // cleared background.
    auto bitmap = std::make_unique<CDIBBitmap>(C2DSize(4, 4), depth);
    std::unique_ptr<IRGBPixelAccess> access(bitmap->CreatePixelAccess());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            access->SetPixel(C2DPoint(x, y), CColor(10 * x + 5, 10 * y + 5, 200));
    return bitmap;
}

// A cleared bitmap with a surface that draws on it. The surface is declared second, so it is
// created after the bitmap and destroyed before it.
struct Target
{
    CDIBBitmap bitmap{C2DSize(32, 32), 32};
    std::unique_ptr<IDrawSurface> surface{bitmap.CreateDrawSurface()};
    Target() { bitmap.Clear(); }
    CColor At(int x, int y) { return GetBitmapPixel(bitmap, C2DPoint(x, y)); }
    // Gives the whole pixel with its alpha, so a transparent 0 can be told from opaque black. The
    // row length 32 has to match the bitmap's width.
    uint32_t Raw(int x, int y) { return static_cast<const uint32_t*>(bitmap.GetBits())[y * 32 + x]; }
};
} // namespace

TEST(PatternTest, BitmapPlacementOfFactoryAndSelectorDiffers)
{
    for (int depth : {32, 24})
    {
        SCOPED_TRACE(depth);
        auto ramp = Ramp(depth);
        Target target;
        // The factory's (x, y) is where the bitmap's origin goes.
        std::unique_ptr<IDrawPattern> pattern(target.surface->GetPatterns().NewBitmapPattern(*ramp, 10, 20));
        ASSERT_NE(pattern, nullptr);
        // Nearest keeps neighbouring pixels from being mixed, so exact colours can be expected.
        pattern->SetFilter(kFilterNearest);
        pattern->SelectAsSource();
        target.surface->GetPath().Rectangle(10, 20, 4, 4);
        target.surface->FillPath();
        EXPECT_EQ(target.At(10, 20), CColor(5, 5, 200));
        // (13, 23) less (10, 20) is ramp pixel (3, 3), the last one.
        EXPECT_EQ(target.At(13, 23), CColor(35, 35, 200));

        // The selector's (x, y) is the bitmap point that goes to the origin.
        target.surface->GetSource().SetBitmap(*ramp, 2, 1, kExtendNone, kFilterNearest);
        target.surface->Paint();
        EXPECT_EQ(target.At(0, 0), CColor(25, 15, 200));
        // (2, 3) plus the offset (2, 1) is (4, 4), one step past the 4 x 4 ramp.
        EXPECT_EQ(target.Raw(2, 3), 0u); // outside the bitmap with kExtendNone
    }
}

TEST(PatternTest, BitmapsWithoutPixelsGiveNothingToPaint)
{
    CDIBBitmap none(C2DSize(0, 0), 32);
    Target target;
    EXPECT_EQ(target.surface->GetPatterns().NewBitmapPattern(none, 0, 0), nullptr);
    // White comes first, so a source left unchanged by the empty bitmap would show in the pixel.
    target.surface->GetSource().SetRGB(1, 1, 1);
    target.surface->GetSource().SetBitmap(none, 0, 0, kExtendNone, kFilterBilinear);
    target.surface->Paint();
    EXPECT_EQ(target.Raw(5, 5), 0u); // transparent source

    // This mask lets nothing through, so red can appear below only if the empty bitmap replaced
    // it. As a mask an empty bitmap holds nothing back, while as a source it paints nothing.
    target.surface->GetMask().SetRGBA(0, 0, 0, 0);
    target.surface->GetMask().SetBitmap(none, 0, 0, kExtendNone, kFilterBilinear); // clears the mask
    target.surface->GetSource().SetRGB(1, 0, 0);
    target.surface->PaintWithMask();
    EXPECT_EQ(target.Raw(5, 5), 0xFFFF0000u);

    // A bitmap mask: the ramp's opaque pixels let the source through.
    auto ramp = Ramp();
    target.surface->GetMask().SetBitmap(*ramp, 0, 0, kExtendNone, kFilterNearest);
    target.surface->GetSource().SetRGB(0, 0, 1);
    target.surface->PaintWithMask();
    EXPECT_EQ(target.Raw(3, 3), 0xFF0000FFu);
    // Just past the ramp the mask blocks, so the red from before stays.
    EXPECT_EQ(target.Raw(4, 4), 0xFFFF0000u);
}

TEST(PatternTest, GradientsAgainstReference)
{
    Target target;
    IDrawSurface& s = *target.surface;
    std::unique_ptr<IGradientDrawPattern> pad(s.GetPatterns().NewLinearGradient(8, 0, 24, 0));
    ASSERT_NE(pad, nullptr);
    pad->AddColorStopRGB(0, 1, 0, 0);
    pad->AddColorStopRGB(1, 0, 0, 1);
    pad->SetExtend(kExtendPad);
    pad->SelectAsSource();
    s.GetPath().Rectangle(0, 0, 32, 10);
    s.FillPath();
    // Without this the next fill could cover the first band again with the second gradient.
    s.GetPath().Clear();
    std::unique_ptr<IGradientDrawPattern> none(s.GetPatterns().NewLinearGradient(8, 0, 24, 0));
    none->AddColorStopRGBA(0, 0, 1, 0, 1);
    none->AddColorStopRGBA(1, 0, 0, 0, 0.5);
    none->SetExtend(kExtendNone);
    none->SelectAsSource();
    s.GetPath().Rectangle(0, 11, 32, 10);
    s.FillPath();
    s.GetPath().Clear();
    std::unique_ptr<IGradientDrawPattern> radial(s.GetPatterns().NewRadialGradient(16, 27, 0, 16, 27, 5));
    radial->AddColorStopRGB(0, 1, 1, 1);
    radial->AddColorStopRGB(1, 0.5, 0, 0.5);
    radial->SelectAsSource();
    s.GetPath().Rectangle(0, 22, 32, 10);
    s.FillPath();

    // The gradient runs from x = 8 to x = 24, so columns 0 and 31 lie beyond its ends and take the
    // colour of the nearest stop.
    EXPECT_EQ(target.At(0, 5), CColor(255, 0, 0)); // padded beyond the segment
    EXPECT_EQ(target.At(31, 5), CColor(0, 0, 255));
    EXPECT_EQ(target.Raw(0, 15), 0u); // transparent outside with kExtendNone
    // Drawing has to be finished before the bitmap's memory is read directly.
    s.Flush();
    const auto* bits = static_cast<const uint32_t*>(target.bitmap.GetBits());
    EXPECT_TRUE(Tests::MatchesReference(std::vector<uint32_t>(bits, bits + 32 * 32), 32, 32, "pattern-gradients", 2));
}

TEST(PatternTest, HSVGradientStoresSextants)
{
    struct Case
    {
        CColor rgb;
        // Hue counts sextants from 0 up to 6, saturation goes to 1 and value to 255. For (255, 0,
        // 128) the hue is -128 / 255, moved up by 6 into range. Black and grey have no hue and
        // store 0.
        double hue, saturation, value;
    };
    const Case cases[] = {
        {CColor(0, 0, 0), 0, 0, 0},
        {CColor(0, 0, 255), 4, 1, 255},
        {CColor(255, 0, 128), 6 - 128.0 / 255, 1, 255},
        {CColor(128, 128, 128), 0, 0, 128},
    };
    for (const Case& c : cases)
    {
        CHSVGradient gradient;
        gradient.SetStartColor(c.rgb);
        EXPECT_NEAR(gradient.startHue, c.hue, 1e-9);
        EXPECT_NEAR(gradient.startSaturation, c.saturation, 1e-9);
        EXPECT_NEAR(gradient.startValue, c.value, 1e-9);
    }
    CHSVGradient gradient;
    gradient.SetStartColor(CColor(255, 0, 0));
    gradient.SetEndColor(CColor(0, 0, 255));
    double r = 0, g = 0, b = 0;
    // Halfway between hue 0 and hue 4 is 2. The colours come back on a scale of 0 to 1, not 0 to
    // 255.
    gradient.GetColorAt(0.5, r, g, b);
    EXPECT_NEAR(r, 0, 1e-9);
    EXPECT_NEAR(g, 1, 1e-9); // hue 2: green, hue does not wrap
    EXPECT_NEAR(b, 0, 1e-9);
}

} // namespace PatternTestLocal
