#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/FilterBypassManager.h"
#include "Velmo/Audio/DSP/FilterChain.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"
#include "Velmo/Audio/DSP/Filters/MuteFilter.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace FilterBypassManagerTestLocal
{

using namespace FilterTest;
using Velmo::Audio::DSP::Filters::CGain;
using Velmo::Audio::MIDI::CBufferMIDITarget;
using Velmo::Audio::MIDI::CMIDIEvent;

namespace
{
CProbeFilter::Options Probe(float factor, int latency = 0)
{
    CProbeFilter::Options options;
    options.factor = factor;
    options.latency = latency;
    return options;
}

// A probe initialised at `rate` and its manager with the given fade time.
struct Rig
{
    explicit Rig(const CProbeFilter::Options& options, double rate = 48000.0, double fadeMs = 10.0, int block = 64)
        : filter(options)
    {
        CFilterInitConfig config;
        config.maxBlockSize = block;
        filter.Init(rate, config);
        manager.SetFadeTime(fadeMs);
        manager.Init(&filter, rate, block);
    }

    // One block of the given samples on every input channel; returns output channel 0.
    std::vector<float> Run(const std::vector<float>& samples, bool silent = false)
    {
        const int n = int(samples.size());
        const int inputs = filter.GetCurrentIOConfiguration().GetInputs().GetCount();
        const int outputs = filter.GetCurrentIOConfiguration().GetOutputs().GetCount();
        Buffers in(inputs, n), out(outputs, n, 99.0f);
        for (int c = 0; c < inputs; ++c)
            in.Fill(c, samples);
        if (silent)
            manager.ProcessSilence(MakeContext(nullptr, &out, n));
        else
            manager.Process(MakeContext(&in, &out, n));
        lastOut.clear();
        for (int c = 0; c < outputs; ++c)
            lastOut.emplace_back(out.streams[size_t(c)].GetSamples(), out.streams[size_t(c)].GetSamples() + n);
        return lastOut.empty() ? std::vector<float>() : lastOut[0];
    }

    CProbeFilter filter;
    CFilterBypassManager manager;
    std::vector<std::vector<float>> lastOut;
};

void ExpectSamples(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance = 0.0f)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << "sample " << k;
}
} // namespace

TEST(FilterBypassManager, BypassBeforeAnyAudioSwitchesAtOnce)
{
    Rig rig(Probe(2.0f));
    rig.manager.SetBypass(true);
    EXPECT_TRUE(rig.filter.Bypassed());
    EXPECT_TRUE(rig.manager.IsSteady());
    ExpectSamples(rig.Run({0.5f, 0.25f, -1.0f}), {0.5f, 0.25f, -1.0f});
    EXPECT_TRUE(rig.manager.IsFullyBypassed());

    // Audio has passed now: activating fades in, starting from the dry signal.
    rig.manager.SetBypass(false);
    EXPECT_FALSE(rig.manager.IsSteady());
    EXPECT_EQ(rig.manager.GetGain(), 0.0f);
    EXPECT_EQ(rig.Run({0.5f})[0], 0.5f);
}

