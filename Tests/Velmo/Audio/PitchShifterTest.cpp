#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "ToneTestSupport.h"
#include "Velmo/Audio/DSP/Algorithm/PitchShiftVoice.h"
#include "Velmo/Audio/DSP/Filters/SimplePitchShifter.h"

using namespace FilterTest;
using namespace ToneTest;
using Velmo::Audio::DSP::Algorithm::CPitchShiftChannel;
using Velmo::Audio::DSP::Algorithm::CPitchShiftVoice;
using Velmo::Audio::DSP::Filters::CSimplePitchShifter;

namespace
{
constexpr double PitchRate = 48000.0;

std::vector<std::vector<float>> PitchRun(IFilter& filter, const std::vector<std::vector<float>>& input)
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

TEST(PitchShiftVoice, ModesTapsAndTheUnsetPeriod)
{
    CPitchShiftVoice voice;
    CPitchShiftChannel channel;
    channel.SetSize(64);
    channel.Reset();
    double x = 0.7;
    voice.ProcessSample(channel, x);
    EXPECT_EQ(0.0, x); // period 0: silence

    voice.period = 30.0;
    EXPECT_TRUE(voice.SetMode(1));
    EXPECT_EQ(20.0, voice.period);
    EXPECT_FALSE(voice.SetMode(0));
    EXPECT_TRUE(voice.SetMode(2));
    EXPECT_EQ(30.0, voice.period);
    EXPECT_TRUE(voice.SetMode(7)); // any other value is "Regular"
    EXPECT_EQ(1, voice.extraTaps);

    // No shift, "Regular": a steady input passes at unit gain (the windows sum to 1).
    voice.delayStep = 0.0;
    channel.Reset();
    channel.delay = 5.0;
    for (int i = 0; i < 40; ++i)
    {
        x = 0.5;
        voice.ProcessSample(channel, x);
    }
    EXPECT_NEAR(0.5, x, 1e-12);

    // +12 semitones: the delay falls one sample per sample and wraps below the period.
    voice.delayStep = CPitchShiftVoice::StepForSemitones(12.0);
    EXPECT_DOUBLE_EQ(-1.0, voice.delayStep);
    channel.delay = 0.5;
    x = 0.0;
    voice.ProcessSample(channel, x);
    EXPECT_DOUBLE_EQ(19.5, channel.delay);
}

// A delay-line voice's output consists of lines at the input frequency plus multiples of the
// rate at which its taps take turns; with 440 Hz times every period here (50 or 75 ms)
// integral, one line sits exactly on the shifted pitch.
TEST(PitchShifter, OutputFrequencyFollowsTheShift)
{
    for (double shift : {-12.0, -5.0, 3.0, 7.0, 12.0})
        for (int mode : {0, 1, 2})
        {
            CSimplePitchShifter shifter(1);
            shifter.Init(PitchRate, EffectConfig(24000));
            SetParams(shifter, {shift, 25, 0, 100, 0, 1, double(mode)});
            shifter.ResetDSP();
            const double input = 440.0;
            const auto y = PitchRun(shifter, {Sine(input, PitchRate, 24000)})[0];
            const double expected = input * std::pow(2.0, shift / 12.0);
            const double found = PeakFrequency(y, PitchRate, expected * 0.97, expected * 1.03, 4800);
            EXPECT_NEAR(0.0, Cents(found, expected), 5.0) << shift << " mode " << mode;
        }
}

TEST(PitchShifter, LatencyTailSpreadAndGain)
{
    CSimplePitchShifter shifter(2);
    shifter.Init(PitchRate, EffectConfig(24000));
    SetParams(shifter, {0, 25, 0, 100, 0, 1, 1});
    EXPECT_EQ(0, shifter.GetLatency());
    EXPECT_EQ(1200 * 2, shifter.GetTailSize());
    SetParams(shifter, {0, 25, 0, 100, 0, 1, 2});
    EXPECT_EQ(1200 * 3, shifter.GetTailSize());

    // Compensated dry path at Mix 0: exactly the lookahead later, times the gain.
    SetParams(shifter, {5, 25, 0, 0, 1, 1, 1, 20});
    EXPECT_EQ(1200, shifter.GetLatency());
    shifter.ResetDSP();
    std::vector<float> impulse(2000, 0.0f);
    impulse[3] = 0.1f;
    const auto dry = PitchRun(shifter, {impulse, impulse});
    EXPECT_FLOAT_EQ(1.0f, dry[0][1203]);
    EXPECT_FLOAT_EQ(0.0f, dry[0][3]);

    // Spread 100 % on two channels: an octave up and an octave down.
    SetParams(shifter, {12, 25, 100, 100, 0, 1, 2});
    shifter.ResetDSP();
    const auto tone = Sine(440, PitchRate, 24000);
    const auto y = PitchRun(shifter, {tone, tone});
    EXPECT_NEAR(0.0, Cents(PeakFrequency(y[0], PitchRate, 800, 960, 4800), 880), 5.0);
    EXPECT_NEAR(0.0, Cents(PeakFrequency(y[1], PitchRate, 200, 240, 4800), 220), 5.0);

    // A preset's lookahead beyond 80 ms keeps the period inside the lines.
    SetParams(shifter, {0, 5000, 0, 100, 0, 1, 2});
    EXPECT_LE(shifter.GetRecords()[0].voice.period, double(shifter.GetRecords()[0].channel.line.GetCount()));
}
