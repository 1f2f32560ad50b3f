/*
 * Checks a view of one audio channel inside a float buffer, described by offset, length and
 * stride, and the collection handing such views out. Each test wraps a small buffer with known
 * contents, either borrowed from a vector or owned by the stream, then compares the raw floats
 * with what the stream reports. The silent mark is the shared state to watch: setting it zeroes
 * the channel, reading leaves it, and asking for write access drops it. Copying follows ownership,
 * so an owning stream duplicates its buffer while a borrowing one shares the pointer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Core/Array.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace AudioStreamTestLocal
{

using Velmo::Audio::DSP::CAudioStream;
using Velmo::Audio::DSP::CAudioStreams;
using Velmo::Audio::DSP::IAudioStream;

namespace
{

// Values start at 1, so no element is zero beforehand and a zero found later must have been
// written by the stream. Ramp(4) gives 1, 2, 3, 4.
std::vector<float> Ramp(int count)
{
    std::vector<float> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = float(i + 1);
    return values;
}

// Same values as Ramp, but in a raw new[] array that callers pass to a stream with the owning
// argument set to true. No test deletes it.
float* NewRamp(int count)
{
    float* buffer = new float[count];
    for (int i = 0; i < count; ++i)
        buffer[i] = float(i + 1);
    return buffer;
}

} // namespace

TEST(AudioStream, MarkingSilentZeroesOnceAndUnmarkingKeepsTheZeros)
{
    std::vector<float> buffer = Ramp(4);
    CAudioStream stream(buffer.data(), 4, 0, 1, false);

    stream.SetSilent(true);
    EXPECT_EQ(buffer, std::vector<float>(4, 0.0f));

    // Marking again is not a second zero-fill.
    buffer[2] = 7.0f;
    stream.SetSilent(true);
    // The 7 survives because the stream was already marked; a second fill would have overwritten
    // it.
    EXPECT_EQ(buffer[2], 7.0f);

    // Puts the zero back by hand, so the final comparison can cover the whole buffer.
    buffer[2] = 0.0f;
    stream.SetSilent(false);
    EXPECT_FALSE(stream.IsSilent());
    EXPECT_EQ(buffer, std::vector<float>(4, 0.0f));
}

TEST(AudioStream, ReadingKeepsTheMarkAndWriteAccessClearsIt)
{
    std::vector<float> buffer = Ramp(3);
    CAudioStream stream(buffer.data(), 3, 0, 1, false);
    stream.SetSilent(true);

    const float* samples = stream.GetSamples();
    EXPECT_EQ(samples[0] + samples[1] + samples[2], 0.0f);
    EXPECT_TRUE(stream.IsSilent());

    // Write access returns the start of the same buffer, not a copy, and must clear the mark
    // because the caller may now store non-zero samples.
    EXPECT_EQ(stream.GetSamplesForWrite(), buffer.data());
    EXPECT_FALSE(stream.IsSilent());
}

TEST(AudioStream, ZeroFillTouchesOnlyTheChannelsElements)
{
    struct Case
    {
        int length, offset, stride;
        std::vector<float> expected;
    };
    // Zeroed indices are offset + k * stride for k below length. Offset 1 with stride 2 hits 1, 3,
    // 5 and 7; stride 0 sends all 100 samples to index 3 alone.
    const Case cases[] = {
        {4, 1, 2, {1, 0, 3, 0, 5, 0, 7, 0}},
        {100, 3, 0, {1, 2, 3, 0, 5, 6, 7, 8}},
        {3, 2, 1, {1, 2, 0, 0, 0, 6, 7, 8}},
        {2, 0, 4, {0, 2, 3, 4, 0, 6, 7, 8}},
    };
    for (const Case& c : cases)
    {
        std::vector<float> buffer = Ramp(8);
        CAudioStream stream(buffer.data(), c.length, c.offset, c.stride, false);
        stream.SetSilent(true);
        EXPECT_EQ(buffer, c.expected) << "length " << c.length << " offset " << c.offset << " stride " << c.stride;
    }
}

TEST(AudioStream, ViewStartsAtOffsetAndStepsByStride)
{
    std::vector<float> buffer = Ramp(8);
    CAudioStream right(buffer.data(), 4, 1, 2, false);
    const float* samples = right.GetSamples();
    // GetSamples already includes the offset, so only the stride is applied here: steps 0, 2, 4
    // and 6 from index 1 read 2, 4, 6 and 8.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(samples[k * right.GetStride()], float(2 + 2 * k));
    EXPECT_EQ(right.GetLength(), 4);
}

TEST(AudioStream, OwningCopyAllocatesExactlyWhatTheChannelReaches)
{
    // Each source owns a buffer of exactly the channel's extent, so a copy that read
    // stride * length + offset floats would run past it (caught by the sanitizer builds).
    struct Case
    {
        int length, offset, stride;
        int64_t extent;
    };
    // The extent is offset + (length - 1) * stride + 1, so 4 samples at offset 1 and stride 2 need
    // 1 + 6 + 1 = 8 floats. Stride 0 needs offset + 1, and so does an empty channel.
    const Case cases[] = {
        {5, 0, 1, 5}, {4, 1, 2, 8}, {100, 2, 0, 3}, {1, 0, 3, 1}, {0, 2, 1, 3}, {3, 0, 2, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " offset " << c.offset << " stride " << c.stride);
        auto* owned = NewRamp(int(c.extent));
        CAudioStream source(owned, c.length, c.offset, c.stride, true);
        source.SetSilent(false);
        ASSERT_EQ(source.GetBufferExtent(), c.extent);

        CAudioStream copy(source);
        ASSERT_TRUE(copy.owned);
        ASSERT_NE(copy.data, source.data);
        EXPECT_EQ(copy.offset, c.offset);
        EXPECT_EQ(copy.length, c.length);
        EXPECT_EQ(copy.stride, c.stride);
        // An empty channel has nothing to copy, yet its copy still gets a buffer of the full
        // extent, which must then hold zeros.
        const int64_t copied = c.length > 0 ? c.extent : 0;
        for (int64_t i = 0; i < copied; ++i)
            EXPECT_EQ(copy.data[i], owned[i]);
        for (int64_t i = copied; i < c.extent; ++i)
            EXPECT_EQ(copy.data[i], 0.0f);

        // Independent: zeroing the copy leaves the source alone.
        copy.SetSilent(true);
        if (c.length > 0)
        {
            EXPECT_EQ(source.GetSamples()[0], owned[c.offset]);
        }
        // Also covers the empty case: the ramp holds offset + 1 at this index, which is never
        // zero.
        EXPECT_NE(owned[c.offset], 0.0f);
    }
}

TEST(AudioStream, BorrowingCopySharesTheBufferAndKeepsTheMark)
{
    std::vector<float> buffer = Ramp(4);
    CAudioStream source(buffer.data(), 4, 0, 1, false);
    // Sets the field directly instead of calling SetSilent, so the samples keep their ramp values
    // and only the mark is carried over.
    source.silent = true;
    CAudioStream copy(source);
    EXPECT_EQ(copy.data, buffer.data());
    EXPECT_FALSE(copy.owned);
    EXPECT_TRUE(copy.IsSilent());
}

TEST(AudioStream, AssigningAnOwningStreamCopiesIntoABufferOfItsOwn)
{
    CAudioStream stream(NewRamp(6), 3, 0, 2, true);
    CAudioStream other(NewRamp(2), 2, 0, 1, true);
    // Both sides own a buffer. Sharing the pointer would leave two owners for one allocation,
    // hence the check that the pointers differ.
    stream = other;
    EXPECT_NE(stream.data, other.data);
    EXPECT_TRUE(stream.owned);
    EXPECT_EQ(stream.length, 2);
    EXPECT_EQ(stream.stride, 1);
    EXPECT_EQ(stream.GetSamples()[1], 2.0f);
}

TEST(AudioStream, ArrayKeepsStreamsWhenGrowingAndDefaultsTheNewOnes)
{
    std::vector<float> buffer = Ramp(8);
    Velmo::Core::Array<CAudioStream> streams;
    streams.SetSize(2);
    streams[0] = CAudioStream(buffer.data(), 4, 0, 2, false);
    streams[1] = CAudioStream(buffer.data(), 4, 1, 2, false);
    streams[1].silent = true;

    const CAudioStream* before = streams.data;
    streams.SetSize(2);
    // Asking for the current size must not move the storage.
    EXPECT_EQ(streams.data, before);

    streams.SetSize(5);
    ASSERT_EQ(streams.GetCapacity(), 5);
    EXPECT_EQ(streams[1].data, buffer.data());
    EXPECT_EQ(streams[1].offset, 1);
    EXPECT_EQ(streams[1].stride, 2);
    EXPECT_TRUE(streams[1].silent);
    for (int i = 2; i < 5; ++i)
    {
        EXPECT_EQ(streams[i].data, nullptr);
        EXPECT_EQ(streams[i].GetLength(), 0);
        EXPECT_EQ(streams[i].offset, 0);
        // A default stream has stride 1, not 0, although it has no buffer and no length.
        EXPECT_EQ(streams[i].GetStride(), 1);
        EXPECT_FALSE(streams[i].owned);
        EXPECT_FALSE(streams[i].IsSilent());
    }
}

TEST(AudioStreams, HandsOutTheArraysStreamsAndIgnoresCountWithoutArray)
{
    // A count of 5 without an array must read as 0, or callers would index through null.
    CAudioStreams none(5, nullptr, true);
    EXPECT_EQ(none.GetCount(), 0);

    // Ownership goes to the collection through its last argument, so the test does not delete the
    // array.
    auto* array = new CAudioStream[2];
    array[1] = CAudioStream(nullptr, 7, 0, 1, false);
    CAudioStreams owned(2, array, true);
    ASSERT_EQ(owned.GetCount(), 2);
    EXPECT_EQ(owned.GetAt(1)->GetLength(), 7);
    // The cast selects the const overload of GetAt; the address check then shows that it returns
    // the array's own element and not a copy.
    const IAudioStream* first = static_cast<const CAudioStreams&>(owned).GetAt(0);
    EXPECT_EQ(first, static_cast<IAudioStream*>(&array[0]));
}

} // namespace AudioStreamTestLocal