TEST(FilterBypassManager, FadeStepFollowsFadeTimeRateAndLatency)
{
    struct Case
    {
        double rate, fadeMs;
        int latency;
        float step;
    };
    const Case cases[] = {
        {48000.0, 10.0, 0, float(999.999952502551 / 480000.0)},
        {48000.0, 10.0, 1000, 1.0f / 1000.0f},
        {48000.0, 10.0, 100, float(999.999952502551 / 480000.0)},
        {44100.0, 5.0, 0, float(999.999952502551 / 220500.0)},
        {48000.0, 0.0, 0, 0.0f},
        {0.0, 10.0, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        Rig rig(Probe(1.0f, c.latency), c.rate, c.fadeMs);
        EXPECT_EQ(rig.manager.GetStep(), c.step) << c.rate << " Hz, " << c.fadeMs << " ms, latency " << c.latency;
        EXPECT_EQ(rig.manager.GetLatency(), c.latency);
        rig.manager.SetBypass(true);
        EXPECT_EQ(rig.manager.GetStep(), -c.step);
    }
}

TEST(FilterBypassManager, FadeOutMixesWetAndDryStepByStep)
{
    // 1 ms at 4 kHz: four samples per fade. The filter doubles its input, and its input is
    // faded too, so wet = 2g and out = g * 2g + (1 - g^2) * 1 = 1 + g^2.
    Rig rig(Probe(2.0f), 4000.0, 1.0);
    ExpectSamples(rig.Run({1.0f, 1.0f}), {2.0f, 2.0f});
    rig.manager.SetBypass(true);
    EXPECT_FALSE(rig.manager.IsSteady());
    EXPECT_EQ(rig.manager.GetGain(), 1.0f);
    EXPECT_FALSE(rig.manager.IsFullyBypassed());

    ExpectSamples(rig.Run(std::vector<float>(7, 1.0f)), {2.0f, 1.5625f, 1.25f, 1.0625f, 1.0f, 1.0f, 1.0f}, 1e-5f);
    EXPECT_TRUE(rig.manager.IsSteady());
    EXPECT_EQ(rig.manager.GetGain(), 0.0f);
    EXPECT_TRUE(rig.manager.IsFullyBypassed());
    ExpectSamples(rig.Run({0.75f, -0.5f}), {0.75f, -0.5f});
}

TEST(FilterBypassManager, BypassDuringAFadeReversesFromTheCurrentGain)
{
    Rig rig(Probe(2.0f), 4000.0, 1.0);
    rig.Run({1.0f});
    rig.manager.SetBypass(true);
    rig.Run({1.0f, 1.0f}); // gain 1 -> 0.5
    EXPECT_NEAR(rig.manager.GetGain(), 0.5f, 1e-6f);
    rig.manager.SetBypass(false);
    EXPECT_NEAR(rig.manager.GetGain(), 0.5f, 1e-6f);
    EXPECT_GT(rig.manager.GetStep(), 0.0f);
    EXPECT_FALSE(rig.manager.IsSteady());
    ExpectSamples(rig.Run({1.0f, 1.0f, 1.0f, 1.0f}), {1.25f, 1.5625f, 2.0f, 2.0f}, 1e-5f);
    EXPECT_TRUE(rig.manager.IsSteady());
    EXPECT_TRUE(rig.manager.IsActive());
}

// Over a chain the manager asks the filter's latency again only after an announced change: a
// stage whose latency grows within a block (announcing it at the block's end) is followed
// from the next block on, as when the latency was asked every block, and the dry signal of a
// bypass then lags by it.
TEST(FilterBypassManager, FollowsAnAnnouncedLatencyChangeOfAChain)
{
    Velmo::Audio::DSP::CFilterChain chain(1);
    auto* probe = new CProbeFilter(Probe(1.0f));
    chain.AddFilter(probe, true);
    CFilterInitConfig config;
    config.maxBlockSize = 64;
    chain.Init(48000.0, config);
    CFilterBypassManager manager;
    manager.SetFadeTime(0.0);
    manager.Init(&chain, 48000.0, 64);
    const int expected[] = {0, 0, 0, 3, 3};
    for (int block = 0; block < int(std::size(expected)); ++block)
    {
        if (block == 2)
            probe->SetLatency(3);
        Buffers in(2, 4, 1.0f), out(2, 4);
        manager.Process(MakeContext(&in, &out, 4));
        EXPECT_EQ(manager.GetLatency(), expected[block]) << "block " << block;
    }
    manager.SetBypass(true);
    Buffers in(2, 4), out(2, 4);
    in.Fill(0, {1, 2, 3, 4});
    manager.Process(MakeContext(&in, &out, 4));
    EXPECT_EQ(out.At(0, 3), 1.0f);
}

TEST(FilterBypassManager, DrySignalIsDelayedByTheLatency)
{
    for (const int maxBlock : {4, 64, 0})
    {
        Rig rig(Probe(1.0f, 3), 48000.0, 10.0, maxBlock);
        rig.manager.SetBypass(true);
        ExpectSamples(rig.Run({1, 2, 3, 4}), {0, 0, 0, 1});
        ExpectSamples(rig.Run({5, 6, 7, 8}), {2, 3, 4, 5});
        ExpectSamples(rig.Run({9, 10}), {6, 7});
        ExpectSamples(rig.Run({11, 12, 13, 14, 15}), {8, 9, 10, 11, 12});
    }
}

TEST(FilterBypassManager, MonoInputIsSpreadToEveryOutputWhenBypassed)
{
    CProbeFilter::Options options = Probe(2.0f);
    options.symmetric = false;
    options.inputs = 1;
    options.outputs = 2;
    Rig rig(options);
    ExpectSamples(rig.Run({0.5f}), {1.0f});
    rig.manager.SetFadeTime(0.0);
    rig.manager.SetBypass(true);
    rig.Run({0.25f, -0.5f});
    ASSERT_EQ(rig.lastOut.size(), 2u);
    ExpectSamples(rig.lastOut[0], {0.25f, -0.5f});
    ExpectSamples(rig.lastOut[1], {0.25f, -0.5f});
}

// The filter is initialized again with another layout in the same configuration object,
// without the manager's Init: the dry path follows the new layout from the next block.
TEST(FilterBypassManager, DryPathFollowsALayoutChangeOfTheFilter)
{
    CProbeFilter::Options options = Probe(2.0f);
    options.symmetric = false;
    options.inputs = 1;
    options.outputs = 2;
    Rig rig(options);
    rig.manager.SetFadeTime(0.0);
    rig.manager.SetBypass(true);
    const auto run = [&rig]
    {
        Buffers in(2, 2), out(2, 2, 99.0f);
        in.Fill(0, {0.25f, -0.5f});
        in.Fill(1, {0.125f, 0.75f});
        rig.manager.Process(MakeContext(&in, &out, 2));
        return std::vector<float>{out.At(0, 0), out.At(0, 1), out.At(1, 0), out.At(1, 1)};
    };
    ExpectSamples(run(), {0.25f, -0.5f, 0.25f, -0.5f});
    rig.filter.processInfo = CProcessInfo(2, 2);
    CFilterInitConfig config;
    config.maxBlockSize = 64;
    rig.filter.Init(48000.0, config);
    ExpectSamples(run(), {0.25f, -0.5f, 0.125f, 0.75f});
}

TEST(FilterBypassManager, KeptTailRingsOutOnTopOfTheDrySignal)
{
    CProbeFilter::Options options = Probe(1.0f, 4);
    options.keepsTail = true;
    Rig rig(options, 48000.0, 0.0);
    EXPECT_TRUE(rig.manager.KeepsTailWhenBypassed());
    ExpectSamples(rig.Run({1, 2, 3, 4}), {0, 0, 0, 0});
    rig.manager.SetBypass(true);

    // Dry: the last input, delayed by the latency; wet: the filter's delay line playing out.
    ExpectSamples(rig.Run({0, 0, 0, 0}, true), {2, 4, 6, 8});
    EXPECT_FALSE(rig.manager.IsFullyBypassed()) << "the tail still plays";
    ExpectSamples(rig.Run({0, 0, 0, 0}, true), {0, 0, 0, 0});
    EXPECT_TRUE(rig.manager.IsFullyBypassed());
}

TEST(FilterBypassManager, BypassedMIDIGoesStraightThrough)
{
    CProbeFilter::Options options = Probe(1.0f);
    options.passesMIDIWhenBypassed = true;
    Rig rig(options, 48000.0, 0.0);
    CBufferMIDITarget midiIn(4), midiOut(16);
    CMIDIEvent note;
    note.SetTag(5);
    midiIn.ReceiveEvent(note);
    midiIn.SeekTo(8);

    Buffers in(2, 8, 0.5f), out(2, 8);
    CFilterProcessContext context = MakeContext(&in, &out, 8);
    context.midiInput = &midiIn.GetEvents();
    context.midiOutput = &midiOut;
    rig.manager.Process(context);
    midiOut.SeekTo(8);
    ASSERT_EQ(midiOut.GetEvents().GetCount(), 1);
    EXPECT_EQ(midiOut.GetEvents().GetAt(0)->GetTag(), 99) << "active: the filter's own output";

    midiOut.Clear();
    rig.manager.SetBypass(true);
    rig.manager.Process(context);
    midiOut.SeekTo(8);
    ASSERT_EQ(midiOut.GetEvents().GetCount(), 1);
    EXPECT_EQ(midiOut.GetEvents().GetAt(0)->GetTag(), 5) << "bypassed: the input, unchanged";
}

TEST(FilterBypassManager, SpecialCases)
{
    // A filter that handles bypass itself is processed directly.
    CProbeFilter::Options handles = Probe(2.0f);
    handles.handlesBypass = true;
    Rig direct(handles);
    direct.manager.SetBypass(true);
    EXPECT_TRUE(direct.filter.Bypassed());
    ExpectSamples(direct.Run({0.5f}), {1.0f});

    // Silence instead of the dry signal.
    Rig silent(Probe(2.0f), 48000.0, 0.0);
    silent.manager.SetSilentWhenBypassed(true);
    silent.manager.SetBypass(true);
    ExpectSamples(silent.Run({0.5f, 0.5f}), {0.0f, 0.0f});

    // Without a filter nothing is written and the last result stands.
    CFilterBypassManager empty;
    empty.Init(nullptr, 48000.0, 64);
    Buffers in(1, 4, 0.5f), out(1, 4, 7.0f);
    empty.Process(MakeContext(&in, &out, 4));
    EXPECT_EQ(out.At(0, 0), 7.0f);
    EXPECT_FALSE(empty.ProcessSilence(MakeContext(&in, &out, 4)));

    // A negative latency reported by a faulty filter counts as none.
    Rig negative(Probe(1.0f), 48000.0, 0.0);
    negative.filter.SetLatency(-5);
    negative.manager.Init(&negative.filter, 48000.0, 64);
    EXPECT_EQ(negative.manager.GetLatency(), 0);
    negative.manager.SetBypass(true);
    ExpectSamples(negative.Run({0.5f, 0.25f}), {0.5f, 0.25f});

    // A copy carries the state and owns its buffers.
    Rig rig(Probe(1.0f, 3), 48000.0, 0.0);
    rig.manager.SetBypass(true);
    rig.Run({1, 2, 3, 4});
    CFilterBypassManager copy(rig.manager);
    Buffers in2(2, 2, 5.0f), out2(2, 2);
    copy.Process(MakeContext(&in2, &out2, 2));
    EXPECT_EQ(out2.At(0, 0), 2.0f);
    EXPECT_EQ(out2.At(0, 1), 3.0f);
}

TEST(FilterBypassManager, CrossFadeKernelClampsAndFlushes)
{
    Buffers dry(2, 4, 1.0f), wet(1, 4, 3.0f), out(2, 4);
    float gain = 0.5f;
    EXPECT_FALSE(CrossFade(dry, wet, out, 4, gain, 0.25f, -1));
    EXPECT_EQ(gain, 1.0f);
    // Channel 1 has no wet source: g^2 shares of dry vanish as g reaches 1.
    ExpectSamples({out.At(0, 0), out.At(0, 1), out.At(0, 2), out.At(0, 3)}, {2.25f, 2.6875f, 3.0f, 3.0f});
    ExpectSamples({out.At(1, 0), out.At(1, 1), out.At(1, 3)}, {0.75f, 0.4375f, 0.0f});

    Buffers tiny(1, 2, 1e-39f), none(0, 0), one(1, 2, 5.0f);
    gain = 0.0f;
    EXPECT_TRUE(CrossFade(tiny, none, one, 2, gain, 0.25f, 1));
    EXPECT_EQ(one.At(0, 0), 0.0f);
    EXPECT_FALSE(std::signbit(one.At(0, 1)));
    EXPECT_EQ(gain, 0.5f);
}

// The cross-fade of contiguous streams (gains computed once per chunk for all channels)
// agrees bit for bit with the per-sample loop that strided streams take, also in place and
// from gains outside [0, 1], over blocks longer than a chunk.
TEST(FilterBypassManager, ContiguousCrossFadeMatchesTheStridedLoopBitForBit)
{
    constexpr int n = 150, channels = 2;
    const struct
    {
        float gain, step;
    } cases[] = {{0.3f, 0.013f}, {0.9f, -0.011f}, {0.0f, 1.0f / 480.0f}, {1.0f, -0.004f}, {1.5f, -0.01f},
                 {-0.2f, 0.01f}, {0.5f, 0.0f}};
    for (const auto& c : cases)
        for (const bool inPlace : {false, true})
        {
            Buffers dry(channels, n), wet(channels, n), out(channels, n);
            std::vector<float> dryFrames(size_t(channels) * n), wetFrames(size_t(channels) * n),
                outFrames(size_t(channels) * n);
            for (int ch = 0; ch < channels; ++ch)
                for (int k = 0; k < n; ++k)
                {
                    const size_t at = size_t(k) * channels + size_t(ch);
                    dry[ch][k] = dryFrames[at] = k % 7 == 3 ? 1e-39f : std::sin(0.1f * k + ch);
                    wet[ch][k] = wetFrames[at] = std::cos(0.37f * k - ch) * 0.5f;
                }
            Interleaved stridedDry(dryFrames.data(), channels, n), stridedWet(wetFrames.data(), channels, n),
                stridedOut(outFrames.data(), channels, n);
            float contiguousGain = c.gain, stridedGain = c.gain;
            const bool running = CrossFade(dry, wet, inPlace ? static_cast<AudioStreamVector&>(dry) : out, n,
                                           contiguousGain, c.step);
            const bool stridedRunning = CrossFade(stridedDry, stridedWet, inPlace ? stridedDry : stridedOut, n,
                                                  stridedGain, c.step);
            EXPECT_EQ(running, stridedRunning) << c.gain << " " << c.step;
            EXPECT_EQ(contiguousGain, stridedGain) << c.gain << " " << c.step;
            for (int ch = 0; ch < channels; ++ch)
                for (int k = 0; k < n; ++k)
                {
                    const float got = inPlace ? dry.At(ch, k) : out.At(ch, k);
                    const float expected = (inPlace ? dryFrames : outFrames)[size_t(k) * channels + size_t(ch)];
                    ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected))
                        << c.gain << " " << c.step << " " << inPlace << " " << ch << "," << k;
                }
        }
}

