#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "LFOTestSupport.h"
#include "Velmo/Audio/DSP/Filters/Rotator.h"
#include "Velmo/Audio/DSP/Filters/SimpleAutoFilter.h"
#include "Velmo/Audio/DSP/Filters/SimpleChorus.h"
#include "Velmo/Audio/DSP/Filters/SimpleFlanger.h"
#include "Velmo/Audio/DSP/Filters/SimplePhaser.h"
#include "Velmo/Audio/DSP/Filters/SimpleTremolo.h"
#include "Velmo/Audio/DSP/Filters/WarbleWah.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace LFOEffectsTestLocal
{

using namespace FilterTest;
using namespace Velmo::Audio::DSP::Filters;

namespace
{
constexpr double Rate48k = 48000.0;
using Signal = std::vector<float>;

// One block through the filter; returns every output channel.
std::vector<Signal> RunBlock(IFilter& filter, const std::vector<Signal>& input, const ITransportInfo* transport = nullptr,
                        int outputs = -1)
{
    const int n = int(input[0].size());
    Buffers in(int(input.size()), n), out(outputs < 0 ? int(input.size()) : outputs, n, 7.0f);
    for (size_t c = 0; c < input.size(); ++c)
        in.Fill(int(c), input[c]);
    CFilterProcessContext context = MakeContext(&in, &out, n);
    context.transport = transport;
    filter.Process(context);
    std::vector<Signal> result;
    for (int c = 0; c < out.GetCount(); ++c)
        result.emplace_back(out[c], out[c] + n);
    return result;
}

Signal Impulse(int n)
{
    Signal x(size_t(n), 0.0f);
    x[0] = 1.0f;
    return x;
}

Signal Constant(int n, float value = 1.0f)
{
    return Signal(size_t(n), value);
}

// x[i] = i: a linear-interpolating delay of d samples returns i - d.
Signal Ramp(int n)
{
    Signal x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = float(i);
    return x;
}

template <class Effect>
void Start(Effect& effect, const std::vector<double>& values, int channels = 1, double rate = Rate48k)
{
    CFilterInitConfig config = EffectConfig(48000);
    config.inputsCount = config.outputsCount = channels;
    effect.Init(rate, config);
    SetParams(effect, values);
    effect.ResetDSP();
}
} // namespace

TEST(LFOEffects, ChorusNeutralSettingsPassTheInputAtGain)
{
    // {Delay ms, Depth, Rate, Sync Rate, Shape, Spread, Dry-Wet}
    const std::vector<std::vector<double>> cases = {
        {0, 100, 3, 13, 0, 0, 70}, // a zero delay reads the sample just written
        {20, 100, 3, 13, 1, 0, 0}, // all dry
    };
    for (const auto& values : cases)
    {
        CSimpleChorus chorus;
        std::vector<double> withGain = values;
        withGain.insert(withGain.end(), {0, 0, -6});
        Start(chorus, withGain);
        const Signal x = Ramp(2000);
        const Signal y = RunBlock(chorus, {x})[0];
        const double gain = std::pow(10.0, -6 * 0.05);
        for (int i = 0; i < 2000; i += 97)
            EXPECT_NEAR(y[size_t(i)], gain * x[size_t(i)], 1e-3 * (1 + x[size_t(i)])) << values[0] << " at " << i;
    }
}

TEST(LFOEffects, ChorusDelaySweepsBetweenZeroAndTwiceTheAverage)
{
    CSimpleChorus chorus;
    Start(chorus, {10, 100, 5, 13, 0, 0, 100}); // 480 samples around, 5 Hz
    EXPECT_EQ(chorus.GetTailSize(), 960);
    const int n = 48000;
    const Signal y = RunBlock(chorus, {Ramp(n)})[0];
    double low = 1e9, high = -1e9;
    for (int i = 2000; i < n; ++i)
    {
        const double d = i - double(y[size_t(i)]);
        low = std::min(low, d);
        high = std::max(high, d);
    }
    EXPECT_NEAR(low, 0.0, 0.05);
    EXPECT_NEAR(high, 960.0, 0.05);

    // The delay's default (20 ms) gives a 1920-sample tail after Reset.
    CSimpleChorus defaults;
    Start(defaults, {});
    EXPECT_EQ(defaults.GetTailSize(), 1920);

    // Switching the shape carries the phase over; 0.4 still means the sine.
    SetParams(chorus, {10, 100, 5, 13, 0.4, 0, 100});
    EXPECT_EQ(chorus.GetActiveShape(), 0);
    const double phase = chorus.GetChannels()[0].lfos[0].phase;
    SetParams(chorus, {10, 100, 5, 13, 1, 0, 100});
    EXPECT_EQ(chorus.GetActiveShape(), 1);
    EXPECT_EQ(chorus.GetChannels()[0].lfos[1].phase, phase);
}

TEST(LFOEffects, FlangerCombAndTail)
{
    CSimpleFlanger flanger;
    Start(flanger, {5, 100, 3, 13, 0, 0}); // Feedback 0: half the input
    EXPECT_EQ(flanger.GetTailSize(), 960);
    const Signal x = Ramp(500);
    const Signal y = RunBlock(flanger, {x})[0];
    for (int i = 0; i < 500; i += 50)
        EXPECT_FLOAT_EQ(y[size_t(i)], 0.5f * x[size_t(i)]);

    // Feedback 100 % with no delay: the comb reads the previous line value, a pole at 1.
    Start(flanger, {0, 0, 3, 13, 0, 100});
    const Signal z = RunBlock(flanger, {Impulse(100)})[0];
    for (int i = 0; i < 100; ++i)
        EXPECT_FLOAT_EQ(z[size_t(i)], 0.5f) << i;
}

TEST(LFOEffects, FlangerSyncsToTheTempoAndShowsTheInvertedLFO)
{
    CSimpleFlanger flanger;
    Start(flanger, {5, 50, 3, 13, 0, 0, 1}); // Sync on, "1/4"
    CSettableTransport transport;            // 120 bpm, 4/4
    transport.playing = false;
    RunBlock(flanger, {Constant(480)}, &transport);
    const auto& lfo = flanger.GetChannels()[0].lfo;
    EXPECT_DOUBLE_EQ(lfo.increment, 4096.0 * 2.0 / Rate48k) << "one cycle a quarter at 2 quarters a second";

    // The output falls while the oscillator rises (its phase term puts it at the trough here).
    flanger.UpdateOutputParams();
    const double first = flanger.GetSecondaryOutputParamValues().GetValue(0);
    RunBlock(flanger, {Constant(1000)}, &transport);
    flanger.UpdateOutputParams();
    const double second = flanger.GetSecondaryOutputParamValues().GetValue(0);
    EXPECT_LT(second, first);
}

TEST(LFOEffects, PhaserStagesAndChainCases)
{
    const struct
    {
        double intensity;
        int stages;
        double fraction;
    } amounts[] = {{100, 32, 0.0}, {50, 16, 0.0}, {51.5, 16, 0.48}, {0, 0, 0.0}};
    for (const auto& a : amounts)
    {
        CSimplePhaser phaser;
        Start(phaser, {a.intensity});
        EXPECT_EQ(phaser.GetChannels()[0].stages, a.stages) << a.intensity;
        EXPECT_NEAR(phaser.GetChannels()[0].fraction, a.fraction, 1e-9) << a.intensity;
    }

    // {Intensity, Depth, Rate, Sync Rate, Spread, Feedback, Dry-Wet}: impulse responses.
    const struct
    {
        std::vector<double> values;
        std::vector<float> expected;
    } chains[] = {
        {{0, 50, 5, 13, 0, 0, 50}, {1, 0, 0, 0}},          // empty chain: the input
        {{0, 50, 5, 13, 0, 50, 100}, {1, 0.5f, 0.25f, 0.125f}}, // one-pole recursion of the feedback
        {{50, 0, 5, 13, 0, 0, 100}, {0, 0, 0, 0}},          // c = 0: 16 one-sample delays
    };
    for (const auto& c : chains)
    {
        CSimplePhaser phaser;
        Start(phaser, c.values);
        const Signal y = RunBlock(phaser, {Impulse(40)})[0];
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_FLOAT_EQ(y[i], c.expected[i]) << c.values[0] << "/" << c.values[5] << " at " << i;
        if (c.values[0] == 50)
        {
            EXPECT_FLOAT_EQ(y[16], 1.0f);
        }
    }
}

TEST(LFOEffects, TremoloDepthAndSpread)
{
    CSimpleTremolo tremolo;
    Start(tremolo, {100, 5, 13, 100}, 2); // 5 Hz, two channels half a cycle apart
    const int n = 9600;                  // one cycle
    const auto y = RunBlock(tremolo, {Constant(n), Constant(n)});
    const auto [low, high] = std::minmax_element(y[0].begin(), y[0].end());
    EXPECT_NEAR(*low, 0.0f, 1e-5);
    EXPECT_NEAR(*high, 1.0f, 1e-5);
    for (int i = 0; i < n / 2; i += 113)
        EXPECT_NEAR(y[0][size_t(i)], y[1][size_t(i + n / 2)], 2e-3) << i;
    // Channel 0 starts a quarter cycle back (the trough), channel 1 a quarter ahead (the crest).
    const auto& lfo = tremolo.GetChannels()[0].lfo;
    EXPECT_DOUBLE_EQ(lfo.offset, -0.25 * 4096);
    EXPECT_DOUBLE_EQ(tremolo.GetChannels()[1].lfo.offset, 0.25 * 4096);
    EXPECT_NEAR(y[0][0], 0.0f, 1e-6);
    EXPECT_NEAR(y[1][0], 1.0f, 1e-6);

    // Depth 0 leaves Gain x input.
    CSimpleTremolo flat;
    Start(flat, {0, 5, 13, 0, 0, 0, 6});
    const Signal z = RunBlock(flat, {Constant(100, 0.5f)})[0];
    EXPECT_FLOAT_EQ(z[50], float(0.5 * std::pow(10.0, 0.3)));

    // 90 bpm in 6/8 with "1/8": 0.75 quarters a second, 1.5 Hz.
    CSimpleTremolo synced;
    Start(synced, {50, 5, 10, 0, 1});
    CSettableTransport transport;
    transport.tempo = 90;
    transport.numerator = 6;
    transport.denominator = 8;
    RunBlock(synced, {Constant(64)}, &transport);
    EXPECT_DOUBLE_EQ(synced.GetChannels()[0].lfo.increment, 4096.0 * 1.5 / Rate48k);
}

TEST(LFOEffects, SweepFilterQualityGainAndCap)
{
    // {Type, Resonance} -> q, output gain
    const struct
    {
        double type, resonance, q, gain;
        int index;
    } cases[] = {
        {0, 0, 0.7079, 0.9994, 0}, {0, 100, 10.0, 0.266, 0}, {2, 100, 0.04, 3.1623, 2},
        {3, 100, 0.08, 1.0, 3},     {2.6, 0, 4.0, 1.0, 3},
    };
    for (const auto& c : cases)
    {
        CSimpleAutoFilter filter;
        Start(filter, {c.type, 1000, c.resonance});
        EXPECT_EQ(filter.GetFilterType(), c.index) << c.type;
        EXPECT_NEAR(filter.GetQuality(), c.q, 1e-3) << c.type << "/" << c.resonance;
        EXPECT_NEAR(filter.GetOutputGain(), c.gain, 1e-3) << c.type << "/" << c.resonance;
    }

    // Depth 0 at 10 kHz, 44.1 kHz: held at 0.9 rad per sample.
    CSimpleAutoFilter capped;
    Start(capped, {0, 10000, 0, 0}, 1, 44100.0);
    RunBlock(capped, {Impulse(8)});
    const auto& ch = capped.GetChannels()[0].coefficients;
    const double q = std::pow(10.0, -0.15), alpha = std::sin(0.9) / (2 * q), g = 1 / (1 + alpha);
    EXPECT_NEAR(ch.a1, 2 * std::cos(0.9) * g, 1e-12);
    EXPECT_NEAR(ch.b0, (1 - std::cos(0.9)) * 0.5 * g, 1e-12);

    // Reset clears the memories: silence afterwards is exact zeros.
    RunBlock(capped, {Constant(100)});
    capped.ResetDSP();
    const Signal y = RunBlock(capped, {Constant(100, 0.0f)})[0];
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](float v) { return v == 0.0f; }));
}

