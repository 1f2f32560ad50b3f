#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "ToneTestSupport.h"
#include "Velmo/Audio/DSP/Algorithm/PitchTracker.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/Filters/PitchBender.h"
#include "Velmo/Audio/DSP/Filters/SimpleHarmonizer.h"
#include "Velmo/Audio/DSP/Filters/SimpleHarmonizerMultiMono.h"

using namespace FilterTest;
using namespace ToneTest;
using namespace Velmo::Audio::DSP::Algorithm;
using Velmo::Audio::DSP::Filters::CPitchBender;
using Velmo::Audio::DSP::Filters::CSimpleHarmonizer;
using Velmo::Audio::DSP::Filters::CSimpleHarmonizerMultiMono;

namespace
{
constexpr double TrackRate = 48000.0;

struct STracker
{
    STracker(double rate, double range)
    {
        decimator.Init(rate);
        trackerRate = rate / (1 << decimator.GetStages());
        CPitchTracker::InitTracking(trackerRate, settings, state);
        const int stages = CPitchTracker::RangeStages(range, rate);
        decimator.SetStages(stages);
        trackerRate = rate / (1 << stages);
        CPitchTracker::SetRange(range, trackerRate, state.GetLags(), settings);
    }
    // The last confident note over the signal, or -1.
    int Track(const std::vector<float>& x)
    {
        int note = -1;
        for (float sample : x)
        {
            double v = sample;
            if (!decimator.Decimate(v))
                continue;
            const SPitchDetection d = CPitchTracker::Detect(v, settings, state);
            lastClarity = d.clarity;
            if (d.clarity > 0.2)
                note = CPitchTracker::Note(d.lag, trackerRate);
        }
        return note;
    }

    CPitchDecimator decimator;
    CPitchTrackerSettings settings;
    CPitchTrackerState state;
    double trackerRate = 0.0;
    double lastClarity = 0.0;
};

std::vector<std::vector<float>> TrackRun(IFilter& filter, const std::vector<std::vector<float>>& input)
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

double Semitones(double semitones) { return std::pow(2.0, semitones / 12.0); }

// A delay-line voice's output consists of lines at the input frequency plus multiples of the
// rate at which its three taps take turns (3 |step| per 75 ms period of the default
// lookahead); the strongest is the one nearest the shifted pitch.
double HarmonizerLineSpacing(double step) { return 3.0 * std::fabs(step) / 0.075; }
} // namespace

TEST(PitchTracker, StagesAndLagsFollowTheRange)
{
    struct SCase
    {
        double range;
        int stages, maxLag;
    };
    const SCase cases[] = {{0, 3, 200}, {1, 2, 200}, {2, 2, 150}, {3, 2, 600}};
    for (const SCase& c : cases)
    {
        STracker tracker(TrackRate, c.range);
        EXPECT_EQ(c.stages, tracker.decimator.GetStages()) << c.range;
        EXPECT_EQ(c.maxLag, tracker.settings.maxLag) << c.range;
    }
    // Below 8 kHz nothing is decimated and the lags stay within the tables.
    for (double rate : {4000.0, 6000.0})
        for (double range : {0.0, 3.0})
        {
            STracker tracker(rate, range);
            EXPECT_EQ(0, tracker.decimator.GetStages());
            EXPECT_LE(tracker.settings.maxLag, tracker.state.GetLags());
        }
}

TEST(PitchTracker, DetectsKnownPitchesAndIgnoresSilence)
{
    const std::pair<double, int> tones[] = {{110.0, 45}, {220.0, 57}, {329.63, 64}, {440.0, 69}, {880.0, 81}};
    for (const auto& [frequency, note] : tones)
    {
        STracker tracker(TrackRate, 1);
        EXPECT_EQ(note, tracker.Track(Sine(frequency, TrackRate, 24000))) << frequency;
    }
    STracker quiet(TrackRate, 1);
    EXPECT_EQ(-1, quiet.Track(std::vector<float>(24000, 0.0f)));
    EXPECT_EQ(0.0, quiet.lastClarity);

    // Far below 8 kHz the tracker still runs inside its tables.
    STracker slow(4000.0, 3);
    EXPECT_EQ(57, slow.Track(Sine(220.0, 4000.0, 4000)));
}

TEST(PitchTracker, DiatonicIntervals)
{
    const auto semitones = [](double interval, int degree)
    { return Velmo::Audio::DSP::Filters::RoundToInt(12.0 * std::log2(1.0 - CPitchTracker::IntervalToDelayStep(interval, degree))); };
    EXPECT_EQ(3, semitones(2, 9));   // +3rd on A in C
    EXPECT_EQ(4, semitones(2, 0));   // +3rd on C
    EXPECT_EQ(-4, semitones(-2, 9)); // -3rd on A
    EXPECT_EQ(-1, semitones(-1, 0)); // -2nd on C
    EXPECT_EQ(-12, semitones(-7, 5));
    EXPECT_EQ(12, semitones(7, 11));
    EXPECT_EQ(6, semitones(3, 5)); // +4th on F
    EXPECT_EQ(0, semitones(0, 3));
}