// A fading manager gives the same output, bit for bit, whether its input comes contiguous
// (faded into the filter in one pass) or interleaved (the general cross-fades).
TEST(FilterBypassManager, FadeOfContiguousInputMatchesInterleavedInputBitForBit)
{
    constexpr int n = 100, channels = 2;
    // A gain at -6 dB: it takes strided streams as they come.
    struct GainRig
    {
        GainRig()
        {
            CFilterInitConfig config;
            config.maxBlockSize = n;
            config.applyDefaults = true;
            gain.Init(48000.0, config);
            CFilterProperties properties;
            properties.Resize(gain);
            properties.GetParamValues().SetValue(0, -6.0);
            properties.GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
            gain.UpdateInputs(properties);
            manager.SetFadeTime(3.0);
            manager.Init(&gain, 48000.0, n);
        }
        CGain gain{[] {
            CGain::Create create;
            create.channelsCount = channels;
            return create;
        }()};
        CFilterBypassManager manager;
    } contiguous, strided;
    for (int block = 0; block < 5; ++block)
    {
        if (block == 1 || block == 3)
        {
            contiguous.manager.SetBypass(block == 1);
            strided.manager.SetBypass(block == 1);
        }
        Buffers in(channels, n), out(channels, n, 99.0f);
        std::vector<float> inFrames(size_t(channels) * n), outFrames(size_t(channels) * n, 99.0f);
        for (int ch = 0; ch < channels; ++ch)
            for (int k = 0; k < n; ++k)
                in[ch][k] = inFrames[size_t(k) * channels + size_t(ch)] = std::sin(0.05f * (k + block * n) + ch);
        Interleaved stridedIn(inFrames.data(), channels, n), stridedOut(outFrames.data(), channels, n);
        contiguous.manager.Process(MakeContext(&in, &out, n));
        strided.manager.Process(MakeContext(&stridedIn, &stridedOut, n));
        EXPECT_EQ(contiguous.manager.GetGain(), strided.manager.GetGain()) << block;
        EXPECT_EQ(contiguous.manager.IsSteady(), strided.manager.IsSteady()) << block;
        for (int ch = 0; ch < channels; ++ch)
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(std::bit_cast<uint32_t>(out.At(ch, k)),
                          std::bit_cast<uint32_t>(outFrames[size_t(k) * channels + size_t(ch)]))
                    << block << ": " << ch << "," << k;
    }
}