TEST(LFOEffects, CommonFrameSpreadRatesRampsAndChannels)
{
    // Before Init the display reads the middle.
    CSimpleChorus idle;
    idle.UpdateOutputParams();
    EXPECT_EQ(idle.GetSecondaryOutputParamValues().GetValue(0), 50.0);

    // Spread 100 % over two channels: offsets (P - 0.25) N and (P + 0.25) N, P = 0 with Sync off.
    CSimpleFlanger flanger;
    Start(flanger, {5, 50, 1, 13, 100}, 2);
    EXPECT_DOUBLE_EQ(flanger.GetChannels()[0].lfo.offset, -1024.0);
    EXPECT_DOUBLE_EQ(flanger.GetChannels()[1].lfo.offset, 1024.0);

    // Sync without any transport seen: the beat rate is 0, the LFO stands still.
    CSimpleTremolo synced;
    Start(synced, {50, 5, 13, 0, 1});
    RunBlock(synced, {Constant(64)});
    EXPECT_EQ(synced.GetChannels()[0].lfo.increment, 0.0);

    // A context short of output streams is not processed at all: no tempo lock, no time.
    CSettableTransport transport;
    Buffers one(1, 64), none(0, 64);
    CFilterProcessContext starved = MakeContext(&one, &none, 64);
    starved.transport = &transport;
    synced.Process(starved);
    EXPECT_EQ(synced.GetTempoSync().beatRate, 0.0);

    // "Sync Rate" 12.5 interpolates between "1/8 dot" and "1/4".
    RunBlock(synced, {Constant(64)}, &transport);
    SetParams(synced, {50, 5, 12.5, 0, 1});
    EXPECT_DOUBLE_EQ(synced.GetChannels()[0].lfo.increment, 4096.0 * (4.0 / 3.0 + 1.0) / 2.0 * 2.0 / Rate48k);

    // A gain ramp from 0 to -20 dB multiplies per frame and ends exactly on 0.1.
    CSimplePhaser phaser;
    Start(phaser, {0, 0, 5, 13, 0, 0, 0, 0, 0, 0});
    Buffers in(1, 256, 1.0f), out(1, 256);
    ProcessRamp(phaser, {0, 0, 5, 13, 0, 0, 0, 0, 0, 0}, {0, 0, 5, 13, 0, 0, 0, 0, 0, -20}, &in, &out, 256);
    EXPECT_DOUBLE_EQ(phaser.GetWorkingValues()[CSimplePhaser::Gain], 0.1);
    EXPECT_NEAR(out.At(0, 128), std::pow(10.0, -1.0 * 128 / 256), 2e-3);
    EXPECT_NEAR(out.At(0, 255), 0.1, 2e-3);

    // Two inputs, three outputs: the third is silent; one channel state per processed pair.
    CSimpleTremolo wide(CSimpleTremolo::Config{3});
    CFilterInitConfig config = EffectConfig(64);
    config.inputsCount = 2;
    config.outputsCount = 3;
    wide.Init(Rate48k, config);
    ASSERT_EQ(wide.GetChannels().size(), 2u);
    const auto y = RunBlock(wide, {Constant(64), Constant(64)}, nullptr, 3);
    EXPECT_TRUE(std::all_of(y[2].begin(), y[2].end(), [](float v) { return v == 0.0f; }));
}

