/*
 * Checks CDynamicAudioStream, a resizable sample buffer with a silent mark, by changing its size
 * and mark and then looking at its public `samples`, `clearPending` and `deferredClear` members.
 * Looking at the members directly matters: GetSamples, GetSamplesForWrite and GetLayout settle an
 * owed zero-fill, so a check made through them would destroy the state it wants to see. The last
 * test compares GetLayout with the single queries over several kinds of IAudioStream.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "Velmo/Audio/DSP/DynamicAudioStream.h"

namespace DynamicAudioStreamTestLocal
{

using Velmo::Audio::DSP::CDynamicAudioStream;

namespace
{

// Writes past the stream's own methods, so neither the silent mark nor clearPending reacts. That
// lets a silent stream hold non-zero values, which reveals whether a later call really wrote
// zeros.
void Fill(CDynamicAudioStream& stream, float value)
{
    std::fill_n(stream.samples.data, stream.samples.size, value);
}

// Reads the raw storage, so an owed zero-fill stays owed. Exact comparison works because the
// values are stored and copied, not computed. A stream of length 0 gives true, so a caller has to
// set a size first for the answer to mean something.
bool AllEqual(const CDynamicAudioStream& stream, float value)
{
    return std::all_of(stream.samples.data, stream.samples.data + stream.samples.size,
                       [value](float sample) { return sample == value; });
}

} // namespace

TEST(DynamicAudioStream, StartsEmptyAndAudible)
{
    // Without a size there is no storage: both accessors give null, while the stride is already 1
    // and the stream does not count as silent.
    CDynamicAudioStream stream;
    EXPECT_FALSE(stream.IsSilent());
    EXPECT_EQ(stream.GetLength(), 0);
    EXPECT_EQ(stream.GetStride(), 1);
    EXPECT_EQ(stream.GetSamplesForWrite(), nullptr);
    EXPECT_EQ(stream.GetSamples(), nullptr);
}

TEST(DynamicAudioStream, SilenceChangesZeroFillInBothDirections)
{
    CDynamicAudioStream stream;
    stream.SetSize(64, false);
    Fill(stream, 0.5f);

    // With deferred clearing off, SetSilent writes the zeros itself, so the raw samples read 0
    // right after the call.
    stream.SetSilent(true);
    EXPECT_TRUE(stream.IsSilent());
    EXPECT_TRUE(AllEqual(stream, 0.0f));

    // The same value again is no change: nothing is written.
    Fill(stream, 0.25f);
    stream.SetSilent(true);
    EXPECT_TRUE(AllEqual(stream, 0.25f));

    // Leaving silence starts from zeros too.
    stream.SetSilent(false);
    EXPECT_FALSE(stream.IsSilent());
    EXPECT_TRUE(AllEqual(stream, 0.0f));
}

TEST(DynamicAudioStream, DeferredClearZeroFillsAtTheNextAccess)
{
    CDynamicAudioStream stream;
    // With this mode on when the mark changes, SetSilent only notes in clearPending that zeros are
    // owed and leaves the samples as they are.
    stream.SetDeferredClear(true);
    stream.SetSize(16, false);
    Fill(stream, 0.5f);

    stream.SetSilent(true);
    EXPECT_TRUE(AllEqual(stream, 0.5f));
    EXPECT_TRUE(stream.clearPending);

    // The read access pays the debt: 16 samples become 0 and clearPending drops, while the silent
    // mark stays.
    const float* samples = stream.GetSamples();
    EXPECT_TRUE(std::all_of(samples, samples + 16, [](float s) { return s == 0.0f; }));
    EXPECT_TRUE(stream.IsSilent());
    EXPECT_FALSE(stream.clearPending);

    Fill(stream, 0.5f);
    // The two changes bring the mark back to silent, yet the zero-fill must still be owed. If they
    // cancelled out, the 0.5 values would pass as silence.
    stream.SetSilent(false);
    stream.SetSilent(true);
    // Asking for write access settles the fill as well, but unlike GetSamples it also ends the
    // silence.
    stream.GetSamplesForWrite();
    EXPECT_TRUE(AllEqual(stream, 0.0f));
    EXPECT_FALSE(stream.IsSilent());
}

TEST(DynamicAudioStream, GrowingLeavesSilenceAndNewSamplesAreZero)
{
    CDynamicAudioStream stream;
    stream.SetSize(4, false);
    Fill(stream, 1.0f);
    stream.SetSilent(true);
    Fill(stream, 1.0f); // stale values behind the silent mark

    // Growing from 4 to 6 has to clear the four stale values along with the two new samples,
    // because once the mark is gone the 1.0 values would count as sound.
    stream.SetSize(6, false);
    EXPECT_FALSE(stream.IsSilent());
    EXPECT_TRUE(AllEqual(stream, 0.0f));
}

TEST(DynamicAudioStream, ResizingKeepsTheFirstSamplesAndZeroesTheRest)
{
    struct Case
    {
        int first, second, third;
        bool allowShrink;
    };
    // Growth by reallocation, regrowth inside the capacity after a shrink, and shrink with
    // reallocation: whatever the storage did, samples past the kept ones read zero.
    const Case cases[] = {{4, 1000, 1000, false}, {50, 10, 50, false}, {50, 10, 50, true}, {8, 8, 9, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << " -> " << c.second << " -> " << c.third);
        CDynamicAudioStream stream;
        stream.SetSize(c.first, false);
        // Numbering starts at 1 so that a kept sample cannot be mistaken for a zeroed one.
        for (int i = 0; i < c.first; ++i)
            stream.samples.data[i] = float(i + 1);
        stream.SetSize(c.second, c.allowShrink);
        stream.SetSize(c.third, c.allowShrink);
        ASSERT_EQ(stream.GetLength(), c.third);
        // The smallest of the three sizes limits what survives. For 50, 10, 50 it is 10: indices 0
        // to 9 still read 1 to 10 and indices 10 to 49 read 0, even where the storage was never
        // reallocated.
        const int kept = std::min({c.first, c.second, c.third});
        for (int i = 0; i < c.third; ++i)
            EXPECT_EQ(stream.samples.data[i], i < kept ? float(i + 1) : 0.0f) << "sample " << i;
    }
}

TEST(DynamicAudioStream, ShrinksStorageOnlyWhenAllowed)
{
    // The capacity goes 100, 100, 10, 11. It stays when the length drops without permission to
    // shrink, comes down with permission even though the length is already 10, and grows to just
    // the length asked for.
    CDynamicAudioStream stream;
    stream.SetSize(100, false);
    stream.SetSize(10, false);
    EXPECT_EQ(stream.samples.capacity, 100);
    stream.SetSize(10, true);
    EXPECT_EQ(stream.samples.capacity, 10);
    stream.SetSize(11, false);
    EXPECT_EQ(stream.samples.capacity, 11);
}

TEST(DynamicAudioStream, AssignmentCopiesSamplesAndFlagsButNotTheClearMode)
{
    CDynamicAudioStream source;
    source.SetDeferredClear(true);
    source.SetSize(3, false);
    Fill(source, 2.0f);
    source.SetSilent(true); // owes a zero-fill

    CDynamicAudioStream target;
    target.SetSize(10, false);
    target = source;
    EXPECT_EQ(target.GetLength(), 3);
    EXPECT_TRUE(target.IsSilent());
    // The debt has to travel with the samples. The copied 2.0 values are stale, and a target that
    // took the mark without clearPending would hand them out as silence.
    EXPECT_TRUE(target.clearPending);
    EXPECT_FALSE(target.deferredClear);
    EXPECT_TRUE(AllEqual(target, 2.0f));
    EXPECT_EQ(target.GetSamples()[2], 0.0f);

    // Copy construction takes over the clear mode, which assignment leaves alone. Both give the
    // new stream storage of its own.
    CDynamicAudioStream copy(source);
    EXPECT_TRUE(copy.deferredClear);
    EXPECT_NE(copy.samples.data, source.samples.data);
}

TEST(DynamicAudioStream, ZeroSamplesSettlesAPendingClearAndKeepsTheMark)
{
    CDynamicAudioStream stream;
    stream.SetDeferredClear(true);
    stream.SetSize(5, false);
    Fill(stream, 3.0f);
    stream.SetSilent(true);
    // ZeroSamples writes the owed zeros at once, so the next access has nothing left to settle. It
    // changes the content only, not the mark.
    stream.ZeroSamples();
    EXPECT_FALSE(stream.clearPending);
    EXPECT_TRUE(stream.IsSilent());
    EXPECT_TRUE(AllEqual(stream, 0.0f));
}

namespace
{
// Answers only the single queries: its layout comes from the interface's own form.
class CPlainStream : public Velmo::Audio::DSP::IAudioStream
{
public:
    float* GetSamplesForWrite() override { return values; }
    const float* GetSamples() override { return values; }
    int GetLength() const override { return 3; }
    int GetStride() const override { return 2; }
    bool IsSilent() const override { return false; }
    void SetSilent(bool) override {}
    // Three samples at stride 2 use indices 0, 2 and 4, which fit in the six floats.
    float values[6] = {};
};
} // namespace

TEST(DynamicAudioStream, LayoutAnswersWhatTheSingleQueriesDo)
{
    using Velmo::Audio::DSP::CAudioStream;
    using Velmo::Audio::DSP::IAudioStream;
    float buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Length 4, offset 1 and stride 2 select buffer[1], [3], [5] and [7], the values 2, 4, 6 and
    // 8, so the last sample is also the last element of the buffer.
    CAudioStream interleaved(buffer, 4, 1, 2, false);
    CAudioStream empty;
    CDynamicAudioStream none;
    CDynamicAudioStream pending;
    pending.SetDeferredClear(true);
    pending.SetSize(8, false);
    Fill(pending, 0.5f);
    pending.SetSilent(true);
    // Like GetSamples, the layout completes a deferred zero-fill and keeps the mark.
    pending.GetLayout();
    EXPECT_FALSE(pending.clearPending);
    EXPECT_TRUE(AllEqual(pending, 0.0f));
    EXPECT_TRUE(pending.IsSilent());
    CPlainStream plain;
    for (IAudioStream* stream : std::initializer_list<IAudioStream*>{&interleaved, &empty, &none, &pending, &plain})
    {
        const IAudioStream::SLayout layout = stream->GetLayout();
        EXPECT_EQ(layout.samples, stream->GetSamples());
        EXPECT_EQ(layout.length, stream->GetLength());
        EXPECT_EQ(layout.stride, stream->GetStride());
    }
    EXPECT_EQ(interleaved.GetLayout().samples, buffer + 1);
}

} // namespace DynamicAudioStreamTestLocal
