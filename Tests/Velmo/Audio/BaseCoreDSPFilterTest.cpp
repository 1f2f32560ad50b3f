/*
 * Drives the filter base through a recording probe effect, then the frame processor through small
 * gain cores, and judges both by output samples and by the order of logged calls. Process restarts
 * the count of samples since input; that count, the tail length and whether audio was ever
 * processed decide if a later silent block is computed or skipped, except that an effect
 * generating its own output is computed regardless. The frame processor hands the core one frame
 * of channel samples at a time, which the core changes in place. Where a call list is compared
 * after a block, the log is cleared first so that the calls made by Init don't appear in it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace BaseCoreDSPFilterTestLocal
{

using namespace FilterTest;
using Velmo::Audio::MIDI::CBufferMIDITarget;
using Velmo::Audio::MIDI::CMIDIEvent;

namespace
{
// A count of -1 asks for as many channels as the chosen configuration has, and an index of -1
// selects the main configuration. Blocks in the filter tests therefore stay within the 64 samples
// given here as the maximum.
CFilterInitConfig Config(int inputs = -1, int outputs = -1, int index = -1, bool defaults = false)
{
    CFilterInitConfig config;
    config.inputsCount = inputs;
    config.outputsCount = outputs;
    config.ioConfigurationIndex = index;
    config.applyDefaults = defaults;
    config.maxBlockSize = 64;
    return config;
}

// One row of the silence table. The length of expected also sets how many silent blocks the test
// sends, so a row must list enough blocks to reach the point where its tail ends.
struct SilenceCase
{
    const char* name;
    int tail;
    bool processFirst;
    bool producesOutput;
    std::vector<bool> expected; // ProcessSilence results of successive 64-sample blocks
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SilenceCase. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class SilenceRule : public ::testing::TestWithParam<SilenceCase>
{
};
} // namespace

TEST_P(SilenceRule, ProcessesSilentBlocksOnlyWhileTheTailPlaysOut)
{
    const SilenceCase& c = GetParam();
    CProbeFilter::Options options;
    options.tail = c.tail;
    options.producesOutput = c.producesOutput;
    CProbeFilter filter(options);
    filter.Init(48000.0, Config());
    // The input is nonzero and the output starts at 0.25, so zeros found later must have been
    // written rather than left over.
    Buffers in(2, 64, 0.5f), out(2, 64, 0.25f);
    if (c.processFirst)
        filter.Process(MakeContext(&in, &out, 64));

    for (size_t block = 0; block < c.expected.size(); ++block)
    {
        // A fresh buffer per block keeps the silence marks of one block from satisfying the check
        // of the next.
        Buffers silentOut(2, 64, 0.25f);
        const bool processed = filter.ProcessSilence(MakeContext(nullptr, &silentOut, 64));
        EXPECT_EQ(processed, c.expected[block]) << c.name << " block " << block;
        if (processed)
        {
            // Processed as silence: the effect read one silent stream for every input.
            EXPECT_TRUE(filter.lastBlockInputSilent);
            EXPECT_EQ(silentOut.At(0, 0), 0.0f);
        }
        else
        {
            EXPECT_TRUE(silentOut.IsSilent(0) && silentOut.IsSilent(1));
        }
    }
}

// The decision is made on the count before the block is added. With a tail of 100 the counts are
// 0, 64, 128, so two blocks run and the third is skipped; with 128 the third block finds 128,
// which is no longer below the tail, and is skipped too. A tail of -1 never runs out, but even
// that needs one earlier processed block. The names become part of the test names, so they must be
// unique and limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Tails, SilenceRule,
    ::testing::Values(SilenceCase{"tail0", 0, true, false, {false, false}},
                      SilenceCase{"tail100", 100, true, false, {true, true, false, false}},
                      SilenceCase{"tail128", 128, true, false, {true, true, false}},
                      SilenceCase{"endless", -1, true, false, {true, true, true, true}},
                      SilenceCase{"neverProcessed", 100, false, false, {false, false}},
                      SilenceCase{"neverProcessedEndless", -1, false, false, {false}},
                      SilenceCase{"generator", 0, false, true, {true, true}}),
    [](const ::testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });

// A skipped block must still move the effect forward in time and deliver parameter changes, or the
// effect would resume with stale values. The probe has processed no audio here, so the silent
// block is refused and takes the skip path.
TEST(BaseCoreDSPFilter, SkippedSilenceAdvancesTheEffectAndAppliesTheBlockChanges)
{
    CProbeFilter filter;
    filter.Init(48000.0, Config());
    CFilterPropertiesVariations variations;
    variations.Init(filter, 1);
    variations.GetEnd().GetParamValues().SetValue(0, 3.0);
    // Setting the value is not enough: the effect takes over values whose flag is dirty. The ramps
    // are computed afterwards because they depend on the start and end values.
    variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
    variations.ComputeRamps(32);

    // The streams hold 40 samples while the block covers 32, which leaves eight samples that must
    // keep their 1.0. Marking such a stream silent would wrongly declare those eight samples
    // silent as well.
    Buffers out(2, 40, 1.0f);
    CFilterProcessContext context = MakeContext(nullptr, &out, 32);
    context.variations = &variations;
    filter.calls.clear();
    EXPECT_FALSE(filter.ProcessSilence(context));

    // The start set carries no flag, so only the end set reaches the effect.
    EXPECT_EQ(filter.calls, (std::vector<std::string>{"skip", "params"}));
    EXPECT_EQ(filter.skipped, 32);
    EXPECT_EQ(filter.lastParams[0], 3.0);
    // A stream longer than the block is zeroed over the block, not marked silent.
    EXPECT_FALSE(out.IsSilent(0));
    EXPECT_EQ(out.At(0, 31), 0.0f);
    EXPECT_EQ(out.At(0, 32), 1.0f);
    EXPECT_EQ(filter.SamplesSinceInput(), 32);
}

namespace
{
// Records PreProcess with the block size it was given.
class CPreProcessProbe : public CProbeFilter
{
public:
    using CProbeFilter::CProbeFilter;
    // The override makes the copy a CPreProcessProbe again. If the copy were of the base type, the
    // hook would be lost and the reference cast in the test below would throw std::bad_cast.
    IFilter* Clone() const override { return new CPreProcessProbe(*this); }

protected:
    void PreProcess(AudioStreamVector&, AudioStreamVector&, int samplesCount,
                    const IConstFilterPropertiesVariations*) override
    {
        calls.push_back("pre " + std::to_string(samplesCount));
    }
};
} // namespace

// The base leaves out its own empty PreProcess after the first block; an override (and its
// clone) is still called before every block that has inputs and outputs, silent ones included.
TEST(BaseCoreDSPFilter, PreProcessReachesAnOverrideBeforeEveryBlock)
{
    CProbeFilter::Options options;
    // A tail of 1000 samples keeps the 48-sample silent block at the end inside the tail, so it is
    // computed instead of skipped.
    options.tail = 1000;
    CPreProcessProbe original(options);
    std::unique_ptr<IFilter> clone(original.Clone());
    auto& filter = dynamic_cast<CPreProcessProbe&>(*clone);
    filter.Init(48000.0, Config());
    Buffers in(2, 64, 0.5f), out(2, 64);
    filter.calls.clear();
    filter.Process(MakeContext(&in, &out, 64));
    filter.Process(MakeContext(&in, &out, 32));
    // Without outputs the hook is left out, yet the block still counts as processed. That is why
    // three hook calls stand against four processed blocks below.
    filter.Process(MakeContext(&in, nullptr, 16));
    EXPECT_TRUE(filter.ProcessSilence(MakeContext(nullptr, &out, 48)));
    EXPECT_EQ(filter.calls, (std::vector<std::string>{"pre 64", "pre 32", "pre 48"}));
    EXPECT_EQ(filter.processedBlocks, 4);

    // The plain probe keeps its output through repeated blocks without the hook.
    CProbeFilter plain;
    plain.Init(48000.0, Config());
    for (int block = 0; block < 3; ++block)
    {
        Buffers a(2, 64, 0.5f), b(2, 64);
        plain.Process(MakeContext(&a, &b, 64));
        EXPECT_EQ(b.At(1, 63), 0.5f);
    }
}

// A block of zero samples resets the count from 500 to 0 but doesn't set the flag for processed
// audio. The silent block that follows is therefore refused although its count of 0 lies well
// inside the tail of 1000.
TEST(BaseCoreDSPFilter, EmptyProcessRestartsTheCounterWithoutCountingAsAudio)
{
    CProbeFilter::Options options;
    options.tail = 1000;
    CProbeFilter filter(options);
    filter.Init(48000.0, Config());
    Buffers in(2, 64, 0.5f), out(2, 64);
    filter.SamplesSinceInput() = 500;
    filter.Process(MakeContext(&in, &out, 0));
    EXPECT_EQ(filter.SamplesSinceInput(), 0);
    EXPECT_FALSE(filter.HasProcessedAudio());
    EXPECT_FALSE(filter.ProcessSilence(MakeContext(nullptr, &out, 64)));
}

// With no outputs there is nothing to zero and no time to account for, so the call returns before
// the count and the effect are touched. Real audio is processed first so that the flag for it is
// true and a wrongful reset would show.
TEST(BaseCoreDSPFilter, SilenceWithoutOutputsTouchesNothingButTheSilenceMark)
{
    CProbeFilter filter;
    filter.Init(48000.0, Config());
    Buffers in(2, 64, 0.5f), out(2, 64);
    filter.Process(MakeContext(&in, &out, 64));
    // An odd value that neither a reset (0) nor an added block (71) would produce.
    filter.SamplesSinceInput() = 7;
    filter.calls.clear();
    EXPECT_FALSE(filter.ProcessSilence(MakeContext(&in, nullptr, 64)));
    EXPECT_TRUE(filter.ProcessingSilence());
    EXPECT_EQ(filter.SamplesSinceInput(), 7);
    EXPECT_TRUE(filter.HasProcessedAudio());
    EXPECT_TRUE(filter.calls.empty());
}

// The count stays where it is when adding a block would pass the largest int64_t; it is not raised
// to the maximum. Wrapping to a negative number would make a long finished tail look as if it were
// still playing.
TEST(BaseCoreDSPFilter, SilenceCounterSaturatesInsteadOfWrapping)
{
    CProbeFilter filter;
    filter.Init(48000.0, Config());
    Buffers out(2, 64);
    const int64_t nearMax = std::numeric_limits<int64_t>::max() - 10;
    filter.SamplesSinceInput() = nearMax;
    filter.ProcessSilence(MakeContext(nullptr, &out, 64));
    EXPECT_EQ(filter.SamplesSinceInput(), nearMax);
    // Here there is room: the start is 100 below nearMax, the block adds 64, and the count ends 36
    // below it. This shows that the guard doesn't stop counts that are merely large.
    filter.SamplesSinceInput() = nearMax - 100;
    filter.ProcessSilence(MakeContext(nullptr, &out, 64));
    EXPECT_EQ(filter.SamplesSinceInput(), nearMax - 36);

    // A malformed negative count never moves it backwards (nor overflows the test).
    filter.SamplesSinceInput() = 5;
    filter.ProcessSilence(MakeContext(nullptr, &out, -64));
    EXPECT_EQ(filter.SamplesSinceInput(), 5);
}

// An event waiting in the input makes a silent block worth processing just for effects that pass
// MIDI on. Both kinds run against the same event buffer, first empty and then with one event.
TEST(BaseCoreDSPFilter, WaitingMIDIIsProcessedOnlyByEffectsThatPassIt)
{
    CBufferMIDITarget midi(8);
    CMIDIEvent note;
    Buffers out(2, 64);
    for (const bool passes : {false, true})
    {
        CProbeFilter::Options options;
        options.passesMIDI = passes;
        CProbeFilter filter(options);
        filter.Init(48000.0, Config());
        CFilterProcessContext context = MakeContext(nullptr, &out, 64);
        // The context keeps the address of the event list, taken while the list is empty. The
        // event received later is seen through the same pointer, so the context needn't be
        // rebuilt.
        context.midiInput = &midi.GetEvents();
        EXPECT_FALSE(filter.NeedsProcessing(context)) << "no events waiting";
        midi.ReceiveEvent(note);
        midi.SeekTo(64);
        EXPECT_EQ(filter.NeedsProcessing(context), passes);
        // The buffer outlives the loop pass, and the next pass begins by checking that no events
        // are waiting.
        midi.Clear();
    }
}

// The index picks the configuration first, then each requested count is limited to what it offers.
// For {2, 2, 0} the 1x1 alternative cuts both counts to 1; for {-1, 3, 5} the index is out of
// range, so the main 2x2 configuration applies and 3 outputs become 2.
TEST(BaseCoreDSPFilter, InitClampsChannelCountsToTheChosenConfiguration)
{
    struct Case
    {
        int inputs, outputs, index, expectedInputs, expectedOutputs;
    };
    // Symmetric 2: main 2x2, alternatives [1x1, 2x2].
    const Case cases[] = {{-1, -1, -1, 2, 2}, {4, 4, -1, 2, 2}, {-1, -1, 0, 1, 1}, {2, 2, 0, 1, 1},
                          {1, -1, 1, 1, 2},   {-1, 3, 5, 2, 2}};
    for (const Case& c : cases)
    {
        CProbeFilter filter;
        filter.Init(44100.0, Config(c.inputs, c.outputs, c.index));
        EXPECT_EQ(filter.InputsCount(), c.expectedInputs) << c.inputs << "," << c.index;
        EXPECT_EQ(filter.OutputsCount(), c.expectedOutputs) << c.outputs << "," << c.index;
        const IIOConfiguration& io = filter.GetCurrentIOConfiguration();
        // The configuration keeps its own channel count even when fewer channels are in use: the
        // case {1, -1, 1} runs one input on a configuration with two.
        const int configured = c.index == 0 ? 1 : 2;
        EXPECT_EQ(io.GetInputs().GetCount(), configured);
        if (c.index < 0 || c.index > 1)
        {
            EXPECT_EQ(&io, static_cast<const IIOConfiguration*>(&filter.GetProcessInfo())) << "main configuration";
        }
    }
}

// Calling Init again with the same rate and counts reports no change but still runs the core
// set-up and the reset. Defaults have to arrive before the reset so that the reset works with the
// new values; a new sample rate alone counts as a change.
TEST(BaseCoreDSPFilter, InitReportsWhetherTheSetUpChangedAndAppliesDefaultsBeforeReset)
{
    CProbeFilter::Options options;
    options.params = 2;
    CProbeFilter filter(options);
    filter.Init(48000.0, Config());
    EXPECT_EQ(filter.calls, (std::vector<std::string>{"oninit changed", "initcore", "reset"}));

    filter.calls.clear();
    filter.Init(48000.0, Config(-1, -1, -1, true));
    EXPECT_EQ(filter.calls, (std::vector<std::string>{"oninit same", "initcore", "params", "reset"}));
    EXPECT_EQ(filter.lastParams, (std::vector<double>{0.5, 1.5}));

    filter.calls.clear();
    filter.Init(96000.0, Config());
    EXPECT_EQ(filter.calls.front(), "oninit changed");
}

// The probe declares no outputs, so these collections exist but are empty, and they can be read
// before Init.
TEST(BaseCoreDSPFilter, FixedAnswersAndEmptyOutputs)
{
    CProbeFilter filter;
    EXPECT_EQ(filter.ReservedOperation1(), nullptr);
    EXPECT_EQ(filter.ReservedOperation2(), 0);
    EXPECT_EQ(filter.ReservedOperation3(), -1);
    EXPECT_EQ(filter.GetDSPState(), nullptr);
    EXPECT_EQ(filter.GetOutputParamValues().GetCount(), 0);
    EXPECT_EQ(filter.GetSecondaryOutputParamValues().GetCount(), 0);
    EXPECT_EQ(filter.GetOutputStringValues().GetCount(), 0);
    EXPECT_EQ(filter.GetOutputCurves().GetCount(), 0);
    EXPECT_EQ(filter.GetOutputSurfaces().GetCount(), 0);
    EXPECT_EQ(filter.GetOutputCustomPropertyValues().GetCount(), 0);
    EXPECT_EQ(filter.GetOutputCurveDirtyFlags().GetCount(), 0);
    EXPECT_EQ(filter.GetOutputCustomPropertyDirtyFlags().GetCount(), 0);
    filter.SetBypass(true);
    EXPECT_TRUE(filter.Bypassed());

    std::unique_ptr<IFilter> clone(filter.Clone());
    // The addresses are compared, not the contents: a clone refers to the same product description
    // as its source.
    EXPECT_EQ(&clone->GetProductInfo(), &filter.GetProductInfo());
    EXPECT_EQ(clone->GetInputParamInfos().GetCount(), 1);
    EXPECT_STREQ(clone->GetInputParamInfos().GetAt(0)->GetName(), "P");
}

namespace
{
// Scales every channel by `gain`, ramped additively; counts its control-rate updates.
struct ScaleCore
{
    // Fills just the differences, never values[0], so the starting gain is whatever the core
    // already holds and a ramped test must set it first. At most two orders fit the array, and the
    // return value reports how many were loaded.
    int LoadRamps(const RampOrders& ramps)
    {
        const int orders = std::min(ramps.GetCount(), 2);
        for (int k = 1; k <= orders; ++k)
            values[k] = ramps.GetAt(k - 1)->GetValue(0);
        return orders;
    }
    void ProcessFrame(double* frame) const
    {
        for (int j = 0; j < channels; ++j)
            frame[j] *= values[0];
    }
    // Runs from the highest order down, so each value adds the difference that has just been
    // updated. With values {0, 1, 0} and two orders the gain goes 0, 1, 2 and so on; with zero
    // orders nothing moves.
    void AdvanceRamps(int orders)
    {
        for (int k = orders - 1; k >= 0; --k)
            values[k] += values[k + 1];
    }
    void UpdateControlRate() { ++updates; }

    // The current gain, then its first and second differences per frame.
    double values[3] = {1.0, 0.0, 0.0};
    int channels = 2;
    int updates = 0;
};
} // namespace

TEST(FrameProcessor, GathersStridedChannelsAndFlushesSubnormalResults)
{
    CProbeFilter filter;
    filter.Init(48000.0, Config());
    // Input: two interleaved channels in one buffer; output: two contiguous streams.
    std::vector<float> interleaved = {1.0f, -2.0f, 1e-30f, 3.0f, 0.5f, 1e-30f};
    // Both views share one buffer with a step of 2 and start at samples 0 and 1, so left reads 1,
    // 1e-30, 0.5 and right reads -2, 3, 1e-30. The buffer must outlive them.
    CAudioStream left(interleaved.data(), 3, 0, 2, false), right(interleaved.data(), 3, 1, 2, false);
    struct Pair : Velmo::Containers::IVector<IAudioStream>
    {
        IAudioStream* streams[2];
        int GetCount() const override { return 2; }
        const IAudioStream* GetAt(int i) const override { return streams[i]; }
        IAudioStream* GetAt(int i) override { return streams[i]; }
    } inputs;
    inputs.streams[0] = &left;
    inputs.streams[1] = &right;
    Buffers out(2, 3, 9.0f);

    TFrameProcessor<double> processor(2, 2, 0);
    ScaleCore core;
    // Small enough to push 1e-30 down to 1e-40, below the smallest normal float of about 1.2e-38,
    // while an input of 1 still gives the normal value 1e-10.
    core.values[0] = 1e-10;
    ASSERT_TRUE(processor.Process(filter, MakeContext(nullptr, nullptr, 3), core) == false);
    CFilterProcessContext context = MakeContext(nullptr, &out, 3);
    context.inputs = &inputs;
    ASSERT_TRUE(processor.Process(filter, context, core));

    EXPECT_FLOAT_EQ(out.At(0, 0), 1e-10f);
    EXPECT_FLOAT_EQ(out.At(1, 0), -2e-10f);
    // 1e-40 and 1e-30 are subnormal floats: written as +0.0.
    EXPECT_EQ(std::signbit(out.At(0, 1)), false);
    EXPECT_EQ(out.At(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(out.At(1, 1), 3e-10f);
    EXPECT_FLOAT_EQ(out.At(0, 2), 0.5e-10f);
    EXPECT_EQ(out.At(1, 2), 0.0f);
    EXPECT_EQ(core.updates, 0) << "no ramps, no control-rate updates";
}

// The ramp climbs from 0 to 8 over 8 frames, one per frame, and each frame is processed before the
// ramp advances, so an input of 1 yields exactly its frame number. The shift of 2 means control
// values are refreshed each 4 frames.
TEST(FrameProcessor, FollowsRampsAndUpdatesControlValuesEveryTwoToTheShiftFrames)
{
    CProbeFilter filter;
    filter.Init(48000.0, Config());
    CFilterPropertiesVariations variations;
    variations.Init(filter, 2);
    variations.GetStart().GetParamValues().SetValue(0, 0.0);
    variations.GetEnd().GetParamValues().SetValue(0, 8.0);
    variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
    variations.ComputeRamps(8);
    Buffers in(2, 8, 1.0f), out(2, 8);
    CFilterProcessContext context = MakeContext(&in, &out, 8);
    context.variations = &variations;

    TFrameProcessor<double> processor(2, 2, 2);
    ScaleCore core;
    // LoadRamps doesn't set the gain, so it has to match the ramp's start value by hand.
    core.values[0] = 0.0;
    filter.calls.clear();
    ASSERT_TRUE(processor.Process(filter, context, core));
    for (int k = 0; k < 8; ++k)
        EXPECT_DOUBLE_EQ(out.At(0, k), double(k)) << k;
    EXPECT_EQ(core.updates, 2) << "frames 0 and 4";
    // The end set reaches the effect after the last frame (the start set has no flag).
    EXPECT_EQ(filter.calls, (std::vector<std::string>{"params"}));
    EXPECT_EQ(filter.lastParams[0], 8.0);
}

// In place with more outputs than inputs: the shared vector must hold every output; the
// output beyond the inputs starts each frame from silence.
TEST(FrameProcessor, InPlaceBlockWithMoreOutputsThanInputs)
{
    CProbeFilter filter;
    filter.Init(48000.0, Config());
    TFrameProcessor<double> processor(1, 2, 0);
    ScaleCore core;
    core.values[0] = 2.0;

    // The processor needs two output streams and this buffer has one, so the block is refused
    // before a sample is written.
    Buffers one(1, 3, 1.0f);
    EXPECT_FALSE(processor.Process(filter, MakeContext(&one, &one, 3), core));
    EXPECT_EQ(one.At(0, 0), 1.0f) << "refused blocks write nothing";

    // The second channel starts at 9 to expose stale data: if the output beyond the input were
    // read from the buffer, doubling it would give 18 instead of 0.
    Buffers both(2, 3, 9.0f);
    both.Fill(0, {1.0f, -2.0f, 3.0f});
    ASSERT_TRUE(processor.Process(filter, MakeContext(&both, &both, 3), core));
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(both.At(0, k), 2.0f * (k == 1 ? -2.0f : float(k + 1))) << k;
        EXPECT_EQ(both.At(1, k), 0.0f) << k;
    }
}

// The mono and stereo loops over contiguous streams give bit for bit what the general loop
// gives over the same samples seen through strided streams, steady and ramped, subnormal
// results flushed alike, in place or not; and the core's state after the block is the same.
TEST(FrameProcessor, ContiguousLoopsAgreeWithTheStridedLoop)
{
    CProbeFilter filter;
    filter.Init(48000.0, Config());
    // Not a multiple of the 4-frame control interval, so the last interval is a short one of 3
    // frames.
    constexpr int N = 67;
    for (int channels : {1, 2})
        for (bool ramped : {false, true})
            for (bool inPlace : {false, true})
            {
                SCOPED_TRACE(testing::Message() << channels << " channels, ramped " << ramped << ", in place "
                                                << inPlace);
                CFilterPropertiesVariations variations;
                variations.Init(filter, 2);
                variations.GetStart().GetParamValues().SetValue(0, 0.0);
                variations.GetEnd().GetParamValues().SetValue(0, 3.0);
                variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
                variations.ComputeRamps(N);

                // Contiguous: one stream per channel.
                Buffers in(channels, N), out(channels, N);
                // Strided: the same samples interleaved with a spare lane, read and written with
                // stride channels + 1.
                const int stride = channels + 1;
                std::vector<float> interleavedIn(size_t(N * stride)), interleavedOut(size_t(N * stride));
                for (int c = 0; c < channels; ++c)
                    for (int k = 0; k < N; ++k)
                    {
                        // Each fifth sample is tiny and becomes subnormal under the steady gain of
                        // 1e-10; the others cover both signs.
                        const float value = k % 5 == 0 ? 1e-30f * float(c + 1) : 0.25f * float(k - 30 + c);
                        in[c][k] = value;
                        interleavedIn[size_t(k * stride + c)] = value;
                    }
                struct Views : Velmo::Containers::IVector<IAudioStream>
                {
                    // Pointers handed out by GetAt point into this vector, so the streams are all
                    // added before processing starts.
                    std::vector<CAudioStream> streams;
                    int GetCount() const override { return int(streams.size()); }
                    const IAudioStream* GetAt(int i) const override { return &streams[size_t(i)]; }
                    IAudioStream* GetAt(int i) override { return &streams[size_t(i)]; }
                } stridedIn, stridedOut;
                for (int c = 0; c < channels; ++c)
                {
                    stridedIn.streams.emplace_back(interleavedIn.data(), N, c, stride, false);
                    stridedOut.streams.emplace_back(inPlace ? interleavedIn.data() : interleavedOut.data(), N, c,
                                                    stride, false);
                }

                ScaleCore fast, general;
                fast.channels = general.channels = channels;
                fast.values[0] = general.values[0] = ramped ? 0.0 : 1e-10;
                TFrameProcessor<double> processor(channels, channels, 2);
                // Each run has its own copy of the samples. In place, the first run overwrites its
                // input, and a shared buffer would feed the second run already scaled samples.
                CFilterProcessContext contiguous = MakeContext(&in, inPlace ? &in : &out, N);
                CFilterProcessContext strided = MakeContext(nullptr, nullptr, N);
                strided.inputs = &stridedIn;
                strided.outputs = &stridedOut;
                if (ramped)
                    contiguous.variations = strided.variations = &variations;
                ASSERT_TRUE(processor.Process(filter, contiguous, fast));
                ASSERT_TRUE(processor.Process(filter, strided, general));

                Buffers& fastOut = inPlace ? in : out;
                const std::vector<float>& generalOut = inPlace ? interleavedIn : interleavedOut;
                for (int c = 0; c < channels; ++c)
                    for (int k = 0; k < N; ++k)
                    {
                        const float a = fastOut.At(c, k), b = generalOut[size_t(k * stride + c)];
                        // Comparing bytes also tells +0.0 from -0.0, which an ordinary float
                        // comparison treats as equal.
                        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "channel " << c << " sample " << k;
                    }
                EXPECT_EQ(fast.values[0], general.values[0]);
                EXPECT_EQ(fast.updates, general.updates);
            }
}

// Each refusal has one cause: one input where two are needed, inputs of 8 samples for a block of
// 16, or one output where two are needed. The buffer keeps its 7 until a block meets the
// requirements.
TEST(FrameProcessor, SkipsBlocksWithTooFewOrTooShortStreams)
{
    CProbeFilter filter;
    filter.Init(48000.0, Config());
    TFrameProcessor<float> processor(2, 2, 0);
    struct FloatCore
    {
        int LoadRamps(const RampOrders&) { return 0; }
        // Writes a constant whatever the input, so a 5 in the last sample proves that the core ran
        // to the end of the block.
        void ProcessFrame(float* frame) { frame[0] = 5.0f; }
        void AdvanceRamps(int) {}
        void UpdateControlRate() {}
    } core;
    Buffers mono(1, 16, 1.0f), stereo(2, 16, 1.0f), shortStereo(2, 8, 1.0f), out(2, 16, 7.0f);
    EXPECT_FALSE(processor.Process(filter, MakeContext(&mono, &out, 16), core));
    EXPECT_FALSE(processor.Process(filter, MakeContext(&shortStereo, &out, 16), core));
    EXPECT_FALSE(processor.Process(filter, MakeContext(&stereo, &mono, 16), core));
    EXPECT_EQ(out.At(0, 0), 7.0f);
    EXPECT_TRUE(processor.Process(filter, MakeContext(&stereo, &out, 16), core));
    EXPECT_EQ(out.At(0, 15), 5.0f);
}

} // namespace BaseCoreDSPFilterTestLocal