TEST(LFOEffects, SyncedLFOLocksToTheSongPosition)
{
    CSimpleTremolo tremolo;
    Start(tremolo, {100, 5, 13, 0, 1}); // Sync on, "1/4" at 120 bpm: a 24000-sample cycle
    CSettableTransport transport;
    transport.quarters = 7.3;
    const int block = 470;
    for (int b = 0; b < 103; ++b)
    {
        RunBlock(tremolo, {Constant(block)}, &transport);
        transport.quarters += block * 2.0 / Rate48k;
    }
    // Where the oscillator is read now, against where the song says the cycle is.
    const auto& lfo = tremolo.GetChannels()[0].lfo;
    const double read = std::fmod(lfo.GetPhaseInSamples(0.0) + tremolo.GetTempoSync().smoothedOffset + 24000.0, 24000.0);
    const double song = std::fmod(transport.quarters * 24000.0, 24000.0);
    EXPECT_NEAR(std::remainder(read - song, 24000.0), 0.0, 1.0) << read << " vs " << song;
    EXPECT_GT(std::fabs(std::remainder(lfo.GetPhaseInSamples(0.0) - song, 24000.0)), 100.0) << "the lock did the work";
}

namespace
{
struct SMadeEffect
{
    const char* name;
    IFilter* (*make)();
    int params;
};
const SMadeEffect MadeEffects[] = {
    {"Chorus", [] { return static_cast<IFilter*>(new CSimpleChorus); }, 10},
    {"Flanger", [] { return static_cast<IFilter*>(new CSimpleFlanger); }, 9},
    {"Phaser", [] { return static_cast<IFilter*>(new CSimplePhaser); }, 10},
    {"Tremolo", [] { return static_cast<IFilter*>(new CSimpleTremolo); }, 7},
    {"Sweep Filter", [] { return static_cast<IFilter*>(new CSimpleAutoFilter); }, 10},
    {"Rotator", [] { return static_cast<IFilter*>(new CRotator); }, 19},
    {"Warble Wah", [] { return static_cast<IFilter*>(new CWarbleWah(2)); }, 22},
};
} // namespace

