/*
 * Feeds sines through the frequency shifter and checks how strong the output is at chosen
 * frequencies. A case sets the rate and block length with Init, then the parameters, and in the
 * tests that measure a sideband from a settled start also calls ResetDSP before the run.
 * ShifterRun turns plain vectors into one processing block and back, and Amplitude reads the level
 * at the wanted frequency and where nothing should remain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "ToneTestSupport.h"
#include "Velmo/Audio/DSP/Filters/SimpleFrequencyShifter.h"

using namespace FilterTest;
using namespace ToneTest;
using Velmo::Audio::DSP::Filters::CSimpleFrequencyShifter;

namespace
{
constexpr double ShifterRate = 48000.0;
constexpr int ShifterLength = 16384;

// Processes the whole input as one block. The length comes from the first channel, so the input
// needs at least one channel and the others must be equally long.
std::vector<std::vector<float>> ShifterRun(IFilter& filter, const std::vector<std::vector<float>>& input)
{
    const int channels = int(input.size()), n = int(input[0].size());
    Buffers in(channels, n), out(channels, n);
    for (int c = 0; c < channels; ++c)
        in.Fill(c, input[size_t(c)]);
    filter.Process(MakeContext(&in, &out, n));
    std::vector<std::vector<float>> result;
    for (int c = 0; c < channels; ++c)
        result.emplace_back(out[c], out[c] + n);
    return result;
}
} // namespace

TEST(FrequencyShifter, ShiftsEveryComponentByTheSameHertz)
{
    struct SCase
    {
        double rate, input, shift;
    };
    const SCase cases[] = {{48000, 1000, 100}, {48000, 1000, -500}, {44100, 3000, 2000}, {96000, 1000, 100}};
    for (const SCase& c : cases)
    {
        CSimpleFrequencyShifter shifter(1);
        shifter.Init(c.rate, EffectConfig(ShifterLength));
        SetParams(shifter, {0, c.shift});
        shifter.ResetDSP();
        const auto y = ShifterRun(shifter, {Sine(c.input, c.rate, ShifterLength)})[0];
        // For 1000 Hz shifted by 100 the tone must sit at 1100, with next to nothing left at the
        // original 1000 or at the mirrored sideband, 900. A negative shift swaps the sides: -500
        // wants 500 and rejects 1500.
        const double out = c.input + c.shift;
        EXPECT_NEAR(0.5, Amplitude(y, out, c.rate, 4096), 0.02) << c.input << " + " << c.shift;
        EXPECT_LT(Amplitude(y, c.input, c.rate, 4096), 0.005) << c.input << " + " << c.shift;
        EXPECT_LT(Amplitude(y, c.input - c.shift, c.rate, 4096), 0.005) << c.input << " + " << c.shift;
    }
    CSimpleFrequencyShifter fast(1);
    fast.Init(96000, EffectConfig());
    EXPECT_EQ(1.0, fast.GetOversamplingFactor());
}

TEST(FrequencyShifter, RingModeGivesBothSidebands)
{
    CSimpleFrequencyShifter shifter(1);
    shifter.Init(ShifterRate, EffectConfig(ShifterLength));
    SetParams(shifter, {1, 100});
    shifter.ResetDSP();
    EXPECT_EQ(0.0, shifter.GetChannels()[0].preAmount);
    EXPECT_EQ(0.0, shifter.GetChannels()[0].postAmount);
    const auto y = ShifterRun(shifter, {Sine(1000, ShifterRate, ShifterLength)})[0];
    EXPECT_NEAR(0.5, Amplitude(y, 900, ShifterRate, 4096), 0.02);
    EXPECT_NEAR(0.5, Amplitude(y, 1100, ShifterRate, 4096), 0.02);
}

TEST(FrequencyShifter, SpreadOpposesTwoChannelsAndAMonoShifterStaysFinite)
{
    CSimpleFrequencyShifter stereo(2);
    stereo.Init(ShifterRate, EffectConfig(ShifterLength));
    // Full spread turns the second channel's shift around, so the same 1000 Hz tone goes up to
    // 1100 on one channel and down to 900 on the other.
    SetParams(stereo, {0, 100, 100});
    stereo.ResetDSP();
    const auto tone = Sine(1000, ShifterRate, ShifterLength);
    const auto y = ShifterRun(stereo, {tone, tone});
    EXPECT_NEAR(0.5, Amplitude(y[0], 1100, ShifterRate, 4096), 0.02);
    EXPECT_NEAR(0.5, Amplitude(y[1], 900, ShifterRate, 4096), 0.02);

    // One channel: the spread has no other channel to divide over.
    CSimpleFrequencyShifter mono(1);
    mono.Init(ShifterRate, EffectConfig(ShifterLength));
    SetParams(mono, {0, 100, 0});
    const auto m = ShifterRun(mono, {tone})[0];
    for (float v : m)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR(0.5, Amplitude(m, 1100, ShifterRate, 4096), 0.02);
}

TEST(FrequencyShifter, MixZeroPassesTheInputTimesGain)
{
    CSimpleFrequencyShifter shifter(1);
    shifter.Init(ShifterRate, EffectConfig(512));
    // The last value is a gain in decibels: 20 gives 10^(20/20) = 10. With the mix at zero the 300
    // Hz shift must leave no trace, and the sample-by-sample comparison also rules out a delay.
    SetParams(shifter, {0, 300, 0, 0, 20});
    const auto tone = Sine(1000, ShifterRate, 512);
    const auto y = ShifterRun(shifter, {tone})[0];
    for (int i = 0; i < 512; ++i)
        EXPECT_FLOAT_EQ(10.0f * tone[size_t(i)], y[size_t(i)]);
}
