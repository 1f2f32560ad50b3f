/*
 * Feeds short blocks of known samples through CAudioDelayLines and compares the output sample by
 * sample. A test sizes the rings with Init, sets delays for one channel or for all, then calls
 * Process, Push or Drain with a context that holds input and output streams. The rings keep their
 * contents between calls, so the expected values of a later block depend on the blocks before it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/AudioDelayLines.h"

namespace AudioDelayLinesTestLocal
{

using namespace FilterTest;

namespace
{
std::vector<float> Samples(Buffers& buffers, int channel, int n)
{
    std::vector<float> values;
    for (int k = 0; k < n; ++k)
        values.push_back(buffers.At(channel, k));
    return values;
}

// Starts at 1 by default, so a ramp sample is never mistaken for the zeros a fresh ring gives:
// Ramp(3) is 1, 2, 3.
std::vector<float> Ramp(int n, float first = 1.0f)
{
    std::vector<float> values;
    for (int k = 0; k < n; ++k)
        values.push_back(first + float(k));
    return values;
}
} // namespace

TEST(AudioDelayLines, DelaysEachChannelByItsOwnAmount)
{
    CAudioDelayLines lines;
    lines.Init(512, 3);
    lines.SetDelay(0, 3);
    lines.SetDelay(1, 0);
    lines.SetDelay(2, 1);
    Buffers in(3, 5), out(3, 5);
    for (int c = 0; c < 3; ++c)
        in.Fill(c, {1, 2, 3, 4, 5});
    lines.Process(MakeContext(&in, &out, 5));
    EXPECT_EQ(Samples(out, 0, 5), (std::vector<float>{0, 0, 0, 1, 2}));
    EXPECT_EQ(Samples(out, 1, 5), (std::vector<float>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Samples(out, 2, 5), (std::vector<float>{0, 1, 2, 3, 4}));

    // The delay carries across blocks.
    for (int c = 0; c < 3; ++c)
        in.Fill(c, {6, 7, 8, 9, 10});
    // Channel 0 still holds 3, 4 and 5 from the first block, so they come out ahead of 6 and 7.
    lines.Process(MakeContext(&in, &out, 5));
    EXPECT_EQ(Samples(out, 0, 5), (std::vector<float>{3, 4, 5, 6, 7}));
}

TEST(AudioDelayLines, RingSizesFollowTheCapacityRule)
{
    // The size is the smallest power of two, at least 2, that holds both the minimum capacity and
    // the delay: 2401 gives 4096, and a delay of 600 turns 512 into 1024. A smaller delay never
    // shrinks the ring.
    struct Case
    {
        int minimumCapacity;
        int delay; // -1: only Init
        int expectedSize;
    };
    const Case cases[] = {
        {512, -1, 512}, {0, -1, 2},     {1, -1, 2},       {3, -1, 4},    {-5, -1, 2},   {2401, -1, 4096},
        {512, 600, 1024}, {512, 512, 512}, {512, 100, 512}, {0, 1, 2},     {0, 0, 2},     {0, 3, 4},
        {16, -7, 16},     {0, 1025, 2048},
    };
    for (const Case& c : cases)
    {
        CAudioDelayLines lines(2);
        // The constructor already set two channels, and both are still there after an Init with a
        // channel count of -1.
        lines.Init(c.minimumCapacity, -1);
        if (c.delay != -1)
            lines.SetDelay(c.delay);
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_EQ(lines.GetRingSize(channel), c.expectedSize)
                << "minimum " << c.minimumCapacity << ", delay " << c.delay;
            // Holds for the case with delay -7 too: a negative delay must not be read back as
            // negative.
            EXPECT_GE(lines.GetDelay(channel), 0);
        }
    }
}

TEST(AudioDelayLines, ADelayEqualToTheRingSizeIsTheLongest)
{
    constexpr int n = 512;
    CAudioDelayLines lines;
    lines.Init(512, 1);
    lines.SetDelay(512);
    ASSERT_EQ(lines.GetRingSize(0), 512);
    Buffers in(1, n), out(1, n);
    in.Fill(0, Ramp(n));
    // With 512 slots and a delay of 512, the sample due for output lies in the slot the new one
    // takes, so it has to be read before it is overwritten.
    lines.Process(MakeContext(&in, &out, n));
    EXPECT_EQ(Samples(out, 0, n), std::vector<float>(n, 0.0f));
    // The second ramp starts at 1000, above the 512 that ends the first, so a sample of the wrong
    // block would show.
    in.Fill(0, Ramp(n, 1000.0f));
    lines.Process(MakeContext(&in, &out, n));
    EXPECT_EQ(Samples(out, 0, n), Ramp(n));
}

TEST(AudioDelayLines, GrowingTheRingsClearsThem)
{
    CAudioDelayLines lines;
    lines.Init(512, 1);
    lines.SetDelay(0, 4);
    Buffers in(1, 8, 1.0f), out(1, 8);
    lines.Process(MakeContext(&in, &out, 8));

    lines.SetDelay(600);
    EXPECT_EQ(lines.GetRingSize(0), 1024);
    // The 80 blocks of 8 frames make 640 frames, more than the delay of 600, so any old sample
    // still in the ring would have come out by the end.
    Buffers silentInput(1, 8, 0.0f);
    // Nothing of the earlier ones reaches the output: the ring restarted from zeros.
    for (int block = 0; block < 80; ++block)
    {
        lines.Process(MakeContext(&silentInput, &out, 8));
        ASSERT_EQ(Samples(out, 0, 8), std::vector<float>(8, 0.0f)) << block;
    }
}

TEST(AudioDelayLines, SilenceWithoutDelayStaysAMark)
{
    CAudioDelayLines lines;
    lines.Init(512, 2);
    lines.SetDelay(1, 2);
    // The output starts at 3, so zeros read from channel 1 later must have been written by
    // Process.
    Buffers in(2, 16, 0.0f), out(2, 16, 3.0f);
    in.streams[0].SetSilent(true);
    in.streams[1].SetSilent(true);
    out.streams[0].SetDeferredClear(true);
    lines.Process(MakeContext(&in, &out, 16));
    EXPECT_TRUE(out.IsSilent(0));
    // A delayed channel writes its samples.
    EXPECT_FALSE(out.IsSilent(1));
    EXPECT_EQ(Samples(out, 1, 16), std::vector<float>(16, 0.0f));
}

TEST(AudioDelayLines, OutputsBeyondTheInputsAreMarkedSilent)
{
    CAudioDelayLines lines;
    lines.Init(512, 4);
    // There are four lines but two inputs. Channels 2 and 3 have nothing to read, and their old
    // value 5 must not remain.
    Buffers in(2, 8, 1.0f), out(4, 8, 5.0f);
    lines.Process(MakeContext(&in, &out, 8));
    EXPECT_FALSE(out.IsSilent(0));
    EXPECT_FALSE(out.IsSilent(1));
    EXPECT_TRUE(out.IsSilent(2));
    EXPECT_TRUE(out.IsSilent(3));
    EXPECT_EQ(Samples(out, 3, 8), std::vector<float>(8, 0.0f));

    // Outputs beyond the lines are not touched.
    CAudioDelayLines two;
    two.Init(512, 2);
    Buffers wide(3, 8, 5.0f);
    two.Process(MakeContext(&in, &wide, 8));
    EXPECT_FALSE(wide.IsSilent(2));
    EXPECT_EQ(wide.At(2, 0), 5.0f);
}

TEST(AudioDelayLines, DrainGivesTheTailThenStops)
{
    constexpr int n = 256;
    CAudioDelayLines lines;
    lines.Init(512, 2);
    lines.SetDelay(600);
    // Has to follow the call for all channels, which would set channel 0 back to 600. The longest
    // delay then decides how long the tail is.
    lines.SetDelay(0, 10);
    Buffers in(2, n, 1.0f), out(2, n);
    lines.Process(MakeContext(&in, &out, n));

    std::vector<bool> results;
    float sum = 0.0f;
    for (int call = 0; call < 5; ++call)
    {
        results.push_back(lines.Drain(MakeContext(nullptr, &out, n)));
        for (int k = 0; k < n; ++k)
            sum += out.At(1, k);
    }
    // The tail is 600 frames: 344 are left after the first call and 88 after the second, so the
    // third still returns true. Channel 1 gives 168 ones in the second call and 88 in the third.
    EXPECT_EQ(results, (std::vector<bool>{true, true, true, false, false}));
    // Every one of the 256 samples put in comes out during the drain.
    EXPECT_EQ(sum, float(n));

    // Process without inputs drains too, and new input restarts the count.
    lines.Process(MakeContext(&in, &out, n));
    EXPECT_TRUE(lines.Drain(MakeContext(nullptr, &out, n)));
    // Without outputs the result is false, although 344 frames of the tail are still pending.
    EXPECT_FALSE(lines.Drain(MakeContext(nullptr, nullptr, n)));
}

TEST(AudioDelayLines, WorksInPlaceAndWithInterleavedStreams)
{
    CAudioDelayLines lines;
    lines.Init(16, 2);
    lines.SetDelay(2);
    std::vector<float> frames = {1, 10, 2, 20, 3, 30, 4, 40};
    // Both streams view the vector's memory, left at elements 0, 2, 4, 6 and right at 1, 3, 5, 7,
    // so the vector must outlive them.
    CAudioStream left(frames.data(), 4, 0, 2, false);
    CAudioStream right(frames.data(), 4, 1, 2, false);
    class Pair : public Velmo::Containers::IVector<IAudioStream>
    {
    public:
        Pair(IAudioStream& a, IAudioStream& b) : a(a), b(b) {}
        int GetCount() const override { return 2; }
        const IAudioStream* GetAt(int index) const override { return index == 0 ? &a : &b; }
        IAudioStream* GetAt(int index) override { return index == 0 ? &a : &b; }
        IAudioStream& a;
        IAudioStream& b;
    } streams(left, right);
    // Input and output are the same memory, so each sample must be read before its place is
    // written.
    lines.Process(MakeContext(&streams, &streams, 4));
    EXPECT_EQ(frames, (std::vector<float>{0, 0, 0, 0, 1, 10, 2, 20}));
}

TEST(AudioDelayLines, PushFillsTheRingsWithoutOutput)
{
    CAudioDelayLines lines;
    lines.Init(16, 1);
    lines.SetDelay(3);
    Buffers in(1, 3), out(1, 3, 9.0f);
    in.Fill(0, {1, 2, 3});
    lines.Push(MakeContext(&in, nullptr, 3));
    EXPECT_EQ(out.At(0, 0), 9.0f);
    in.Fill(0, {4, 5, 6});
    lines.Process(MakeContext(&in, &out, 3));
    EXPECT_EQ(Samples(out, 0, 3), (std::vector<float>{1, 2, 3}));

    // Drops 4, 5 and 6, which would come out next. The delay of 3 survives, or the new input would
    // appear in this block.
    lines.Clear();
    lines.Process(MakeContext(&in, &out, 3));
    EXPECT_EQ(Samples(out, 0, 3), (std::vector<float>{0, 0, 0}));
}

TEST(AudioDelayLines, LinesThatWereNeverSizedOutputSilence)
{
    CAudioDelayLines lines(1);
    // Init is never called. With a sized ring, a delay of 5 would let ones through from frame 5
    // on.
    lines.SetDelay(0, 5);
    Buffers in(1, 8, 1.0f), out(1, 8, 4.0f);
    lines.Process(MakeContext(&in, &out, 8));
    EXPECT_EQ(Samples(out, 0, 8), std::vector<float>(8, 0.0f));
    // Nothing is compared here; the call only has to return.
    lines.Push(MakeContext(&in, nullptr, 8));
}

} // namespace AudioDelayLinesTestLocal
