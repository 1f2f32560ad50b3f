/*
 * Feeds single impulses and silence to a reverb built on a set of delay lines and checks its
 * defaults, how fast it decays, its clearing and its tail count. The reverb keeps its sound
 * between Process calls, so a helper sends one impulse, runs block after block and returns a level
 * for each. Init comes first, then the parameters as a list in index order, and then the audio.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "Velmo/Audio/DSP/Filters/SimpleFDNReverb.h"

using namespace FilterTest;
using Velmo::Audio::DSP::Filters::CSimpleFDNReverb;

namespace
{
constexpr double ReverbRate = 48000.0;
constexpr int ReverbBlock = 4800;

// `blocks` blocks of 0.1 s, an impulse at the start of the first; the RMS of each block of
// the first channel.
std::vector<double> ReverbLevels(CSimpleFDNReverb& reverb, int channels, int blocks, bool* clean = nullptr)
{
    std::vector<double> levels;
    for (int b = 0; b < blocks; ++b)
    {
        Buffers in(channels, ReverbBlock), out(channels, ReverbBlock);
        if (b == 0)
            in[0][0] = 1.0f;
        reverb.Process(MakeContext(&in, &out, ReverbBlock));
        double sum = 0.0;
        for (int k = 0; k < ReverbBlock; ++k)
        {
            const float y = out.At(0, k);
            // Passes only zeros and finite values of at least FLT_MIN, so a NaN, an infinity or a
            // denormal clears the flag. Nothing sets it again; the caller must start it as true.
            if (clean && !(y == 0.0f || (std::isfinite(y) && std::fabs(y) >= FLT_MIN)))
                *clean = false;
            sum += double(y) * y;
        }
        levels.push_back(std::sqrt(sum / ReverbBlock));
    }
    return levels;
}
} // namespace

TEST(Reverb, DefaultsAndEndlessLength)
{
    CSimpleFDNReverb reverb(2);
    reverb.Init(ReverbRate, EffectConfig(ReverbBlock));
    EXPECT_EQ(16, reverb.GetEngine().GetLinesCount());
    EXPECT_FALSE(reverb.GetEngine().hiCut.enabled);
    EXPECT_FALSE(reverb.GetEngine().loCut.enabled);
    EXPECT_EQ(3 * 48000, reverb.GetTailSize());
    EXPECT_DOUBLE_EQ(720.0, reverb.GetEngine().lineLengths[0]);
    EXPECT_DOUBLE_EQ(4800.0, reverb.GetEngine().lineLengths[15]);
    EXPECT_NEAR(720.0 * std::pow(4800.0 / 720.0, 2.0 / 43.0), reverb.GetEngine().lineLengths[2], 1e-9);
    EXPECT_EQ("--", ValueText(*reverb.GetInputParamInfos().GetAt(4), 10.0));
    EXPECT_EQ("oo", ValueText(*reverb.GetInputParamInfos().GetAt(2), 61.0));

    SetParams(reverb, {2, 0, 61});
    EXPECT_EQ(-1, reverb.GetTailSize());
    // This is 1 / sqrt(16), for the sixteen lines of this density.
    EXPECT_DOUBLE_EQ(0.25, reverb.GetEngine().lineGains[3]);
    SetParams(reverb, {1, 0, 1, 0, 200, 1000});
    EXPECT_EQ(8, reverb.GetEngine().GetLinesCount());
    EXPECT_TRUE(reverb.GetEngine().hiCut.enabled);
    EXPECT_TRUE(reverb.GetEngine().loCut.enabled);
}

TEST(Reverb, DecaysAboutAsLongAsItsLengthAndStaysClean)
{
    for (double reflectivity : {0.0, 100.0})
    {
        CSimpleFDNReverb reverb(2);
        reverb.Init(ReverbRate, EffectConfig(ReverbBlock));
        SetParams(reverb, {2, 0, 1, reflectivity, 10, 22000, 0, 100});
        bool clean = true;
        const std::vector<double> levels = ReverbLevels(reverb, 2, 600, &clean); // 60 s
        // Blocks 1 and 11 lie ten blocks of 0.1 s apart; block 0 is passed over because the
        // impulse only enters there.
        const double drop = 20.0 * std::log10(levels[11] / levels[1]); // over 1 s
        EXPECT_LT(drop, -40.0) << reflectivity;
        EXPECT_GT(drop, -200.0) << reflectivity;
        EXPECT_TRUE(clean) << reflectivity;
        // The tail must end in true zeros, not merely very small values.
        EXPECT_EQ(0.0, levels.back()) << reflectivity;
    }

    // Endless: no decay beyond the cut filters, and nothing runs away.
    CSimpleFDNReverb endless(1);
    endless.Init(ReverbRate, EffectConfig(ReverbBlock));
    SetParams(endless, {0, 0, 61, 0, 10, 22000, 0, 100});
    bool clean = true;
    const std::vector<double> levels = ReverbLevels(endless, 1, 300, &clean);
    EXPECT_TRUE(clean);
    // A factor of ten either way, 20 dB, over the 29 s or so since block 5.
    EXPECT_GT(levels.back(), 0.1 * levels[5]);
    EXPECT_LT(levels.back(), 10.0 * levels[5]);
}

TEST(Reverb, DensityChangeClearsTheTailAndLinesHoldTheModulatedLength)
{
    CSimpleFDNReverb reverb(1);
    reverb.Init(ReverbRate, EffectConfig(ReverbBlock));
    SetParams(reverb, {2, 0, 5, 0, 10, 22000, 0, 100});
    // Leaves sound in the lines; without the clearing, the silent block after the change would
    // give some of it out.
    ReverbLevels(reverb, 1, 2);
    SetParams(reverb, {3, 0, 5, 0, 10, 22000, 0, 100});
    Buffers in(1, 64), out(1, 64);
    reverb.Process(MakeContext(&in, &out, 64));
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(0.0f, out.At(0, k));

    for (double rate : {40000.0, 44100.0, 96000.0})
    {
        CSimpleFDNReverb sized(2);
        sized.Init(rate, EffectConfig());
        // At 40000 Hz this is 0.2 x 40000 x 1.1 = 8800, plus 2, so 8802 samples.
        EXPECT_GE(sized.GetEngine().GetLineSize(), int(0.2 * rate * 1.1) + 2) << rate;
    }
}

TEST(Reverb, ShorterLengthWhileSilentCountsItsTailFromNow)
{
    CSimpleFDNReverb reverb(1);
    reverb.Init(ReverbRate, EffectConfig(ReverbBlock));
    Buffers in(1, ReverbBlock), out(1, ReverbBlock);
    in[0][0] = 1.0f;
    const CFilterProcessContext context = MakeContext(&in, &out, ReverbBlock);
    reverb.Process(context);
    Buffers silence(1, ReverbBlock);
    silence.streams[0].SetSilent(true);
    const CFilterProcessContext quiet = MakeContext(&silence, &out, ReverbBlock);
    for (int b = 0; b < 20; ++b) // 2 s of the 3 s tail
        reverb.ProcessSilence(quiet);
    ASSERT_TRUE(reverb.NeedsProcessing(quiet));
    // More than 1.5 s of silence has already passed, so a count kept from its start would end the
    // tail at once. The new count has to run for 15 more blocks of 0.1 s.
    SetParams(reverb, {2, 0, 0.5}); // tail 1.5 s, counted from now
    EXPECT_TRUE(reverb.NeedsProcessing(quiet));
    for (int b = 0; b < 15; ++b)
        reverb.ProcessSilence(quiet);
    EXPECT_FALSE(reverb.NeedsProcessing(quiet));
}