// Fades read from the tables built with the fade time give the same samples and gains, bit
// for bit, as fades summed block by block (a manager initialised without a block size builds
// no tables): fades from either bound, a reversal mid-fade, a fade whose step changes with
// the filter's latency, and blocks longer than the fade.
TEST(FilterBypassManager, TabledFadesMatchSummedFadesBitForBit)
{
    struct Side
    {
        explicit Side(int maxBlock) : probe(Probe(0.5f))
        {
            CFilterInitConfig config;
            config.maxBlockSize = 512;
            probe.Init(48000.0, config);
            manager.SetFadeTime(4.0);
            manager.Init(&probe, 48000.0, maxBlock);
        }
        CProbeFilter probe;
        CFilterBypassManager manager;
    } tabled(512), summed(0);
    // Per block: its length, and the bypass switch before it (1 bypass, 0 activate, -1 none).
    const struct
    {
        int n, action;
    } blocks[] = {{64, -1}, {64, 1},  {64, -1}, {64, -1}, {64, 0},   {64, -1}, {64, -1}, {64, -1}, {64, -1},
                  {33, 1},  {64, -1}, {64, -1}, {100, -1}, {64, -1}, {64, 0},  {512, -1}, {64, 1},  {7, -1},
                  {64, -2}, {64, -1}, {64, -1}, {64, -1}, {64, -1}, {64, 0},  {64, -1}};
    int64_t clock = 0;
    for (const auto& block : blocks)
    {
        if (block.action >= 0)
        {
            tabled.manager.SetBypass(block.action == 1);
            summed.manager.SetBypass(block.action == 1);
        }
        if (block.action == -2)
        {
            // The filter's latency changes mid-fade: the step follows it.
            tabled.probe.SetLatency(40);
            summed.probe.SetLatency(40);
        }
        Buffers in(2, block.n), outTabled(2, block.n, 99.0f), outSummed(2, block.n, 99.0f);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < block.n; ++k)
                in[c][k] = std::sin(0.02f * float(clock + k) + float(c));
        clock += block.n;
        tabled.manager.Process(MakeContext(&in, &outTabled, block.n));
        summed.manager.Process(MakeContext(&in, &outSummed, block.n));
        ASSERT_EQ(std::bit_cast<uint32_t>(tabled.manager.GetGain()), std::bit_cast<uint32_t>(summed.manager.GetGain()))
            << "block at " << clock;
        ASSERT_EQ(tabled.manager.IsSteady(), summed.manager.IsSteady()) << "block at " << clock;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < block.n; ++k)
                ASSERT_EQ(std::bit_cast<uint32_t>(outTabled.At(c, k)), std::bit_cast<uint32_t>(outSummed.At(c, k)))
                    << "block at " << clock << ": " << c << "," << k;
    }
}

