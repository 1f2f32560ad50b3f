/*
 * Checks the silent placeholder streams: CEmptyStreams returns the same CEmptyStream for every
 * index, and that stream reports a full length while holding a single zero. Since the indices
 * share it, a write through one must not be heard through another, so write access leads to a
 * separate scratch value. The tests write through some indices and read back through the rest.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/EmptyStreams.h"

using namespace Velmo::Audio::DSP;

TEST(EmptyStreams, AreOneSilentConstantStreamForEveryIndex)
{
    CEmptyStreams streams(8, 512);
    ASSERT_EQ(streams.GetCount(), 8);
    IAudioStream* first = streams.GetAt(0);
    EXPECT_EQ(&streams.GetStream(), first);
    for (int i = 0; i < 8; ++i)
    {
        IAudioStream* stream = streams.GetAt(i);
        EXPECT_EQ(stream, first);
        EXPECT_EQ(stream->GetLength(), 512);
        // With stride 0 each step of a reader lands on the same float, so one value serves 512
        // samples.
        EXPECT_EQ(stream->GetStride(), 0);
        EXPECT_TRUE(stream->IsSilent());
        EXPECT_EQ(stream->GetSamples()[0], 0.0f);
    }
}

TEST(EmptyStreams, WritesNeverChangeWhatTheSharedStreamReports)
{
    CEmptyStreams streams(8, 64);
    // This pointer leads to the scratch value, not to the one GetSamples returns, so 0.75 must not
    // show up in the checks below.
    float* written = streams.GetAt(3)->GetSamplesForWrite();
    *written = 0.75f;

    // Helpers that write into a stride-0 destination land in the scratch value too.
    std::vector<float> loud(64, 0.5f);
    CAudioStream source(loud.data(), 64, 0, 1, false);
    AddStream(source, *streams.GetAt(5), 64);
    CopyStream(source, *streams.GetAt(6), 64);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_TRUE(streams.GetAt(i)->IsSilent());
        EXPECT_EQ(streams.GetAt(i)->GetSamples()[0], 0.0f);
    }
    for (int i = 0; i < streams.GetCount(); ++i)
        EXPECT_TRUE(IsStreamBelowThreshold(*streams.GetAt(i), 0.0f)) << i;

    // Downstream readers of the silence still get zeros.
    std::vector<float> out(64, 1.0f);
    CAudioStream destination(out.data(), 64, 0, 1, false);
    // Copies 63 samples, so out[63] keeps its 1.0 and is left out of the check.
    CopyStream(*streams.GetAt(0), destination, 63);
    for (int k = 0; k < 63; ++k)
        ASSERT_EQ(out[k], 0.0f);
}

TEST(EmptyStreams, ScratchForWritingStartsFromZeroOnEveryAccess)
{
    CEmptyStream stream(4);
    *stream.GetSamplesForWrite() = 3.0f;
    // The 3.0 from the access before must be gone, or one writer would find another's leftovers.
    EXPECT_EQ(*stream.GetSamplesForWrite(), 0.0f);
}

TEST(EmptyStreams, CountLengthAndCopies)
{
    CEmptyStreams streams(1, 1);
    streams.SetCount(3);
    streams.SetLength(256);
    EXPECT_EQ(streams.GetCount(), 3);
    EXPECT_EQ(streams.GetAt(2)->GetLength(), 256);

    const CEmptyStreams copy(streams);
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.GetAt(0)->GetLength(), 256);
    // The copy brings a stream of its own instead of pointing into the original.
    EXPECT_NE(copy.GetAt(0), streams.GetAt(0));
}

TEST(EmptyStreams, SilenceCanOnlyBeRestated)
{
    CEmptyStream stream(10);
    stream.SetSilent(false);
    EXPECT_TRUE(stream.IsSilent());
    // Silence is derived from the value itself: 0.5 ends it, and SetSilent(true) restores it by
    // writing 0. SetSilent(false) has no effect.
    stream.value = 0.5f;
    EXPECT_FALSE(stream.IsSilent());
    stream.SetSilent(true);
    EXPECT_TRUE(stream.IsSilent());
    EXPECT_EQ(stream.value, 0.0f);
}
