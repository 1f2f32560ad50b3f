/*
 * Checks how CSimpleBitCrusher rounds samples to a bit depth, holds samples to lower the rate, and
 * keeps a steady level when its anti-aliased stages are in use. SetParams fills the parameters by
 * position: bit depth, then decimation, then filter order. CrushRun sends one mono block through a
 * live filter, so state left by one run carries into the next, which the last test depends on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "Velmo/Audio/DSP/Filters/SimpleBitCrusher.h"

using namespace FilterTest;
using Velmo::Audio::DSP::Filters::CSimpleBitCrusher;

namespace
{
std::vector<float> CrushRun(IFilter& filter, const std::vector<float>& input)
{
    const int n = int(input.size());
    Buffers in(1, n), out(1, n);
    in.Fill(0, input);
    filter.Process(MakeContext(&in, &out, n));
    return std::vector<float>(out[0], out[0] + n);
}
} // namespace

TEST(BitCrusher, OffPassesAndBitDepthsQuantize)
{
    CSimpleBitCrusher crusher(1);
    crusher.Init(44100.0, EffectConfig());
    const std::vector<float> input = {0.3f, -0.7f, 0.123456f, -1e-3f, 0.9999f, 0.5f, -0.5f};
    EXPECT_EQ(input, CrushRun(crusher, input));

    SetParams(crusher, {1});
    EXPECT_EQ(1.0, crusher.GetQuantizationFactor());
    // One bit gives a step of 1.0, and halves round away from zero: 0.5 becomes 1 and -0.5 becomes
    // -1, while 0.3 becomes 0.
    EXPECT_EQ((std::vector<float>{0.0f, -1.0f, 0.0f, 0.0f, 1.0f, 1.0f, -1.0f}), CrushRun(crusher, input));

    SetParams(crusher, {8});
    for (float y : CrushRun(crusher, input))
        EXPECT_EQ(y * 128.0f, std::round(y * 128.0f)) << y;
}

TEST(BitCrusher, HugeAndNonFiniteSamplesAreSaturatedNotWrapped)
{
    CSimpleBitCrusher crusher(1);
    crusher.Init(44100.0, EffectConfig());
    SetParams(crusher, {16});
    const std::vector<float> y = CrushRun(crusher, {1e12f, -1e12f, NAN});
    // At 16 bits the factor is 32768, so 1e12 lies far outside a 32-bit integer and stops at its
    // limit: 2^31 / 32768 = 65536. NaN gives 0.
    EXPECT_FLOAT_EQ(2147483647.0f / 32768.0f, y[0]);
    EXPECT_FLOAT_EQ(-65536.0f, y[1]);
    EXPECT_EQ(0.0f, y[2]);
}

TEST(BitCrusher, HeldDecimationRepeatsTheSampleStartingEachGroup)
{
    CSimpleBitCrusher crusher(1);
    crusher.Init(44100.0, EffectConfig());
    SetParams(crusher, {32, 2});
    std::vector<float> input;
    for (int i = 0; i < 12; ++i)
        input.push_back(float(i + 1));
    // Decimation 2 at 44100 Hz holds groups of 2^2 = 4 samples. The first group starts at input 4,
    // and the three samples before it come out as they are.
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 4, 4, 4, 8, 8, 8, 8, 12}), CrushRun(crusher, input));
}

TEST(BitCrusher, StageCountFollowsTheRate)
{
    struct SCase
    {
        double rate;
        double decimation;
        int stages;
    };
    // 96000 Hz adds one stage to the requested decimation and 192000 Hz adds two (7 gives 9),
    // while 11025 Hz takes one off (3 gives 2). Decimation 0 stays at no stages even at 96000 Hz.
    const SCase cases[] = {{44100, 1, 1}, {48000, 1, 1}, {96000, 1, 2}, {192000, 7, 9},
                           {96000, 0, 0}, {11025, 1, 0}, {11025, 3, 2}};
    for (const SCase& c : cases)
    {
        CSimpleBitCrusher crusher(2);
        crusher.Init(c.rate, EffectConfig());
        SetParams(crusher, {32, c.decimation});
        EXPECT_EQ(c.stages, crusher.GetChains()[0].GetStagesCount()) << c.rate << " " << c.decimation;
    }
}

TEST(BitCrusher, AntiAliasedStagesKeepAConstantLevel)
{
    CSimpleBitCrusher crusher(1);
    crusher.Init(48000.0, EffectConfig(4096));
    SetParams(crusher, {32, 3, 6});
    const std::vector<float> y = CrushRun(crusher, std::vector<float>(4096, 0.5f));
    EXPECT_NEAR(0.5, y.back(), 1e-4);
    // A change of the filter order keeps the states: the output stays settled.
    SetParams(crusher, {32, 3, 3});
    EXPECT_NEAR(0.5, CrushRun(crusher, std::vector<float>(64, 0.5f))[0], 1e-3);
}