namespace
{
// A mute that does not tell that its silence changes nothing: its manager runs it every block.
class CPlainMute : public Velmo::Audio::DSP::Filters::CMuteFilter
{
public:
    explicit CPlainMute(int channels) : CMuteFilter(channels) {}
    bool IsIdleOnSilence() const override { return false; }
};
} // namespace

TEST(FilterBypassManager, AMuteLeftOutAtRestInPlaceSoundsLikeOneThatRan)
{
    // Bypassed (not muting) in place at rest the mute is left out; the output, the fade
    // that follows and its state must not tell.
    Velmo::Audio::DSP::Filters::CMuteFilter idle(2);
    CPlainMute plain(2);
    CFilterBypassManager managers[2];
    IFilter* filters[2] = {&idle, &plain};
    CFilterInitConfig config;
    config.maxBlockSize = 8;
    for (int m = 0; m < 2; ++m)
    {
        filters[m]->Init(4000.0, config);
        managers[m].SetFadeTime(2.0);
        managers[m].Init(filters[m], 4000.0, 8);
        managers[m].SetBypass(true);
    }
    CBufferMIDITarget midiOut(8);
    for (int block = 0; block < 12; ++block)
    {
        if (block == 6)
            for (CFilterBypassManager& manager : managers)
                manager.SetBypass(false); // mute on: fades to silence
        const int n = block % 2 == 0 ? 8 : 5;
        std::vector<float> results[2];
        for (int m = 0; m < 2; ++m)
        {
            Buffers io(2, n);
            for (int k = 0; k < n; ++k)
            {
                io[0][k] = float(block * 8 + k) * 0.01f;
                io[1][k] = -io[0][k];
            }
            CFilterProcessContext context = MakeContext(&io, &io, n);
            context.midiOutput = &midiOut;
            managers[m].Process(context);
            for (int c = 0; c < 2; ++c)
                results[m].insert(results[m].end(), io.streams[size_t(c)].GetSamples(),
                                  io.streams[size_t(c)].GetSamples() + n);
        }
        ASSERT_EQ(results[0].size(), results[1].size());
        for (size_t k = 0; k < results[0].size(); ++k)
            ASSERT_EQ(std::bit_cast<uint32_t>(results[0][k]), std::bit_cast<uint32_t>(results[1][k]))
                << "block " << block << ", sample " << k;
        EXPECT_EQ(managers[0].IsSteady(), managers[1].IsSteady()) << block;
        EXPECT_EQ(managers[0].IsFullyBypassed(), managers[1].IsFullyBypassed()) << block;
    }
    EXPECT_FALSE(managers[0].IsFullyBypassed());
    EXPECT_EQ(midiOut.GetEvents().GetCount(), 0);
}

} // namespace FilterBypassManagerTestLocal