TEST(LFOEffects, ClonesContinueExactlyWhereTheOriginalStands)
{
    for (const SMadeEffect& made : MadeEffects)
    {
        std::unique_ptr<IFilter> effect(made.make());
        EXPECT_STREQ(effect->GetProductInfo().GetName(), made.name);
        ASSERT_EQ(effect->GetInputParamInfos().GetCount(), made.params) << made.name;
        CFilterInitConfig config = EffectConfig(4096);
        config.inputsCount = config.outputsCount = 2;
        effect->Init(Rate48k, config);
        // Every parameter a third of the way up its range: modulation, feedback and auto modes on.
        std::vector<double> values;
        for (int i = 0; i < made.params; ++i)
        {
            const auto* info = effect->GetInputParamInfos().GetAt(i);
            values.push_back(info->GetMin() + (info->GetMax() - info->GetMin()) * (i % 3 == 0 ? 1.0 : 0.34));
        }
        SetParams(*effect, values);
        Signal x(4096);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = float(std::sin(0.05 * double(i)) * 0.5);
        RunBlock(*effect, {x, x});
        std::unique_ptr<IFilter> clone(effect->Clone());
        const auto a = RunBlock(*effect, {x, x});
        const auto b = RunBlock(*clone, {x, x});
        EXPECT_EQ(a, b) << made.name;
        EXPECT_TRUE(std::all_of(a[0].begin(), a[0].end(), [](float v) { return std::isfinite(v); })) << made.name;
        effect->UpdateOutputParams();
        clone->UpdateOutputParams();
        EXPECT_EQ(effect->GetSecondaryOutputParamValues().GetValue(0), clone->GetSecondaryOutputParamValues().GetValue(0))
            << made.name;
    }
}

TEST(LFOEffects, ParameterTexts)
{
    const struct
    {
        int effect, param;
        double value;
        const char* text;
    } cases[] = {
        {0, CSimpleChorus::SyncRate, 13, "1/4"},   {0, CSimpleChorus::SyncRate, 23, "4x"},
        {0, CSimpleChorus::Shape, 1, "Triangle"},  {0, CSimpleChorus::Gain, -3, "-3.0"},
        {1, CSimpleFlanger::Sync, 1, "On"},
        {4, CSimpleAutoFilter::Type, 3, "Notch"},  {5, CRotator::HiCut, 22000, "--"},
        {5, CRotator::Speed, 1, "Fast"},           {6, CWarbleWah::AutoType, 1, "LFO Wah"},
        {6, CWarbleWah::SyncRate, 0, "1/64T"},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<IFilter> effect(MadeEffects[c.effect].make());
        EXPECT_EQ(ValueText(*effect->GetInputParamInfos().GetAt(c.param), c.value), c.text)
            << MadeEffects[c.effect].name << " " << c.param;
    }
}

} // namespace LFOEffectsTestLocal
