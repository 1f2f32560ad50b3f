/*
 * Checks the free functions that copy, add, silence, invert, crossfade, measure and compare audio
 * streams, and those that detect shared or interleaved memory. Small buffers with known values go
 * in, and samples, silent marks and write accesses are checked afterwards. A probe stream counts
 * accesses to tell a stream that was merely marked silent from one whose samples were overwritten,
 * while views with an offset and stride cover interleaved and single-value layouts. The recurring
 * rule is that a silent mark covers a whole stream: an operation on part of it has to write real
 * samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/EmptyStreams.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace AudioStreamFunctionsTestLocal
{

using namespace Velmo::Audio::DSP;

namespace
{

using Samples = std::vector<float>;

// A contiguous stream that records how it is accessed, so that "marks only" can be told from
// "writes zeros". Marking it silent zero-fills at once.
class ProbeStream : public IAudioStream
{
public:
    // The mark is taken as given and the samples are not cleared, so a caller asking for a silent
    // probe passes zeros itself.
    explicit ProbeStream(Samples values, bool silent = false) : samples(std::move(values)), silent(silent) {}

    // Asking for the pointer already counts as a write and lifts the silent mark, even if nothing
    // is stored through it. An empty stream gives null.
    float* GetSamplesForWrite() override
    {
        ++writeAccesses;
        silent = false;
        return samples.empty() ? nullptr : samples.data();
    }
    const float* GetSamples() override { return samples.empty() ? nullptr : samples.data(); }
    int GetLength() const override { return int(samples.size()); }
    int GetStride() const override { return 1; }
    bool IsSilent() const override { return silent; }
    void SetSilent(bool value) override
    {
        ++silenceCalls;
        // Zeros are filled in only on the change from audible to silent. They do not count as a
        // write access, so a test can see zeroed samples with writeAccesses still 0.
        if (value != silent && value)
            std::fill(samples.begin(), samples.end(), 0.0f);
        silent = value;
    }

    Samples samples;
    bool silent;
    int writeAccesses = 0;
    int silenceCalls = 0;
};

// A vector of streams the test owns.
class Streams : public Velmo::Containers::IVector<IAudioStream>
{
public:
    Streams() = default;
    Streams(std::initializer_list<Samples> channels)
    {
        for (const Samples& channel : channels)
            Add(channel);
    }
    // The returned reference stays valid while more streams are added, because the vector moves
    // the pointers and not the probes.
    ProbeStream& Add(Samples values, bool silent = false)
    {
        owned.push_back(std::make_unique<ProbeStream>(std::move(values), silent));
        streams.push_back(owned.back().get());
        return *owned.back();
    }
    // The view is not owned and must outlive this object. It gets no entry in owned, so operator[]
    // cannot reach it.
    void AddView(IAudioStream* stream) { streams.push_back(stream); }
    // Counts owned probes only. The index agrees with GetAt as long as views are added after all
    // the probes.
    ProbeStream& operator[](int index) { return *owned[index]; }

    int GetCount() const override { return int(streams.size()); }
    const IAudioStream* GetAt(int index) const override { return streams[index]; }
    IAudioStream* GetAt(int index) override { return streams[index]; }

    std::vector<std::unique_ptr<ProbeStream>> owned;
    // The list the functions under test see: owned probes and views in the order they were added.
    std::vector<IAudioStream*> streams;
};

// Negative zero compares equal to 0.0f, so the sign bit has to be checked separately.
bool IsPositiveZero(float value) { return value == 0.0f && !std::signbit(value); }

// Lies below the smallest normal float, about 1.18e-38, yet is not zero. It shows whether a
// function keeps such values or flushes them.
const float subnormal = 1e-40f;

} // namespace

// ---- copying -------------------------------------------------------------------------

TEST(StreamCopy, SilentSourceCoveringTheDestinationOnlyMarksIt)
{
    ProbeStream source(Samples(8, 0.0f), true);
    ProbeStream destination(Samples(8, 0.5f));
    CopyStream(source, destination, 8);
    EXPECT_TRUE(destination.IsSilent());
    // Zero write accesses prove that the copy was done by the mark alone.
    EXPECT_EQ(destination.writeAccesses, 0);

    // One sample short of the length: the zeros are copied and the destination is audible.
    ProbeStream partial(Samples(8, 0.5f));
    CopyStream(source, partial, 7);
    EXPECT_FALSE(partial.IsSilent());
    EXPECT_EQ(partial.samples, (Samples{0, 0, 0, 0, 0, 0, 0, 0.5f}));
}

TEST(StreamCopy, StrideAndOffsetViewsAndConstantDestinations)
{
    Samples interleaved = {1, -1, 2, -2, 3, -3, 4, -4};
    // Offset 1 and stride 2 over four samples select floats 1, 3, 5 and 7, the negative values.
    CAudioStream right(interleaved.data(), 4, 1, 2, false);

    ProbeStream contiguous(Samples(4, 9.0f));
    CopyStream(right, contiguous, 4);
    EXPECT_EQ(contiguous.samples, (Samples{-1, -2, -3, -4}));

    // Into the left channel of the same buffer.
    CAudioStream left(interleaved.data(), 4, 0, 2, false);
    // Both views lie in the same buffer but share no sample, so this must not be taken for copying
    // a stream onto itself.
    CopyStream(right, left, 4);
    EXPECT_EQ(interleaved, (Samples{-1, -1, -2, -2, -3, -3, -4, -4}));

    // A stride-0 destination takes exactly one sample, the source's first.
    Samples constant = {9, 9};
    // Stride 0 makes all 100 samples of the length refer to one float. The second 9 would reveal a
    // write beyond it.
    CAudioStream single(constant.data(), 100, 0, 0, false);
    CopyStream(contiguous, single, 4);
    EXPECT_EQ(constant, (Samples{-1, 9}));
}

TEST(StreamCopy, SourceWithoutSamplesWritesZerosAndCopiesAreBitExact)
{
    // The stream has a length but no memory. It reads as zeros, so the destination must not keep
    // its old samples.
    CAudioStream memoryless(nullptr, 4, 0, 1, false);
    ProbeStream destination({1, 2, 3, 4});
    CopyStream(memoryless, destination, 4);
    EXPECT_EQ(destination.samples, Samples(4, 0.0f));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    ProbeStream odd({subnormal, -0.0f, nan, 1.0f});
    ProbeStream target(Samples(4, 5.0f));
    CopyStream(odd, target, 4);
    // A copy leaves the bits alone, unlike AddStream, which flushes such values. The sign and NaN
    // checks follow because neither shows up in an equality test.
    EXPECT_EQ(target.samples[0], subnormal);
    EXPECT_TRUE(std::signbit(target.samples[1]));
    EXPECT_TRUE(std::isnan(target.samples[2]));
}

TEST(StreamCopy, SameStreamOrSameSamplesIsNothing)
{
    ProbeStream stream({1, 2});
    CopyStream(stream, stream, 2);
    EXPECT_EQ(stream.writeAccesses, 0);

    Samples buffer = {1, 2, 3};
    CAudioStream a(buffer.data(), 3, 0, 1, false), b(buffer.data(), 3, 0, 1, false);
    // The two views are separate objects over the same memory. A real copy would lift this mark,
    // since the source is audible, so the mark surviving shows that nothing was done.
    b.silent = true;
    CopyStream(a, b, 3);
    EXPECT_TRUE(b.IsSilent());
}

TEST(StreamCopy, CountBeyondTheStreamsStopsAtTheirEnd)
{
    Samples shortSource = {1, 2, 3};
    Samples longer(6, 7.0f);
    CAudioStream source(shortSource.data(), 3, 0, 1, false);
    CAudioStream destination(longer.data(), 4, 0, 1, false);
    // The smallest of count 6, source length 3 and destination length 4 wins. The fourth
    // destination sample keeps its 7: the rest is neither zeroed nor filled.
    CopyStream(source, destination, 6);
    EXPECT_EQ(longer, (Samples{1, 2, 3, 7, 7, 7}));
}

TEST(StreamCopy, VectorsWithSurplusDestinations)
{
    struct Case
    {
        int sources;
        bool silenceRest;
        Samples expectedFirsts; // first sample of each of the 5 destinations
        std::vector<bool> silent;
    };
    // Three sources for five destinations either repeat the last one, giving 3 and 3, or leave the
    // surplus marked silent. With no source there is nothing to repeat, so the destinations stay
    // at 9 unless the rest is silenced.
    const Case cases[] = {
        {3, false, {1, 2, 3, 3, 3}, {false, false, false, false, false}},
        {3, true, {1, 2, 3, 0, 0}, {false, false, false, true, true}},
        {0, false, {9, 9, 9, 9, 9}, {false, false, false, false, false}},
        {0, true, {0, 0, 0, 0, 0}, {true, true, true, true, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sources << " sources, silence rest " << c.silenceRest);
        Streams sources;
        for (int i = 0; i < c.sources; ++i)
            sources.Add(Samples(4, float(i + 1)));
        Streams destinations;
        for (int i = 0; i < 5; ++i)
            destinations.Add(Samples(4, 9.0f));
        if (c.silenceRest)
            CopyStreamsSilenceRest(sources, destinations, 4);
        else
            CopyStreams(sources, destinations, 4);
        for (int i = 0; i < 5; ++i)
        {
            // Each source is constant, so the expected first sample stands for all four.
            EXPECT_EQ(destinations[i].samples, Samples(4, c.expectedFirsts[i])) << "destination " << i;
            EXPECT_EQ(destinations[i].IsSilent(), c.silent[i]) << "destination " << i;
        }
    }
}

// ---- adding --------------------------------------------------------------------------

TEST(StreamAdd, AddsStreamByStreamAndRepeatsTheLastSource)
{
    Streams sources = {{1, 2}, {10, 20}};
    Streams destinations = {{1, 1}, {1, 1}, {1, 1}};
    // The third destination has no source of its own and takes the second: 1 + 10 = 11 and 1 + 20
    // = 21.
    AddStreams(sources, destinations, 2);
    EXPECT_EQ(destinations[0].samples, (Samples{2, 3}));
    EXPECT_EQ(destinations[1].samples, (Samples{11, 21}));
    EXPECT_EQ(destinations[2].samples, (Samples{11, 21}));
}

TEST(StreamAdd, NothingToAdd)
{
    Streams sources = {{1, 2}};
    Streams none;
    Streams destinations = {{5, 5}};
    AddStreams(sources, destinations, 0);
    // Without sources there is no last one to repeat, so the destination is not even opened for
    // writing.
    AddStreams(none, destinations, 2);
    EXPECT_EQ(destinations[0].samples, (Samples{5, 5}));
    EXPECT_EQ(destinations[0].writeAccesses, 0);

    ProbeStream silentSource({0, 0}, true);
    ProbeStream silentDestination({0, 0}, true);
    // Adding silence to silence must keep the mark, or later steps would treat the stream as
    // audible.
    AddStream(silentSource, silentDestination, 2);
    EXPECT_TRUE(silentDestination.IsSilent());
}

TEST(StreamAdd, ConstantDestinationAccumulatesAndSumsAreFlushed)
{
    Samples source = {0.5f, 0.25f, 0.125f};
    CAudioStream in(source.data(), 3, 0, 1, false);
    Samples value = {1.0f};
    CAudioStream accumulator(value.data(), 3, 0, 0, false);
    // A single-value destination collects all source samples: 1 + 0.5 + 0.25 + 0.125 = 1.875. The
    // terms are exact in binary, so plain equality holds.
    AddStream(in, accumulator, 3);
    EXPECT_EQ(value[0], 1.875f);

    ProbeStream tiny({subnormal, -subnormal});
    ProbeStream zeros({0.0f, 0.0f});
    // Sums too small for a normal float become positive zero, whatever their sign.
    AddStream(tiny, zeros, 2);
    EXPECT_TRUE(IsPositiveZero(zeros.samples[0]));
    EXPECT_TRUE(IsPositiveZero(zeros.samples[1]));
}

// ---- silencing, clearing, inverting, sanitizing ------------------------------------

TEST(StreamSilence, WholeLengthMarksAndShorterWritesZeros)
{
    ProbeStream whole({1, 2, 3});
    // The count covers the whole length, so the mark is enough and no samples are opened for
    // writing.
    SilenceStream(whole, 3);
    EXPECT_TRUE(whole.IsSilent());
    EXPECT_EQ(whole.writeAccesses, 0);

    ProbeStream part({1, 2, 3});
    part.silent = false;
    // Two of three samples: marking would silence the third as well, so zeros are written and the
    // stream stays audible.
    SilenceStream(part, 2);
    EXPECT_FALSE(part.IsSilent());
    EXPECT_EQ(part.samples, (Samples{0, 0, 3}));

    Streams both = {{1, 2}, {3, 4, 5}};
    // The choice is made per stream: a count of 2 covers the first one, which is marked, but not
    // the second, which gets zeros.
    SilenceStreams(both, 2);
    EXPECT_TRUE(both[0].IsSilent());
    EXPECT_EQ(both[1].samples, (Samples{0, 0, 5}));
}

// The streams' own SilenceFirst leaves what the generic one (through the virtual accessors)
// leaves: samples, silent mark, pending clear.
TEST(StreamSilence, OwnSilenceFirstMatchesGenericOne)
{
    struct Case
    {
        int length, stride, n;
        bool silent, noData;
    };
    // Covers counts equal to, below and beyond the length, zero and negative counts, strides 2 and
    // 0, a stream without memory and one without samples.
    const Case cases[] = {{4, 1, 4, false, false}, {4, 1, 4, true, false},  {4, 1, 2, false, false},
                          {4, 1, 2, true, false},  {4, 1, 7, false, false}, {4, 1, 0, false, false},
                          {4, 1, -1, false, false}, {3, 2, 3, false, false}, {3, 2, 2, true, false},
                          {3, 0, 2, false, false}, {3, 0, 3, false, false}, {3, 1, 2, false, true},
                          {0, 1, 2, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " stride " << c.stride << " n " << c.n
                                        << " silent " << c.silent << " no data " << c.noData);
        // Seven floats hold the furthest view, offset 1 with stride 2 and length 3, which ends at
        // float 5. The whole buffers are compared later, so a write outside the view shows up too.
        Samples byFunction = {1, 2, 3, 4, 5, 6, 7};
        Samples byStream = byFunction;
        CAudioStream viaFunction(c.noData ? nullptr : byFunction.data(), c.length, 1, c.stride, false);
        CAudioStream viaStream(c.noData ? nullptr : byStream.data(), c.length, 1, c.stride, false);
        viaFunction.silent = viaStream.silent = c.silent;
        // The qualified name bypasses virtual dispatch and runs the base class version on this
        // stream. The next call runs the stream's own.
        viaFunction.IAudioStream::SilenceFirst(c.n);
        viaStream.SilenceFirst(c.n);
        EXPECT_EQ(byStream, byFunction);
        EXPECT_EQ(viaStream.IsSilent(), viaFunction.IsSilent());

        // The dynamic streams below are built from a length alone, so the cases with another
        // stride or without memory do not apply to them.
        if (c.stride != 1 || c.noData)
            continue;
        for (const bool deferred : {false, true})
        {
            CDynamicAudioStream dynamicFunction, dynamicStream;
            for (CDynamicAudioStream* stream : {&dynamicFunction, &dynamicStream})
            {
                stream->SetSize(c.length);
                for (int k = 0; k < c.length; ++k)
                    stream->samples.data[k] = float(k + 1);
                stream->SetDeferredClear(deferred);
                // Set as a field and not through SetSilent, so the samples filled above stay
                // nonzero under the mark and any clearing becomes visible.
                stream->silent = c.silent;
            }
            dynamicFunction.IAudioStream::SilenceFirst(c.n);
            dynamicStream.SilenceFirst(c.n);
            // Marks are compared before the samples are asked for, so that an access which changes
            // them cannot hide a difference.
            EXPECT_EQ(dynamicStream.IsSilent(), dynamicFunction.IsSilent());
            EXPECT_EQ(dynamicStream.clearPending, dynamicFunction.clearPending);
            const float* a = dynamicStream.GetSamples();
            const float* b = dynamicFunction.GetSamples();
            // The pointers are tested because a stream of length 0 may have no memory.
            for (int k = 0; a && b && k < c.length; ++k)
                EXPECT_EQ(a[k], b[k]) << k;
        }
    }
}

TEST(StreamSilence, ClearZeroesThenMarks)
{
    Samples interleaved = {1, 2, 3, 4, 5, 6};
    CAudioStream left(interleaved.data(), 3, 0, 2, false);
    // Unlike SilenceStream over the full length, this writes real zeros before it marks. Only
    // floats 0, 2 and 4 belong to the view, so the other channel keeps 2, 4 and 6.
    ClearStream(left);
    EXPECT_TRUE(left.IsSilent());
    EXPECT_EQ(interleaved, (Samples{0, 2, 0, 4, 0, 6}));

    Samples constant = {5, 6};
    CAudioStream single(constant.data(), 10, 0, 0, false);
    Streams vector;
    vector.AddView(&single);
    // The length claims 10 samples but stride 0 means one float, so the 6 behind it must survive.
    ClearStreams(vector);
    EXPECT_EQ(constant, (Samples{0, 6}));
    EXPECT_TRUE(single.IsSilent());
}

TEST(StreamInvert, FlipsSignBitsExceptOfFullSilentStreams)
{
    Streams streams;
    ProbeStream& silent = streams.Add({0, 0, 0}, true);
    ProbeStream& audible = streams.Add({0.0f, 1.5f, -2.0f});
    Samples constant = {0.25f};
    CAudioStream single(constant.data(), 3, 0, 0, false);
    streams.AddView(&single);

    InvertStreams(streams, 3);
    // A fully covered silent stream is skipped, so its zeros stay positive.
    EXPECT_EQ(silent.writeAccesses, 0);
    EXPECT_FALSE(std::signbit(silent.samples[0]));
    // Zero turns into negative zero because the sign bit is flipped. Computing 0 - x would leave
    // it positive.
    EXPECT_TRUE(std::signbit(audible.samples[0]));
    EXPECT_EQ(audible.samples[1], -1.5f);
    EXPECT_EQ(audible.samples[2], 2.0f);
    // A constant stream is one value: inverted once, whatever the count.
    EXPECT_EQ(constant[0], -0.25f);
    // The even count is the telling one: flipping once per sample would cancel out and leave
    // -0.25, while a single flip gives 0.25. After three samples both ways agree.
    InvertStreams(streams, 2);
    EXPECT_EQ(constant[0], 0.25f);
}

// ---- crossfades and fades ------------------------------------------------------------

TEST(StreamCrossfade, PositionAdvancesPerSampleAndRestartsPerStream)
{
    Streams from = {Samples(8, 0.0f), Samples(8, 0.0f)};
    Streams to = {Samples(8, 1.0f), Samples(8, 2.0f)};
    Streams out = {Samples(8, 9.0f), Samples(8, 9.0f)};
    float position = 0.0f;
    // A sample uses the position before it advances, so the first is all source: 0, 0.25, 0.5,
    // 0.75, then 1 for the rest. The second stream starts from 0 again, and position is moved on
    // once for all streams. The result is false because the fade has arrived.
    EXPECT_FALSE(CrossfadeStreams(from, to, out, 8, position, 0.25f));
    EXPECT_EQ(position, 1.0f);
    EXPECT_EQ(out[0].samples, (Samples{0, 0.25f, 0.5f, 0.75f, 1, 1, 1, 1}));
    EXPECT_EQ(out[1].samples, (Samples{0, 0.5f, 1, 1.5f, 2, 2, 2, 2}));
}

TEST(StreamCrossfade, RunningStateAndLimits)
{
    struct Case
    {
        float position, step;
        int n;
        float expected;
        // True while the position left behind lies strictly between 0 and 1.
        bool running;
    };
    // Ends are clamped: 0.9 + 3 x 0.5 stops at 1, and 0.2 - 4 x 0.1 stops at 0, both finished. 0 +
    // 3 x 0.1 = 0.3 is still running. A count of 0 leaves the position alone and just reports its
    // state.
    const Case cases[] = {
        {0.5f, 0.1f, 0, 0.5f, true},  {0.0f, 0.1f, 0, 0.0f, false}, {1.0f, 0.5f, 0, 1.0f, false},
        {0.9f, 0.5f, 3, 1.0f, false}, {0.2f, -0.1f, 4, 0.0f, false}, {0.0f, 0.1f, 3, 0.3f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.position << " + " << c.n << " x " << c.step);
        Streams from = {Samples(4, 0.0f)};
        Streams to = {Samples(4, 1.0f)};
        Streams out = {Samples(4, 0.0f)};
        float position = c.position;
        EXPECT_EQ(CrossfadeStreams(from, to, out, c.n, position, c.step), c.running);
        // Repeated steps of 0.1 are not exact in binary, so the comparison allows for rounding.
        EXPECT_FLOAT_EQ(position, c.expected);
    }

    Streams none;
    float position = 0.3f;
    // With no streams the position does not move, although 16 steps of 0.5 would have finished the
    // fade.
    EXPECT_TRUE(CrossfadeStreams(none, none, none, 16, position, 0.5f));
    EXPECT_EQ(position, 0.3f);
}

TEST(StreamCrossfade, MissingInputsAreSilenceAndTheChannelLimitHolds)
{
    Streams from = {Samples(2, 4.0f), Samples(2, 4.0f)};
    Streams to = {Samples(2, 8.0f), Samples(2, 8.0f), Samples(2, 8.0f), Samples(2, 8.0f)};
    Streams out = {Samples(2, 9.0f), Samples(2, 9.0f), Samples(2, 9.0f), Samples(2, 9.0f)};
    float position = 0.5f;
    CrossfadeStreams(from, to, out, 2, position, 0.25f);
    // 4 + (8 - 4) x 0.5 = 6, then 7 at position 0.75.
    EXPECT_EQ(out[0].samples, (Samples{6, 7}));
    // Missing inputs are not replaced by the last one, as CopyStreams does. That would give 6 and
    // 7 here as well.
    EXPECT_EQ(out[2].samples, (Samples{4, 6})); // from silence towards to-stream 2
    EXPECT_EQ(out[3].samples, (Samples{4, 6}));

    Streams limited = {Samples(2, 9.0f), Samples(2, 9.0f)};
    position = 0.5f;
    // The last argument limits the call to one channel, so the second output is not even opened
    // for writing. With a step of 0 the blend stays at one half.
    CrossfadeStreams(from, to, limited, 2, position, 0.0f, 1);
    EXPECT_EQ(limited[0].samples, (Samples{6, 6}));
    EXPECT_EQ(limited[1].samples, (Samples{9, 9}));
    EXPECT_EQ(limited[1].writeAccesses, 0);
}

TEST(StreamCrossfade, InPlaceAndFlushed)
{
    Streams from = {{2, 2, 2}};
    Streams to = {{4, 4, 4}};
    float position = 0.0f;
    // The output is also the first input, so each sample has to be read before it is overwritten:
    // 2, 2 + 2 x 0.5 = 3, then 4.
    CrossfadeStreams(from, to, from, 3, position, 0.5f);
    EXPECT_EQ(from[0].samples, (Samples{2, 3, 4}));

    Streams zero = {{0, 0}};
    Streams tiny = {{subnormal, -subnormal}};
    Streams out = {{5, 5}};
    // At position 1 the output is the second input alone, so the tiny values arrive unblended and
    // have to be flushed.
    position = 1.0f;
    CrossfadeStreams(zero, tiny, out, 2, position, 0.0f);
    EXPECT_TRUE(IsPositiveZero(out[0].samples[0]));
    EXPECT_TRUE(IsPositiveZero(out[0].samples[1]));
}

// ---- measuring and comparing ---------------------------------------------------------

TEST(StreamMeasure, BelowThreshold)
{
    struct Case
    {
        Samples samples;
        int stride;
        bool silent;
        float threshold;
        bool below;
    };
    // A peak equal to the threshold counts as below for stride 1 but not for stride 0. The
    // magnitude decides, so -0.3 exceeds 0.1. A silent mark outweighs the samples, here 0.9, and
    // an empty stream is below.
    const Case cases[] = {
        {{0.5f, -0.5f}, 1, false, 0.5f, true},
        {{0.5f}, 0, false, 0.5f, false},
        {{0.4f}, 0, false, 0.5f, true},
        {{0.5f, 0.2f, 0.05f, 0.0f}, 1, false, 0.1f, false},
        {{0, 0, 0, 0}, 1, false, 0.1f, true},
        {{0.9f, 0.9f}, 1, true, 0.1f, true},
        {{0.0f, -0.3f, 0.0f}, 1, false, 0.1f, false},
        {{}, 1, false, 0.1f, true},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << index++);
        Samples buffer = c.samples;
        // A single-value stream gets a length unrelated to its one float, so the check must not
        // walk the buffer by length.
        const int length = c.stride == 0 ? 7 : int(buffer.size());
        CAudioStream stream(buffer.empty() ? nullptr : buffer.data(), length, 0, c.stride, false);
        stream.silent = c.silent;
        EXPECT_EQ(IsStreamBelowThreshold(stream, c.threshold), c.below);
    }
}

TEST(StreamCompare, LengthsCountAndValues)
{
    struct Case
    {
        Samples a, b;
        // A count of -1 compares everything, and then the lengths must match.
        int64_t n;
        bool equal;
    };
    // A count of 10 stops at the end of the shorter stream, so four samples against five are equal
    // if the first four are. Values are compared and not bits: 0 equals -0, while NaN differs from
    // itself.
    const Case cases[] = {
        {{1, 2, 3, 4}, {1, 2, 3, 4, 5}, -1, false},
        {{1, 2, 3, 4}, {1, 2, 3, 4, 5}, 10, true},
        {{1, 2, 3, 4}, {1, 2, 3, 4, 5}, 4, true},
        {{1, 2, 3, 4}, {1, 2, 3, 9, 5}, 10, false},
        {{0.0f, 1}, {-0.0f, 1}, -1, true},
        {{1, 2}, {1, 3}, 1, true},
        {{std::nanf("")}, {std::nanf("")}, -1, false},
        {{}, {}, -1, true},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << index++);
        ProbeStream a(c.a), b(c.b);
        EXPECT_EQ(IsStreamEqual(a, b, c.n), c.equal);
    }

    Streams x = {{1, 2}, {3}};
    Streams y = {{1, 2}, {3}};
    Streams z = {{1, 2}};
    EXPECT_TRUE(AreStreamsEqual(x, y, -1));
    // A different number of streams is enough to make the lists unequal, although the first
    // streams match.
    EXPECT_FALSE(AreStreamsEqual(x, z, -1));
    // The change is in the second stream, so stopping after the first pair would miss it.
    y[1].samples[0] = 4;
    EXPECT_FALSE(AreStreamsEqual(x, y, -1));
    Streams none;
    EXPECT_TRUE(AreStreamsEqual(none, Streams(), -1));
}

// ---- layout ---------------------------------------------------------------------------

TEST(StreamLayout, OverlapAndInterleavedBuffers)
{
    Samples stereo(200, 0.0f);
    CAudioStream left(stereo.data(), 100, 0, 2, false);
    CAudioStream right(stereo.data(), 100, 1, 2, false);
    Samples separate1(100), separate2(100);
    CAudioStream one(separate1.data(), 100, 0, 1, false);
    CAudioStream two(separate2.data(), 100, 0, 1, false);
    CAudioStream empty(separate1.data(), 0, 0, 1, false);

    // Interleaved channels count as overlapping because their ranges interlock, although they
    // share no sample.
    EXPECT_TRUE(StreamsOverlap(left, right));
    EXPECT_FALSE(StreamsOverlap(one, two));
    EXPECT_TRUE(StreamsOverlap(one, one));
    // The empty stream starts at the same address as the other but covers nothing, so there is no
    // overlap.
    EXPECT_FALSE(StreamsOverlap(one, empty));

    Streams pair;
    // The right channel goes first, so the buffer's start has to come from the lowest address and
    // not from the first stream.
    pair.AddView(&right);
    pair.AddView(&left);
    int64_t span = -1;
    EXPECT_EQ(GetInterleavedBuffer(pair, &span), stereo.data());
    EXPECT_EQ(span, 200);
    // A channel's index is its distance from the start of the buffer, not its place in the list.
    // Indexes outside the list give -1.
    EXPECT_EQ(GetInterleavedChannelIndex(pair, 0), 1);
    EXPECT_EQ(GetInterleavedChannelIndex(pair, 1), 0);
    EXPECT_EQ(GetInterleavedChannelIndex(pair, 2), -1);
    EXPECT_EQ(GetInterleavedChannelIndex(pair, -1), -1);

    // Channels of one buffer with different strides: the span ends at the last sample any
    // of them reaches, not at the largest offset plus the largest stride's reach.
    CAudioStream wide(stereo.data(), 4, 1, 2, false);   // floats 1, 3, 5, 7
    CAudioStream narrow(stereo.data(), 4, 2, 1, false); // floats 2 .. 5
    Streams mixed;
    mixed.AddView(&narrow);
    mixed.AddView(&wide);
    // The start is float 1 and the last one reached is float 7, which makes 7. The largest offset
    // 2 plus a reach of 3 x 2 would end at float 8, one too far.
    EXPECT_EQ(GetInterleavedBuffer(mixed, &span), stereo.data() + 1);
    EXPECT_EQ(span, 7);

    Streams apart;
    apart.AddView(&one);
    apart.AddView(&two);
    // Preset so that the 0 below proves the span is written even when no buffer is found.
    span = -1;
    EXPECT_EQ(GetInterleavedBuffer(apart, &span), nullptr);
    EXPECT_EQ(span, 0);
    EXPECT_EQ(GetInterleavedChannelIndex(apart, 0), -1);

    // Two buffers closer together than the largest stride, with floats of neither between
    // them (as between two heap blocks): not one buffer, whose span would read between them.
    std::vector<float> memory(16, 0.0f);
    CAudioStream first(memory.data(), 4, 0, 1, false);  // floats 0 .. 3
    CAudioStream second(memory.data(), 1, 6, 8, false); // float 6, stride 8
    Streams near;
    near.AddView(&first);
    near.AddView(&second);
    span = -1;
    // The streams cover floats 0 to 3 and float 6, which leaves 4 and 5 to neither.
    EXPECT_EQ(GetInterleavedBuffer(near, &span), nullptr);
    EXPECT_EQ(span, 0);
    EXPECT_EQ(GetInterleavedChannelIndex(near, 1), -1);
    CAudioStream between(memory.data(), 2, 3, 1, false); // floats 3, 4 still leave 5 out
    near.AddView(&between);
    EXPECT_EQ(GetInterleavedBuffer(near, &span), nullptr);
    // Floats 0 to 6 are now all covered, so the buffer starts at the first stream and spans 7. The
    // gap is judged over all streams together, not between neighbours in the list.
    CAudioStream bridge(memory.data(), 2, 4, 1, false); // floats 4, 5 close the gap
    near.AddView(&bridge);
    EXPECT_EQ(GetInterleavedBuffer(near, &span), memory.data());
    EXPECT_EQ(span, 7);

    Streams none;
    EXPECT_EQ(GetInterleavedBuffer(none, &span), nullptr);

    CEmptyStreams silence(2, 64);
    // Silence streams do not form an interleaved buffer, and the span argument may be left out.
    EXPECT_EQ(GetInterleavedBuffer(silence), nullptr);
}

TEST(StreamLayout, DynamicStreamsWorkWithTheHelpers)
{
    CDynamicAudioStream source, destination;
    source.SetSize(4, false);
    destination.SetSize(4, false);
    source.SetSilent(true);
    CopyStream(source, destination, 4);
    EXPECT_TRUE(destination.IsSilent());

    // Asking for write access has to lift the silent mark. If it stayed, the next copy would again
    // only mark the destination and the 0.5 would be lost.
    float* samples = source.GetSamplesForWrite();
    samples[3] = 0.5f;
    CopyStream(source, destination, 4);
    EXPECT_FALSE(destination.IsSilent());
    EXPECT_EQ(destination.GetSamples()[3], 0.5f);
    // The count is left to its default, and the comparison also covers the samples not checked one
    // by one.
    EXPECT_TRUE(IsStreamEqual(source, destination));
}

} // namespace AudioStreamFunctionsTestLocal
