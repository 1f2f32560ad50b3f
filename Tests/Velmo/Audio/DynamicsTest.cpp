/*
 * Drives the brickwall limiter, compressor, ducker and gate with known signals and compares
 * output, gain and attenuation read-outs with figures worked out from their decibel laws. The
 * signal tests initialise a filter, set its parameters by position, process one or more blocks and
 * call UpdateOutputParams before reading a published value. The limiter takes decay in
 * milliseconds and knee in decibels; the other three take threshold, ratio, attack and release.
 * Steady supplies the constant levels used by the gain checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "EffectTestSupport.h"
#include "Velmo/Audio/DSP/Filters/BrickwallLimiter.h"
#include "Velmo/Audio/DSP/Filters/SimpleCompressor.h"
#include "Velmo/Audio/DSP/Filters/SimpleDucker.h"
#include "Velmo/Audio/DSP/Filters/SimpleGate.h"

using namespace FilterTest;
using namespace Velmo::Audio::DSP::Filters;

namespace
{
// `secondary` selects which list publishes the attenuation: the normal output parameters or the
// secondary ones.
CBrickwallLimiter::Create StereoLimiter(bool secondary = false)
{
    CBrickwallLimiter::Create create;
    create.channelsCount = 2;
    create.secondary = secondary;
    return create;
}

// Channel 0 held at `left`, channel 1 at `right` for n samples; returns the last frame.
std::vector<float> Steady(IFilter& filter, float left, float right, int n = 256)
{
    // Both channels start out at `left` and channel 1 is then overwritten. Callers initialise
    // their filter for 256 frames, so n must not exceed that.
    Buffers in(2, n, left), out(2, n);
    std::fill_n(in[1], n, right);
    filter.Process(MakeContext(&in, &out, n));
    // Refreshes the published values, which callers read after this function returns.
    filter.UpdateOutputParams();
    return {out.At(0, n - 1), out.At(1, n - 1)};
}

// Amplitude in decibels with the sign ignored: 0.05 gives about -26.02. An input of 0 gives minus
// infinity, so this suits non-zero output only.
double Decibels(double x)
{
    return 20.0 * std::log10(std::fabs(x));
}
} // namespace

TEST(BrickwallLimiter, NeverExceedsTheCeiling)
{
    // The fixed seed repeats the same noise from run to run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-3.0f, 3.0f);
    for (double knee : {0.0, 6.0, 30.0})
        for (double decay : {0.0, 5.0, 800.0})
        {
            CBrickwallLimiter limiter(StereoLimiter());
            limiter.Init(48000.0, EffectConfig(512));
            SetParams(limiter, {decay, knee});
            // One limiter runs through the eight blocks, so the level left by one block carries
            // into the next. Even blocks are noise up to 3, odd blocks a slow sine that peaks at
            // 2.5.
            for (int block = 0; block < 8; ++block)
            {
                Buffers in(2, 512), out(2, 512);
                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < 512; ++k)
                        in[c][k] = block % 2 ? 2.5f * float(std::sin(0.01 * k + c)) : sample(random);
                limiter.Process(MakeContext(&in, &out, 512));
                // There is no tolerance here: 1.0f passes, the next larger float fails.
                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < 512; ++k)
                        ASSERT_LE(std::fabs(out.At(c, k)), 1.0f) << knee << " dB knee, " << decay << " ms";
            }
        }
}

TEST(BrickwallLimiter, KneeLaw)
{
    struct Case
    {
        double knee;
        float level, expected;
    };
    // Lower edge of the 6 dB knee, about 0.501. The level 0.5 lies just below it and must pass
    // unchanged.
    const double k6 = std::pow(10.0, -6.0 / 20);
    // With k as the lower edge, the knee follows x - (x - k)^2 / (4 (1 - k)). Level 1.0 gives
    // about 0.875 and level 0.7 about 0.680. The curve reaches 1 with slope 0 at 2 - k, about
    // 1.499, so 1.6 is past it and sits at the ceiling. A knee of 0 leaves plain clipping of the
    // level at 1.
    const Case cases[] = {{0, 1.0f, 1.0f},
                          {0, 1.5f, 1.0f},
                          {0, 0.5f, 0.5f},
                          {6, 0.5f, 0.5f},
                          {6, 1.0f, float(1.0 - (1.0 - k6) / 4)},
                          {6, 1.6f, 1.0f},
                          {6, 0.7f, float(0.7 - (0.7 - k6) * (0.7 - k6) / (4 * (1 - k6)))}};
    for (const Case& c : cases)
    {
        CBrickwallLimiter limiter(StereoLimiter());
        limiter.Init(48000.0, EffectConfig(256));
        SetParams(limiter, {0.0, c.knee});
        const std::vector<float> out = Steady(limiter, c.level, 0.0f);
        EXPECT_NEAR(out[0], c.expected, 1e-6) << c.knee << " dB, level " << c.level;
    }
}

TEST(BrickwallLimiter, OneGainForAllChannelsAndAttenuationOutput)
{
    CBrickwallLimiter limiter(StereoLimiter());
    limiter.Init(48000.0, EffectConfig(256));
    // The louder channel sets the gain for both: 2.0 needs a factor of 0.5, which also takes 0.5
    // down to 0.25. In decibels 0.5 is -6.0206, the attenuation expected below.
    const std::vector<float> out = Steady(limiter, 2.0f, 0.5f);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 0.25f);
    ASSERT_EQ(limiter.GetOutputParamValues().GetCount(), 1);
    EXPECT_NEAR(limiter.GetOutputParamValues().GetValue(0), -6.0206, 1e-3);
    EXPECT_STREQ(limiter.GetOutputParamInfos().GetAt(0)->GetName(), "Attenuation");
    // The reset clears the limiter's state, and the refresh after it brings the published
    // attenuation back to 0 dB.
    limiter.ResetDSP();
    limiter.UpdateOutputParams();
    EXPECT_EQ(limiter.GetOutputParamValues().GetValue(0), 0.0);

    CBrickwallLimiter secondary(StereoLimiter(true));
    EXPECT_EQ(secondary.GetOutputParamValues().GetCount(), 0);
    EXPECT_EQ(secondary.GetSecondaryOutputParamValues().GetCount(), 1);
}

TEST(BrickwallLimiter, TailAndRelease)
{
    CBrickwallLimiter limiter(StereoLimiter());
    limiter.Init(48000.0, EffectConfig(256));
    // 153600 samples are 3.2 s at 48 kHz, the tail with the default parameters. With a decay of 0
    // no tail remains.
    EXPECT_EQ(limiter.GetTailSize(), 153600);
    SetParams(limiter, {0.0, 0.0});
    EXPECT_EQ(limiter.GetTailSize(), 0);

    // The gain climbs back so that the level's distance to the signal falls 20 dB per
    // decay time.
    SetParams(limiter, {1.0, 0.0}); // 48 samples
    // With 49 frames the last one, index 48, lies exactly one decay time after the peak at index
    // 0.
    Buffers in(2, 49, 0.9f), out(2, 49);
    in[0][0] = 4.0f;
    limiter.Process(MakeContext(&in, &out, 49));
    // The level starts at 4.0, which is 3.1 above the signal of 0.9. After 20 dB of decay 0.31 of
    // that distance is left, so the level is 1.21 and the output 0.9 / 1.21, about 0.744.
    EXPECT_NEAR(out.At(0, 48), 0.9 / (0.9 + 3.1 * 0.1), 1e-6);
}

// The limiter's levels are flushed once a block: a release decaying through the tiny range
// leaves no level below 2^-1021 after a block and ends at exactly 0, the output silent.
TEST(BrickwallLimiter, ReleasedLevelsEndInZeros)
{
    CBrickwallLimiter limiter(StereoLimiter());
    limiter.Init(48000.0, EffectConfig(64));
    SetParams(limiter, {1.0, 0.0});
    Buffers burst(2, 64, 3.0f), silence(2, 64), out(2, 64);
    bool zero = false;
    int block = 0;
    // Ends after the first block that leaves both levels at 0. The limit of 2000 only stops a
    // release that would not end.
    for (; block < 2000 && !zero; ++block)
    {
        limiter.Process(MakeContext(block == 0 ? &burst : &silence, &out, 64));
        zero = true;
        for (int c = 0; c < 2; ++c)
        {
            const double level = limiter.GetFollower()[c].level;
            ASSERT_TRUE(level == 0.0 || level >= 0x1p-1021) << level << " after block " << block;
            zero = zero && level == 0.0;
            // Block 0 carries the burst, so exact silence is required from block 1 on.
            for (int k = 0; block > 0 && k < 64; ++k)
                ASSERT_EQ(0.0f, out.At(c, k));
        }
    }
    EXPECT_TRUE(zero);
    // `block` now counts the blocks processed. A block of 64 samples releases by only about 27 dB
    // and 2^-1021 is some 6150 dB down, so an end within ten blocks would mean the level was cut
    // off instead of decaying.
    EXPECT_GT(block, 10);
}

TEST(Dynamics, GainLawsAtSteadyLevels)
{
    struct Case
    {
        const char* what;
        IFilter* filter;
        std::vector<double> params; // Threshold, Ratio, Attack, Release
        float level;
        double outputDecibels, reduction;
    };
    CSimpleCompressor compressor(2);
    CSimpleDucker ducker(2);
    CSimpleGate gate(2);
    // A level of 1.0 is 20 dB above the -20 dB threshold. The compressor keeps a quarter of that,
    // -20 + 5 = -15 dB, and the ducker takes off 0, 20 or 40 dB according to its percentage. The
    // gate multiplies the distance below its threshold: at -60 dB with ratio 2, 20 dB below
    // becomes 40, hence -80 dB and a reduction of -20.
    const Case cases[] = {
        {"compressor 1:1", &compressor, {-20, 1, 0, 0}, 1.0f, 0.0, 0.0},
        {"compressor 4:1", &compressor, {-20, 0.25, 0, 0}, 1.0f, -15.0, -15.0},
        {"compressor below", &compressor, {-20, 0.25, 0, 0}, 0.05f, Decibels(0.05), 0.0},
        {"ducker 0 %", &ducker, {-20, 0, 0, 0}, 1.0f, 0.0, 0.0},
        {"ducker 100 %", &ducker, {-20, 100, 0, 0}, 1.0f, -20.0, -20.0},
        {"ducker 200 %", &ducker, {-20, 200, 0, 0}, 1.0f, -40.0, -40.0},
        {"gate 1:1", &gate, {-40, 1, 0, 0}, 0.001f, -60.0, 0.0},
        {"gate 1:2", &gate, {-40, 2, 0, 0}, 0.001f, -80.0, -20.0},
        {"gate at threshold", &gate, {-40, 2, 0, 0}, 0.01f, -40.0, 0.0},
    };
    for (const Case& c : cases)
    {
        // The three filter objects are shared between the cases, so each case initialises its
        // filter again and sets the four parameters.
        c.filter->Init(48000.0, EffectConfig(256));
        SetParams(*c.filter, c.params);
        const std::vector<float> out = Steady(*c.filter, c.level, 0.0f);
        EXPECT_NEAR(Decibels(out[0]), c.outputDecibels, 1e-4) << c.what;
        EXPECT_EQ(out[1], 0.0f) << c.what;
        EXPECT_NEAR(c.filter->GetSecondaryOutputParamValues().GetValue(0), c.reduction, 1e-4) << c.what;
    }
}

TEST(Dynamics, SharedGainSilenceAndReductionFloor)
{
    CSimpleCompressor compressor(2);
    compressor.Init(48000.0, EffectConfig(256));
    SetParams(compressor, {-20, 0.25, 0, 0});
    // Only channel 1 is loud, so the gain has to come from the louder channel rather than the
    // first: -15 dB is 10^(-0.75), about 0.1778.
    const std::vector<float> out = Steady(compressor, 0.0f, 1.0f);
    EXPECT_NEAR(compressor.GetGain(), 0.177827941, 1e-6);
    EXPECT_NEAR(out[1], 0.177827941, 1e-6);

    // A gate at 1:30 on silence: gain 0, "GR" stops at -60.
    CSimpleGate gate(1);
    gate.Init(48000.0, EffectConfig(256));
    SetParams(gate, {-40, 30, 0, 0});
    Buffers in(1, 16), silent(1, 16);
    gate.Process(MakeContext(&in, &silent, 16));
    gate.UpdateOutputParams();
    EXPECT_EQ(gate.GetGain(), 0.0);
    EXPECT_EQ(gate.GetSecondaryOutputParamValues().GetValue(0), -60.0);
    SetParams(gate, {-40, 1, 0, 0});
    gate.Process(MakeContext(&in, &silent, 16));
    EXPECT_EQ(gate.GetGain(), 1.0) << "ratio 1 keeps silence at unity";
}

TEST(Dynamics, DescriptorsTextsAndTail)
{
    CSimpleCompressor compressor(2);
    CSimpleDucker ducker(2);
    CSimpleGate gate(2);
    EXPECT_STREQ(compressor.GetProductInfo().GetName(), "Compressor");
    EXPECT_STREQ(ducker.GetProductInfo().GetName(), "Ducker");
    EXPECT_STREQ(gate.GetProductInfo().GetName(), "Gate");
    // The compressor's ratio is stored as output change per input change, so 0.5 reads as 2:1 and
    // 0 as an infinite ratio. Its control runs backwards: the value 1 sits at position 0 and the
    // value 0 at position 1.
    const auto& ratio = *compressor.GetInputParamInfos().GetAt(1);
    EXPECT_EQ(ValueText(ratio, 0.5), "2.00:1");
    EXPECT_EQ(ValueText(ratio, 0.0), "oo:1");
    EXPECT_EQ(ratio.GetPositionMapper()->ValueToPosition(1.0), 0.0);
    EXPECT_EQ(ratio.GetPositionMapper()->ValueToPosition(0.0), 1.0);
    EXPECT_EQ(ValueText(*gate.GetInputParamInfos().GetAt(1), 2.0), "1:2.0");
    EXPECT_STREQ(ducker.GetInputParamInfos().GetAt(1)->GetUnit(), "%");
    EXPECT_EQ(gate.GetInputParamInfos().GetAt(0)->GetMin(), -80.0);
    const auto* attack = compressor.GetInputParamInfos().GetAt(2)->GetPositionMapper();
    // The mid position gives sqrt(1001) - 1, about 30.64, far below half of 1000. This fits a law
    // of 1001^p - 1, which spreads short times over more of the control.
    EXPECT_NEAR(attack->PositionToValue(0.5), 1000.0 * (std::sqrt(1001.0) - 1.0) * 0.001, 1e-9);
    EXPECT_STREQ(compressor.GetSecondaryOutputParamInfos().GetAt(0)->GetName(), "GR");

    compressor.Init(48000.0, EffectConfig(256));
    // 76800 samples are 1.6 s at 48 kHz.
    EXPECT_EQ(compressor.GetTailSize(), 76800);
}

TEST(Dynamics, ThresholdRampMovesGeometricallyAndEndsOnTheTarget)
{
    constexpr int n = 64;
    CSimpleCompressor compressor(1);
    compressor.Init(48000.0, EffectConfig(n));
    Buffers in(1, n, 1.0f), out(1, n);
    ProcessRamp(compressor, {-40, 0.5, 0, 0}, {-20, 0.5, 0, 0}, &in, &out, n);
    // out = T^(1 - r) with r = 0.5: sqrt(T), T rising 20/64 dB per sample.
    for (int k = 0; k < n; k += 9)
        EXPECT_NEAR(Decibels(out.At(0, k)), (-40.0 + 20.0 * k / n) / 2, 1e-3) << k;
    // The last sample of the block still lies 20/64 dB below the target. After the block the
    // threshold must stand on -20 dB itself, 0.1, or the difference would remain.
    EXPECT_NEAR(compressor.GetThreshold(), 0.1, 1e-12);
}
