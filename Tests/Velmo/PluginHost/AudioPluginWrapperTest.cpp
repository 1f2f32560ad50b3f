/*
 * Checks how CAudioPluginWrapper converts between the host's rate and the higher rate of the
 * plug-in inside it. A typical test sets fields of the fake, initialises the wrapper, calls
 * Process with a Block whose context points at the host buffers, and reads what the fake recorded.
 * Expected times are built from GetUpDelay and GetDownDelay, read after Initialize, so no
 * converter length is written into the tests. The last two tests compare samples instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "FakeAudioPlugin.h"
#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Audio/PluginHost/AudioPluginWrapper.h"

namespace
{

using Velmo::Audio::DSP::CAudioStream;
using Velmo::Audio::DSP::CDynamicAudioStream;
using Velmo::Audio::DSP::IAudioStream;
using Velmo::Audio::Plugin::ProcessContext;
using Velmo::Audio::Plugin::ProcessingSetup;
using Velmo::Audio::PluginHost::CAudioPluginWrapper;
using Velmo::Tests::CFakeAudioPlugin;

using Streams = Velmo::Audio::DSP::TDynamicCollection<CDynamicAudioStream, IAudioStream>;
using Processor = CAudioPluginWrapper::CAudioProcessorWrapper;

// A wrapper over a new fake plug-in, with direct access to both.
struct Wrapped
{
    Wrapped(double ratio, int quality = 1) : fake(new CFakeAudioPlugin()), wrapper(fake, ratio, quality) {}
    Processor& processor() { return dynamic_cast<Processor&>(*wrapper.GetAudioProcessor()); }
    void Initialize(int maxBlock, double rate = 48000.0)
    {
        ProcessingSetup setup;
        setup.maxBlockSize = maxBlock;
        processor().Initialize(rate, setup);
    }
    // Declared before wrapper because members are initialised in this order and the wrapper's
    // constructor takes this pointer.
    CFakeAudioPlugin* fake;
    CAudioPluginWrapper wrapper;
};

// Stereo host buffers of n samples.
struct Block
{
    explicit Block(int n) : inputs(2), outputs(2)
    {
        for (auto* streams : {&inputs, &outputs})
            for (auto& stream : streams->items)
                stream.SetSize(n);
        context.inputs = &inputs;
        context.outputs = &outputs;
        context.samplesCount = n;
    }
    Streams inputs;
    Streams outputs;
    // Points into inputs and outputs of this same object, so a copied Block would still use the
    // buffers of its source.
    ProcessContext context;
};

TEST(AudioPluginWrapper, TailIsReportedInHostSamples)
{
    struct Case
    {
        int innerTail;
        double ratio;
        int expected;
    };
    // 102 / 4 = 25.5 must give 26 and 101 / 2 = 50.5 must give 51, so halves go up. A tail of -1
    // comes back as -1 and is not divided by the ratio.
    const Case cases[] = {{-1, 4.0, -1}, {100, 4.0, 25}, {102, 4.0, 26}, {0, 2.0, 0}, {101, 2.0, 51}};
    for (const Case& row : cases)
    {
        Wrapped wrapped(row.ratio);
        wrapped.fake->processor.tail = row.innerTail;
        EXPECT_EQ(wrapped.processor().GetTailSize(), row.expected) << row.innerTail << " at " << row.ratio;
    }
}

TEST(AudioPluginWrapper, LatencyAddsBothConverterDelays)
{
    Wrapped wrapped(4.0);
    wrapped.fake->processor.latency = 64;
    // Before Initialize the converters add nothing: 64 inner samples at ratio 4 are 16 host
    // samples.
    EXPECT_EQ(wrapped.processor().GetLatency(), 16);
    wrapped.Initialize(64);
    const double up = wrapped.processor().GetUpDelay();
    const double down = wrapped.processor().GetDownDelay();
    EXPECT_GT(up, 0.0);
    EXPECT_GT(down, 0.0);
    // The sum is rounded once, at the end. With delays of 0.3 each, 16.6 gives 17, while rounding
    // each part first would give 16.
    EXPECT_EQ(wrapped.processor().GetLatency(), static_cast<int>(std::floor(16.0 + up + down + 0.5)));
    // The inner processor runs at the oversampled rate and block size.
    EXPECT_EQ(wrapped.fake->processor.lastSampleRate, 192000.0);
    EXPECT_EQ(wrapped.fake->processor.lastSetup.maxBlockSize, 256);
}

TEST(AudioPluginWrapper, ProcessingBeforeInitializePassesTheBlockThrough)
{
    Wrapped wrapped(2.0);
    wrapped.fake->processor.gain = 0.5;
    Block block(32);
    block.inputs.items[0].GetSamplesForWrite()[5] = 1.0f;
    wrapped.processor().Process(block.context);
    // Still 32 and not 64, as no conversion takes place yet. The inner gain does apply, and the
    // sample stays at index 5 because no converter delays it.
    EXPECT_EQ(wrapped.fake->processor.lastSamplesCount, 32);
    EXPECT_EQ(block.outputs.items[0].GetSamples()[5], 0.5f);
}

TEST(AudioPluginWrapper, WithoutMaximumBlockSizeBlocksOf512Run)
{
    Wrapped wrapped(2.0);
    wrapped.Initialize(-1);
    // -1 must reach the inner processor as it is; scaled by the ratio it would be -2.
    EXPECT_EQ(wrapped.fake->processor.lastSetup.maxBlockSize, -1);
    Block block(512);
    for (int i = 0; i < 3; ++i)
        wrapped.processor().Process(block.context);
    // 512 * 2 = 1024. Only the last of the three runs is seen here, so the earlier ones may be
    // shorter.
    EXPECT_EQ(wrapped.fake->processor.lastSamplesCount, 1024);
}

TEST(AudioPluginWrapper, MIDITimesCrossTheTwoRates)
{
    Wrapped wrapped(2.0);
    wrapped.Initialize(64);
    const double up = wrapped.processor().GetUpDelay();
    const double down = wrapped.processor().GetDownDelay();

    Velmo::Audio::MIDI::CBufferMIDITarget hostIn(16);
    Velmo::Audio::MIDI::CBufferMIDITarget hostOut(16);
    Velmo::Audio::MIDI::CMIDIEvent event;
    event.SetSize(3);
    event.SetTime(10.0);
    hostIn.ReceiveEvent(event);
    event.SetTime(63.0);
    hostIn.ReceiveEvent(event);

    Block block(64);
    block.context.midiInput = &hostIn.GetEvents();
    block.context.midiOutput = &hostOut;
    // Run until the converters are full, so that whole blocks come through.
    wrapped.fake->processor.emitMIDI[0] = 20.0;
    // The fake clears this count after a run, so the second Process emits nothing and hostOut ends
    // with one event.
    wrapped.fake->processor.emitMIDICount = 1;
    wrapped.processor().Process(block.context);
    // Kept now because the next Process overwrites it. It is the oversampled length by which the
    // waiting event's time moves back.
    const int o = wrapped.fake->processor.lastSamplesCount;
    ASSERT_GT(o, (10.0 + up) * 2.0);
    ASSERT_LE(o, 128);
    ASSERT_EQ(wrapped.fake->processor.receivedMIDICount, 1);
    EXPECT_DOUBLE_EQ(wrapped.fake->processor.receivedMIDI[0], (10.0 + up) * 2.0);
    // The event at 63 falls after the block's oversampled end: it waits, in the time of the
    // next block.
    hostIn.Clear();
    wrapped.processor().Process(block.context);
    // The host sent nothing with this block, so the one event is the one held back. With up = 8
    // and o = 112, say, it lands at (63 + 8) * 2 - 112 = 30.
    ASSERT_EQ(wrapped.fake->processor.receivedMIDICount, 1);
    EXPECT_DOUBLE_EQ(wrapped.fake->processor.receivedMIDI[0], (63.0 + up) * 2.0 - o);

    // Output events come back at host time plus the down-conversion delay.
    ASSERT_EQ(hostOut.GetEvents().GetCount(), 1);
    EXPECT_DOUBLE_EQ(hostOut.GetEvents().GetAt(0)->GetTime(), 20.0 / 2.0 + down);
}

TEST(AudioPluginWrapper, TransportIsShiftedByTheUpConversionDelay)
{
    Wrapped wrapped(2.0);
    wrapped.Initialize(64);
    const double up = wrapped.processor().GetUpDelay();
    Velmo::Tests::CFakeTransport transport;
    transport.samples = 48000;
    transport.seconds = 1.0;
    transport.quarters = 2.0;
    transport.tempo = 120.0;
    // With a denominator of 4 the factor 4 / denominator would be 1, and leaving it out would go
    // unnoticed.
    transport.denominator = 8;
    Block block(64);
    block.context.transport = &transport;
    wrapped.processor().Process(block.context);
    // The inner plug-in gets input that is up host samples old, so the position is moved back
    // before it is scaled. With up = 8 it would be (48000 - 8) * 2 = 95984. Seconds are moved back
    // but not scaled.
    EXPECT_EQ(wrapped.fake->processor.transportSamples, static_cast<int64_t>(std::floor((48000 - up) * 2.0 + 0.5)));
    EXPECT_DOUBLE_EQ(wrapped.fake->processor.transportSeconds, 1.0 - up / 48000.0);
    // 120 bpm in 8ths: 2 beats per second, counted in quarters as 4 / 8 of that.
    EXPECT_DOUBLE_EQ(wrapped.fake->processor.transportQuarters, 2.0 - up / 48000.0 * 1.0);
}

TEST(AudioPluginWrapper, InterleavedInputMatchesContiguousInput)
{
    constexpr int n = 64;
    Wrapped contiguous(2.0);
    Wrapped interleaved(2.0);
    contiguous.Initialize(n);
    interleaved.Initialize(n);
    std::vector<float> frames(2 * n);
    Block plain(n);
    Block mixed(n);
    std::vector<CAudioStream> views;
    // Each view reads every second float, starting at its channel's index. Both refer to the
    // storage of frames, which is refilled for each block and must not be reallocated.
    views.emplace_back(frames.data(), n, 0, 2, false);
    views.emplace_back(frames.data(), n, 1, 2, false);
    Velmo::Audio::DSP::TDynamicCollection<CAudioStream, IAudioStream> viewStreams;
    viewStreams.items = views;
    mixed.context.inputs = &viewStreams;
    for (int blockIndex = 0; blockIndex < 8; ++blockIndex)
    {
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
            {
                // The phase runs on across blocks, so state carried between them is tested too.
                // The offset of one radian makes the channels differ, which exposes a swapped
                // channel or a wrong stride.
                const float sample = std::sin(0.05f * float(blockIndex * n + i) + float(c));
                frames[2 * i + c] = sample;
                plain.inputs.items[c].GetSamplesForWrite()[i] = sample;
            }
        contiguous.processor().Process(plain.context);
        interleaved.processor().Process(mixed.context);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(plain.outputs.items[c].GetSamples()[i], mixed.outputs.items[c].GetSamples()[i]);
    }
}

TEST(AudioPluginWrapper, SineAtRatio2KeepsLevelFrequencyAndReportedDelay)
{
    constexpr int n = 64;
    constexpr int blocks = 200;
    constexpr double rate = 48000.0;
    constexpr double frequency = 1000.0;
    constexpr double amplitude = 0.5;
    Wrapped wrapped(2.0);
    wrapped.Initialize(n, rate);
    const int latency = wrapped.processor().GetLatency();
    ASSERT_GT(latency, 0);

    std::vector<float> input(n * blocks);
    std::vector<float> output(n * blocks);
    for (size_t k = 0; k < input.size(); ++k)
        input[k] = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(k) / rate));
    Block block(n);
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n(input.data() + b * n, n, block.inputs.items[c].GetSamplesForWrite());
        wrapped.processor().Process(block.context);
        std::copy_n(block.outputs.items[0].GetSamples(), n, output.data() + b * n);
    }

    // Level over whole periods well after the start.
    const size_t first = 4096;
    // One period is 48000 / 1000 = 48 samples, so 100 periods are 4800. The range ends at 4096 +
    // 4800 = 8896, inside the 200 * 64 = 12800 samples produced.
    const size_t periods = 100;
    const size_t count = periods * size_t(rate / frequency);
    double power = 0.0;
    int crossings = 0;
    for (size_t k = first; k < first + count; ++k)
    {
        power += double(output[k]) * output[k];
        if (output[k - 1] < 0.0f && output[k] >= 0.0f)
            ++crossings;
    }
    EXPECT_NEAR(std::sqrt(power / double(count)), amplitude / std::sqrt(2.0), 0.01 * amplitude);
    EXPECT_NEAR(crossings, int(periods), 1);
    // The output is the input delayed by the reported latency.
    double error = 0.0;
    // The latency must not exceed first, or the unsigned index would wrap around.
    for (size_t k = first; k < first + count; ++k)
        error = std::max(error, std::abs(double(output[k]) - double(input[k - size_t(latency)])));
    // The limit is 0.025. At 48 samples per period a shift of one sample alone gives an error of
    // about 0.065, so a latency wrong by one sample fails.
    EXPECT_LT(error, 0.05 * amplitude);
}

} // namespace