TEST(Harmonizer, VoiceLandsOnTheDiatonicInterval)
{
    // Key C, voice 1 "+3rd", dry silent: A gets a minor third, C a major third.
    const std::pair<double, double> tones[] = {{220.0, 3}, {261.63, 4}};
    for (const auto& [input, shift] : tones)
    {
        CSimpleHarmonizer harmonizer(1);
        harmonizer.Init(TrackRate, EffectConfig(48000));
        SetParams(harmonizer, {0, 0, 0, 1, 2, 100});
        harmonizer.ResetDSP();
        const auto y = TrackRun(harmonizer, {Sine(input, TrackRate, 48000)})[0];
        EXPECT_DOUBLE_EQ(1.0 - Semitones(shift), harmonizer.GetVoice(0).delayStep) << input;
        const double expected = input * Semitones(shift);
        EXPECT_NEAR(expected, PeakFrequency(y, TrackRate, expected * 0.97, expected * 1.03, 24000),
                    HarmonizerLineSpacing(harmonizer.GetVoice(0).delayStep) / 2.0 + 0.5)
            << input;
    }
}

TEST(Harmonizer, PanLawAndModeChanges)
{
    CSimpleHarmonizer harmonizer(2);
    harmonizer.Init(TrackRate, EffectConfig());
    SetParams(harmonizer, {0, 60, 50, 1, 0, 90, 100});
    const auto& g = harmonizer.GetGains();
    EXPECT_DOUBLE_EQ(0.6 / 3.0, g[0].dry);
    EXPECT_DOUBLE_EQ(0.6, g[1].dry);
    EXPECT_DOUBLE_EQ(0.0, g[0].voice1);
    EXPECT_DOUBLE_EQ(0.9, g[1].voice1);
    EXPECT_EQ(2, harmonizer.GetVoice(0).extraTaps); // "Smooth" by default
    EXPECT_DOUBLE_EQ(3.0 * 2.0 * 1200.0, harmonizer.GetVoice(0).period);
    EXPECT_EQ(3600, harmonizer.GetTailSize());

    CSimpleHarmonizer mono(1);
    mono.Init(TrackRate, EffectConfig());
    SetParams(mono, {0, 60, 50, 1, 0, 90, 100});
    EXPECT_DOUBLE_EQ(0.6, mono.GetGains()[0].dry);
    EXPECT_DOUBLE_EQ(0.9, mono.GetGains()[0].voice1);
}

TEST(HarmonizerMultiMono, EachChannelFollowsItsOwnNote)
{
    CSimpleHarmonizerMultiMono harmonizer(2);
    harmonizer.Init(TrackRate, EffectConfig(48000));
    SetParams(harmonizer, {0, 0, 0, 1, 2, 100});
    harmonizer.ResetDSP();
    const auto y = TrackRun(harmonizer, {Sine(220.0, TrackRate, 48000), Sine(261.63, TrackRate, 48000)});
    EXPECT_DOUBLE_EQ(1.0 - Semitones(3), harmonizer.GetRecord(0, 0).voice.delayStep);
    EXPECT_DOUBLE_EQ(1.0 - Semitones(4), harmonizer.GetRecord(0, 1).voice.delayStep);
    const double a = 220.0 * Semitones(3), c = 261.63 * Semitones(4);
    EXPECT_NEAR(a, PeakFrequency(y[0], TrackRate, a * 0.97, a * 1.03, 24000),
                HarmonizerLineSpacing(1.0 - Semitones(3)) / 2.0 + 0.5);
    EXPECT_NEAR(c, PeakFrequency(y[1], TrackRate, c * 0.97, c * 1.03, 24000),
                HarmonizerLineSpacing(1.0 - Semitones(4)) / 2.0 + 0.5);

    // A silent channel keeps its last shift while the other one changes.
    const double step = harmonizer.GetRecord(0, 1).voice.delayStep;
    TrackRun(harmonizer, {Sine(329.63, TrackRate, 24000), std::vector<float>(24000, 0.0f)});
    EXPECT_EQ(step, harmonizer.GetRecord(0, 1).voice.delayStep);
    EXPECT_NE(step, harmonizer.GetRecord(0, 0).voice.delayStep);
}

TEST(PitchBender, BendsBetweenShiftsAndFadesOutAtZero)
{
    CPitchBender bender(1);
    bender.Init(TrackRate, EffectConfig(48000));
    // The shifted tone's spectral lines lie at the input frequency plus multiples of the taps'
    // sweep rate; with 440 Hz times the 50 ms period integral, one of them is the shifted pitch.
    SetParams(bender, {0, -5, 5, 100, 25});
    bender.ResetDSP();
    EXPECT_EQ(0, bender.GetLatency());
    EXPECT_EQ(0, bender.GetTailSize());
    const auto y = TrackRun(bender, {Sine(440.0, TrackRate, 48000)})[0];
    const double expected = 440.0 * Semitones(-5);
    EXPECT_NEAR(0.0, Cents(PeakFrequency(y, TrackRate, expected * 0.97, expected * 1.03, 4800), expected), 5.0);

    SetParams(bender, {50, -12, 12, 100});
    TrackRun(bender, {std::vector<float>(2400, 0.0f)}); // 50 ms
    EXPECT_NEAR(0.9, bender.GetWetFade(), 1e-3);

    // Mix 0: the dry input whatever the bend; a short value set is refused.
    SetParams(bender, {0, -7, 7, 0});
    const auto tone = Sine(440.0, TrackRate, 256);
    EXPECT_EQ(tone, TrackRun(bender, {tone})[0]);
}
