/*
 * Checks the spread, pan, strip and level effects against closed formulas. Steady tests feed
 * constant samples through an initialized filter and read one late output frame; ramp tests move a
 * parameter across one block and compare samples along the way. Percent parameters become factors
 * near 1, and some expected values carry the rounding of a single-precision 0.01.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "Velmo/Audio/DSP/Filters/Level.h"
#include "Velmo/Audio/DSP/Filters/SimplePan.h"
#include "Velmo/Audio/DSP/Filters/SimpleStereoStrip.h"
#include "Velmo/Audio/DSP/Filters/StereoSpread.h"
#include "Velmo/DataModel/Objects/MetaAttributes.h"

using namespace FilterTest;
using namespace Velmo::Audio::DSP::Filters;

namespace
{
// The channels differ in size and sign, so swapping, summing and subtracting them give different
// results: the mean is 0.3 and half the difference 0.5.
constexpr float L = 0.8f, R = -0.2f;

// One stereo frame of (L, R) through the filter with the given params.
std::vector<float> StereoFrame(IFilter& filter, const std::vector<double>& params)
{
    filter.Init(48000.0, EffectConfig());
    SetParams(filter, params);
    // The output starts at 9, a value the effects cannot reach from these inputs, so a channel
    // left unwritten fails the comparison.
    Buffers in(2, 4), out(2, 4, 9.0f);
    in.Fill(0, {L, L, L, L});
    in.Fill(1, {R, R, R, R});
    filter.Process(MakeContext(&in, &out, 4));
    return {out.At(0, 3), out.At(1, 3)};
}
} // namespace

TEST(StereoEffects, SpreadWidthMatrix)
{
    struct Case
    {
        double spread;
        double left, right;
    };
    // At 50 each side takes half of the other and is divided by 1.5: left is (0.8 - 0.1) / 1.5 =
    // 0.467, right is (-0.2 + 0.4) / 1.5 = 0.133.
    const Case cases[] = {
        {100, L, R}, {0, (L + R) / 2.0, (L + R) / 2.0}, {50, (L + 0.5 * R) / 1.5, (R + 0.5 * L) / 1.5}};
    for (const Case& c : cases)
    {
        CStereoSpread spread;
        const std::vector<float> out = StereoFrame(spread, {c.spread});
        EXPECT_NEAR(out[0], c.left, 1e-7) << c.spread;
        EXPECT_NEAR(out[1], c.right, 1e-7) << c.spread;
        // Only full width is idle; a change of width moves the idle generation.
        Buffers both(2, 4);
        // Input and output are the same buffer here, so at full width the samples are already in
        // place and there is nothing to do.
        EXPECT_EQ(spread.IsIdleFor(MakeContext(&both, &both, 4)), c.spread == 100) << c.spread;
        const uint32_t generation = spread.GetIdleGeneration();
        // The value is the one already set, yet the generation must still move.
        SetParams(spread, {c.spread});
        EXPECT_NE(spread.GetIdleGeneration(), generation) << c.spread;
    }
    CStereoSpread spread;
    spread.Init(48000.0, EffectConfig());
    SetParams(spread, {0});
    // This is -100 times the single-precision 0.01, which is slightly below 0.01 when widened to
    // double, so the coefficient stops just short of -1.
    EXPECT_DOUBLE_EQ(spread.GetWidthCoefficient(), -0.9999999776482582);
    EXPECT_STREQ(spread.GetProcessInfo().GetName(), "Stereo");
}

TEST(StereoEffects, PanBalanceLaw)
{
    struct Case
    {
        double pan;
        float left, right;
    };
    // With p = pan / 100 the gains are (1 - p) / (1 + |p|) and (1 + p) / (1 + |p|). Pan 50 gives
    // 0.5 / 1.5 = 1/3 on the left and 1 on the right. At 100 the rounded p leaves a left gain of
    // about 1e-8 instead of zero.
    const Case cases[] = {{0, 1.0f, 1.0f},
                          {100, 1.1175870895385742e-08f, 1.0f},
                          {-50, 1.0f, 0.3333333432674408f},
                          {50, float(1.0 / 3.0), 1.0f}};
    for (const Case& c : cases)
    {
        CSimplePan pan;
        pan.Init(48000.0, EffectConfig());
        SetParams(pan, {c.pan});
        EXPECT_FLOAT_EQ(pan.GetLeftGain(), c.left) << c.pan;
        EXPECT_FLOAT_EQ(pan.GetRightGain(), c.right) << c.pan;
        const std::vector<float> out = StereoFrame(pan, {c.pan});
        EXPECT_FLOAT_EQ(out[0], L * c.left) << c.pan;
        EXPECT_FLOAT_EQ(out[1], R * c.right) << c.pan;
    }
}

TEST(StereoEffects, PanRampFollowsTheBalanceLawEverySample)
{
    constexpr int n = 64;
    CSimplePan pan;
    pan.Init(48000.0, EffectConfig(n));
    Buffers in(2, n, 1.0f), out(2, n);
    ProcessRamp(pan, {-100}, {100}, &in, &out, n);
    for (int k = 0; k < n; k += 7)
    {
        // The pan moves 200 / 64 = 3.125 percent per sample. At k = 28 it is -12.5, so p is -0.125
        // and the gains are 1 and 0.875 / 1.125 = 0.778. The input is 1, so the output is the gain
        // itself.
        const double p = -0.9999999776482582 + k * (200.0 / n) * 0.009999999776482582;
        const double e = 1.0 / (1.0 + std::fabs(p));
        EXPECT_NEAR(out.At(0, k), (1.0 - p) * e, 1e-6) << k;
        EXPECT_NEAR(out.At(1, k), (1.0 + p) * e, 1e-6) << k;
    }
    EXPECT_NEAR(pan.GetLeftGain(), 0.0, 1e-7);
}

TEST(StereoEffects, StripCrosstalkWidthLevelAndBalance)
{
    struct Case
    {
        std::vector<double> params; // Xtalk, Spread, Level, Pan
        double left, right;
    };
    // Crosstalk 100 swaps the channels and 50 averages them, spread 200 keeps only half the
    // difference, with opposite signs, and level 50 scales by 0.5 squared.
    const Case cases[] = {
        {{0, 100, 100, 0}, L, R},
        {{100, 100, 100, 0}, R, L},
        {{50, 100, 100, 0}, (L + R) / 2.0, (L + R) / 2.0},
        {{0, 200, 100, 0}, (L - R) / 2.0, (R - L) / 2.0},
        {{0, 0, 100, 0}, (L + R) / 2.0, (L + R) / 2.0},
        {{0, 100, 50, 0}, L * 0.25, R * 0.25},
        {{0, 100, 100, 50}, L / 3.0, R},
    };
    for (const Case& c : cases)
    {
        CSimpleStereoStrip strip;
        const std::vector<float> out = StereoFrame(strip, c.params);
        EXPECT_NEAR(out[0], c.left, 1e-7) << c.params[0] << " " << c.params[1] << " " << c.params[2];
        EXPECT_NEAR(out[1], c.right, 1e-7) << c.params[0] << " " << c.params[1] << " " << c.params[2];
    }
}

TEST(StereoEffects, LevelIsSquaredAndCopiesAtFull)
{
    struct Case
    {
        double level, gain;
    };
    // The gain is the level fraction squared: level 10 gives 0.1 * 0.1 = 0.01, so an input of 0.5
    // comes out as 0.005.
    for (const Case& c : {Case{50, 0.25}, Case{10, 0.01}, Case{0, 0.0}})
    {
        CLevel level(2);
        level.Init(48000.0, EffectConfig());
        SetParams(level, {c.level});
        Buffers in(2, 4, 0.5f), out(2, 4, 9.0f);
        level.Process(MakeContext(&in, &out, 4));
        EXPECT_FLOAT_EQ(out.At(1, 3), float(0.5 * c.gain)) << c.level;
    }
    CLevel level(2);
    level.Init(48000.0, EffectConfig());
    Buffers in(2, 4, 0.5f), out(2, 4, 9.0f);
    // The value is below the smallest normal float. A copy preserves it exactly, while arithmetic
    // that flushes such values would return zero.
    in[0][1] = 1e-40f;
    level.Process(MakeContext(&in, &out, 4));
    EXPECT_EQ(out.At(0, 1), 1e-40f) << "copied, not processed";

    // The parameter carries the slope limit for the plug-in layer.
    double slope = 0.0;
    EXPECT_TRUE(
        Velmo::DataModel::ReadParamAttribute(level.GetInputParamInfos().GetAt(0)->GetMetadata(), "max_slope", slope));
    EXPECT_EQ(slope, 1250.0);
}

TEST(StereoEffects, LevelRampIsLinearInPercentAndQuadraticInGain)
{
    constexpr int n = 64;
    CLevel level(1);
    level.Init(48000.0, EffectConfig(n));
    Buffers in(1, n, 1.0f), out(1, n);
    ProcessRamp(level, {0}, {100}, &in, &out, n);
    // The percentage grows linearly and is then squared: k = 20 gives 0.3125 squared, about 0.098.
    for (int k = 0; k < n; k += 5)
        EXPECT_NEAR(out.At(0, k), std::pow(double(k) / n, 2.0), 1e-6) << k;
    // The last sample, k = 63, still has a gain of about 0.969; the target itself is reached only
    // after the block.
    EXPECT_EQ(level.GetGain(), 1.0);
}
