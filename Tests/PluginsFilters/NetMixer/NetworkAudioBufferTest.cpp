#include "PluginsFilters/NetMixer/NetworkAudioBuffer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>
#include <thread>

#include <gtest/gtest.h>

#include "AudioBlock.h"
#include "Support/TimeKeeping.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"

namespace Velmo::Audio::IO::TCPIO
{
namespace
{

using Testing::CAudioBlock;

// A buffer of `channels` channels and 8192 samples at 48 kHz, and a running sample counter for
// the ramps that are written into it.
struct SBufferFixture
{
    explicit SBufferFixture(int channels = 2)
    {
        buffer.Setup(channels, 8192);
        buffer.Reset(48000.0);
    }
    void Write(int n, int channels = 2)
    {
        CAudioBlock block(channels, n);
        block.Ramp(written);
        written += n;
        buffer.Write(&block.streams, n, nullptr);
    }
    // Reads n samples; `first` receives the first sample of channel 0.
    bool Read(int n, float* first = nullptr, CAudioBlock* into = nullptr)
    {
        CAudioBlock local(2, n);
        CAudioBlock& out = into ? *into : local;
        const bool playing = buffer.Read(out.streams, n, nullptr);
        if (first)
            *first = out.data[0][0];
        return playing;
    }
    CNetworkAudioBuffer buffer{8010};
    int written = 0;
};

TEST(NetworkAudioBuffer, WithoutTargetPlaybackStartsAtTheFirstReadAndNeverDropsOut)
{
    SBufferFixture f;
    for (int block = 0; block < 50; ++block)
    {
        f.Write(256);
        float first = -1;
        EXPECT_TRUE(f.Read(256, &first));
        EXPECT_EQ(first, float(block * 256));
    }
    EXPECT_EQ(f.buffer.GetDropouts(), 0);
    EXPECT_EQ(f.buffer.GetTargetLevel(), 256);
}

TEST(NetworkAudioBuffer, ConfiguredTargetDelaysTheStartByThreeBlocks)
{
    SBufferFixture f;
    f.buffer.SetConfiguredTarget(1024);
    for (int block = 0; block < 3; ++block)
    {
        f.Write(256);
        float first = -1;
        EXPECT_FALSE(f.Read(256, &first));
        EXPECT_EQ(first, 0.0f);
    }
    f.Write(256);
    float first = -1;
    EXPECT_TRUE(f.Read(256, &first));
    EXPECT_EQ(first, 0.0f); // the oldest of the 1024 kept samples
    EXPECT_DOUBLE_EQ(f.buffer.GetFillRatio(), 1.0);
    EXPECT_EQ(f.buffer.GetLatencyEstimate(0.0) >= 768.0, true);
}

// A new stream's first two frames come together between two reads of a waiting reader: that
// read stays silent, and playback starts at the next one on the timing the frames keep from
// then on, whether they come after the reads or before them: no gap, and one block of delay.
TEST(NetworkAudioBuffer, FramesThatComeTogetherAtTheStartWaitForTheirTiming)
{
    for (const bool afterReads : {true, false})
    {
        SCOPED_TRACE(afterReads ? "frames come after the reads" : "frames come before the reads");
        SBufferFixture f;
        EXPECT_FALSE(f.Read(256)); // waiting for the stream
        f.Write(256);
        f.Write(256);
        float first = -1;
        EXPECT_FALSE(f.Read(256, &first));
        EXPECT_EQ(first, 0.0f);
        if (!afterReads)
            f.Write(256);
        EXPECT_TRUE(f.Read(256, &first));
        EXPECT_EQ(first, afterReads ? 256.0f : 512.0f); // the newest block
        // Each period's frame (after the last read, or before this one) plays at once.
        for (int block = 0; block < 40; ++block)
        {
            EXPECT_EQ(f.buffer.GetFill(), 0);
            f.Write(256);
            EXPECT_TRUE(f.Read(256, &first));
            EXPECT_EQ(first, float(f.written - 256));
        }
        EXPECT_EQ(f.buffer.GetDropouts(), 0);
    }
}

TEST(NetworkAudioBuffer, ExcessAtStartIsDiscardedWithItsMIDI)
{
    SBufferFixture f;
    f.buffer.SetConfiguredTarget(1024);
    MIDI::CBufferMIDITarget events(4);
    MIDI::CMIDIEvent early, late;
    early.time = 100.0; // in the discarded 1976 samples
    late.time = 2500.0; // kept: 524 samples after playback starts
    events.ReceiveEvent(early);
    events.ReceiveEvent(late);
    // Three writes of 1000: the start target is max(1024, read size, last write size).
    for (int i = 0; i < 3; ++i)
    {
        CAudioBlock block(2, 1000);
        block.Ramp(i * 1000);
        f.buffer.Write(&block.streams, 1000, i == 0 ? &events.GetEvents() : nullptr);
    }
    events.Clear();

    MIDI::CBufferMIDITarget played(8);
    CAudioBlock out(2, 1024);
    EXPECT_TRUE(f.buffer.Read(out.streams, 1024, &played));
    EXPECT_EQ(out.data[0][0], 1976.0f);
    EXPECT_EQ(out.data[1][1023], 1000.0f + 2999.0f);
    ASSERT_EQ(played.GetEvents().GetCount(), 1);
    EXPECT_DOUBLE_EQ(played.GetEvents().GetAt(0)->GetTime(), 524.0);
    EXPECT_EQ(out.data[0][524], 2500.0f); // the note plays with the sample it came with
    EXPECT_DOUBLE_EQ(f.buffer.GetMIDIActivity(), 1.0);
    EXPECT_EQ(f.buffer.GetDropouts(), 0); // nothing had played: no gap
}

// A block longer than the writer's chunk (the lock is taken per chunk) reads back whole, with
// its MIDI where it belongs, from both contiguous and strided inputs.
TEST(NetworkAudioBuffer, LongWritesArriveWhole)
{
    for (bool strided : {false, true})
    {
        SCOPED_TRACE(strided);
        SBufferFixture f;
        f.buffer.Setup(2, 16384);
        constexpr int Long = 10000;
        std::vector<float> interleaved(size_t(2 * Long));
        CAudioBlock block(2, Long);
        block.Ramp(0);
        for (int i = 0; i < Long; ++i)
        {
            interleaved[size_t(2 * i)] = block.data[0][size_t(i)];
            interleaved[size_t(2 * i + 1)] = block.data[1][size_t(i)];
        }
        DSP::CAudioStream views[2];
        for (int c = 0; c < 2; ++c)
        {
            views[c].data = interleaved.data() + c;
            views[c].stride = 2;
            views[c].length = Long;
        }
        DSP::CAudioStreams stridedStreams(2, views, false);
        MIDI::CBufferMIDITarget events(2);
        MIDI::CMIDIEvent note;
        note.time = 9000.0;
        events.ReceiveEvent(note);
        f.buffer.Write(strided ? &stridedStreams : &block.streams, Long, &events.GetEvents());
        CAudioBlock out(2, Long);
        MIDI::CBufferMIDITarget played(2);
        ASSERT_TRUE(f.buffer.Read(out.streams, Long, &played));
        EXPECT_EQ(out.data, block.data);
        ASSERT_EQ(played.GetEvents().GetCount(), 1);
        EXPECT_DOUBLE_EQ(played.GetEvents().GetAt(0)->GetTime(), 9000.0);
    }
}

TEST(NetworkAudioBuffer, OneStreamPlaysOnEveryChannel)
{
    SBufferFixture f;
    f.Write(128, 1);
    CAudioBlock out(2, 128);
    ASSERT_TRUE(f.buffer.Read(out.streams, 128, nullptr));
    EXPECT_EQ(out.data[0], out.data[1]);
    EXPECT_EQ(out.data[1][5], 5.0f);
}

TEST(NetworkAudioBuffer, UnderrunPlaysWhatThereIsThenSilenceAndCountsADropout)
{
    SBufferFixture f;
    f.Write(512);
    ASSERT_TRUE(f.Read(512));
    f.Write(300);
    CAudioBlock out(2, 512);
    EXPECT_FALSE(f.buffer.Read(out.streams, 512, nullptr));
    EXPECT_EQ(out.data[0][299], 512.0f + 299.0f);
    EXPECT_EQ(out.data[0][300], 0.0f);
    EXPECT_EQ(out.data[0][511], 0.0f);
    EXPECT_EQ(f.buffer.GetDropouts(), 1);
    EXPECT_EQ(f.buffer.GetFill(), 0);
}

// A host that runs a read before the block it needs has come (the sender's period late, or
// two reads back to back) underruns once; the late block is not skipped when it comes, and
// from then on a block's cushion is kept, so the next late blocks are no gap and nothing of
// it is shed. Blocks of 256 and of 64 (whose cushion is 64 samples, not less).
TEST(NetworkAudioBuffer, LateBlockAfterAnUnderrunPlaysAndLeavesACushion)
{
    for (const int n : {256, 64, 32})
    {
        SCOPED_TRACE(n);
        SBufferFixture f;
        const int cushion = std::max(n, 64);
        float first = -1.0f;
        for (int i = 0; i < 20; ++i)
        {
            f.Write(n);
            ASSERT_TRUE(f.Read(n, &first));
            ASSERT_EQ(first, float(i * n));
        }
        EXPECT_FALSE(f.Read(n)); // the block is late
        const int late = f.written;
        float expected = float(late);
        int silent = 0;
        // The late block comes, then the stream goes on; every 50th block is late again.
        for (int i = 0; i < 400; ++i)
        {
            if (i % 50 != 49)
                f.Write(n);
            const bool playing = f.Read(n, &first);
            if (!playing)
            {
                ASSERT_LT(silent++, (cushion + n - 1) / n) << "read " << i;
                continue;
            }
            ASSERT_EQ(first, expected) << "read " << i; // nothing skipped
            expected += float(n);
            if (i % 50 == 49)
                f.Write(n); // the late one, after the read that did not need it
        }
        EXPECT_EQ(f.buffer.GetGapCounters().underruns, 1);
        EXPECT_EQ(f.buffer.GetSheds(), 0);
        EXPECT_EQ(f.buffer.GetDropouts(), 1);
    }
}

// A minimum lead of 4 ms keeps whole blocks of cushion beyond the block a read plays at short
// periods only, and none under a configured level; with it a block that comes a period late
// (a host that ran two periods back to back) is no gap, and the estimate counts the cushion.
TEST(NetworkAudioBuffer, MinimumLeadKeepsWholeBlocksAtShortPeriods)
{
    struct SCase
    {
        int n, configured, target;
    };
    for (const SCase c : {SCase{64, 0, 192}, SCase{32, 0, 192}, SCase{128, 0, 256}, SCase{256, 0, 256},
                          SCase{64, 96, 96}})
    {
        SCOPED_TRACE(testing::Message() << c.n << " configured " << c.configured);
        SBufferFixture f;
        f.buffer.SetWriterBehindAudioThread(true);
        f.buffer.SetConfiguredTarget(c.configured);
        // The estimate from the start adds the time the buffering took beyond what the kept
        // samples stand for, at most a block: these writes come at once, so it adds nothing
        // unless the machine stalled them (past 1 ms, the least the kept samples here stand for).
        Tests::CTimeKeeping timing(0.001);
        const auto buffering = Tests::CTimeKeeping::Clock::now();
        while (f.written < c.target)
        {
            f.Write(c.n);
            if (f.written < c.target)
            {
                ASSERT_FALSE(f.Read(c.n)) << "started before " << c.target;
            }
        }
        float first = -1.0f;
        ASSERT_TRUE(f.Read(c.n, &first));
        timing.Note(buffering);
        EXPECT_EQ(first, float(f.written - c.target)); // the newest kept
        EXPECT_EQ(f.buffer.GetTargetLevel(), c.target);
        const double estimate = f.buffer.GetLatencyEstimate(0.0);
        EXPECT_GE(estimate, double(c.target - c.n));
        EXPECT_LE(estimate, double(c.target));
        if (timing.Judges("the estimate with no time spent buffering"))
        {
            EXPECT_EQ(estimate, double(c.target - c.n));
        }
        if (c.target < 2 * c.n)
            continue;
        // Every 50th block comes after the read that would have needed it without the lead.
        float expected = first + float(c.n);
        for (int i = 0; i < 400; ++i)
        {
            if (i % 50 != 49)
                f.Write(c.n);
            ASSERT_TRUE(f.Read(c.n, &first)) << "read " << i;
            ASSERT_EQ(first, expected) << "read " << i;
            expected += float(c.n);
            if (i % 50 == 49)
                f.Write(c.n);
        }
        EXPECT_EQ(f.buffer.GetDropouts(), 0);
    }
}

// Timed writes and reads on a virtual clock, no configured level. A block one period late
// underruns and leaves a block's cushion; after steady playback the cushion drains through the
// writer's resampler (here a writer that leaves out what GetDrainRate asks, each played sample
// holding its position in the sender's stream), never faster than 0.001: nothing is skipped or
// repeated, the only gaps are the underruns, the reported latency follows the delay a listener
// measures within two samples all along and ends under a block + 64. A second late block soon after the drain
// makes the next cushion stay at least twice as long before it drains.
TEST(NetworkAudioBuffer, CushionAfterAnUnderrunDrainsWithoutAGap)
{
    constexpr double Rate = 48000.0, T0 = 10.0;
    for (const int n : {256, 64})
    {
        SCOPED_TRACE(n);
        CNetworkAudioBuffer buffer;
        buffer.Setup(2, 16384);
        buffer.Reset(Rate);
        const double period = n / Rate;
        int64_t lateBlock = int64_t(1.0 / period); // the next late block
        const auto sentAt = [&](int64_t k) { return T0 + double(k + 1 + (k == lateBlock)) * period; };
        const auto readAt = [&](int64_t j) { return T0 + double(j + 1) * period + 0.0004; };
        // A position is written as its part below 65536 and the multiple of 65536: floats
        // keep both exact enough.
        CAudioBlock block(2, int(n * 1.01) + 2), out(2, n);
        const auto at = [&](int i) { return double(out.data[1][size_t(i)]) * 65536.0 + out.data[0][size_t(i)]; };
        double position = 0.0; // in the sender's stream, of the next written sample
        double worst = 0.0, worstRate = 0.0, last = -1.0, underrunAt = 0.0;
        std::vector<double> holds; // seconds from an underrun to its drain's start
        int64_t k = 0, j = 0;
        bool drained = false;
        while (holds.size() < 2 || !drained)
        {
            ASSERT_LT(j, int64_t(70.0 / period));
            if (sentAt(k) + 0.0001 <= readAt(j))
            {
                // The resampler's ratio at the last read; each output sample is its input position.
                const double step = 1.0 / (1.0 - buffer.GetDrainRate());
                int count = 0;
                for (; position < double((k + 1) * n); position += step, ++count)
                {
                    block.data[0][size_t(count)] = float(std::fmod(position, 65536.0));
                    block.data[1][size_t(count)] = float(std::floor(position / 65536.0));
                }
                buffer.Write(&block.streams, count, nullptr, double((k + 1) * n) / Rate, sentAt(k));
                ++k;
                continue;
            }
            const bool wasDraining = buffer.GetDrainRate() > 0.0;
            const int underruns = buffer.GetGapCounters().underruns;
            const bool playing = buffer.Read(out.streams, n, nullptr, readAt(j));
            const double t = readAt(j++), rate = buffer.GetDrainRate();
            worstRate = std::max(worstRate, rate);
            if (buffer.GetGapCounters().underruns > underruns)
            {
                underrunAt = t;
                drained = false;
                last = -1.0;
            }
            if (rate > 0.0 && !wasDraining && !drained)
                holds.push_back(t - underrunAt);
            if (wasDraining && rate == 0.0)
            {
                drained = true;
                if (holds.size() == 1)
                    lateBlock = k + int64_t(2.0 / period); // late again 2 s after the drain
            }
            if (!playing)
                continue;
            for (int i = 0; i < n; ++i)
            {
                const double v = at(i);
                ASSERT_TRUE(last < 0.0 || (v - last > 0.9 && v - last < 1.12)) << t << " s, " << last << " then " << v;
                last = v;
            }
            // The block read at t ends at t on the host's timeline; the sender had sample v at T0 + v / Rate.
            const double measured = (t - period - T0 - at(0) / Rate) * Rate;
            const double estimate = buffer.GetLatencyEstimate(0.0);
            if (t > T0 + 0.5)
                worst = std::max(worst, std::fabs(estimate - measured));
            if (drained)
            {
                EXPECT_LT(estimate, n + 64) << t << " s";
            }
        }
        ASSERT_EQ(holds.size(), 2u);
        EXPECT_GE(holds[1], 2.0 * holds[0] - 0.01);
        EXPECT_LE(worstRate, 0.001);
        EXPECT_LE(worst, 2.0); // the report moves by whole samples; a drained sample stood for 1.001
        const auto gaps = buffer.GetGapCounters();
        EXPECT_EQ(gaps.underruns, 2);
        EXPECT_EQ(gaps.overruns + gaps.sheds + gaps.lost, 0);
    }
}

// Timed writes and reads on a virtual clock, no configured level, and a writer whose resampler
// corrects a drift: its blocks are in turn a sample shorter and longer than the reads', and it
// leaves out or adds what GetDrainRate asks. Every 1.5 s a block comes one period late, at
// either phase of the fill. The first late block underruns and leaves a block's cushion; the
// margin the resampler then adds keeps every later one from being a gap, and the drain after
// the hold leaves the cushion and its margin that the late blocks still need. (Before, the fill
// sat a sample below the restart level, so every late block at its low underran again; and the
// drain went down to what the last half second showed, so the next late block underran.)
// Nothing played is skipped or repeated.
TEST(NetworkAudioBuffer, LateBlocksFindTheCushionWhileTheWriterCorrectsDrift)
{
    constexpr double Rate = 48000.0, T0 = 10.0;
    constexpr int N = 256, LateEvery = 281; // 1.5 s, odd: both phases of the fill
    const double period = N / Rate;
    CNetworkAudioBuffer buffer;
    buffer.Setup(1, 16384);
    buffer.Reset(Rate);
    const auto sentAt = [&](int64_t k) { return T0 + double(k + 1 + (k % LateEvery == LateEvery - 1)) * period; };
    const auto readAt = [&](int64_t j) { return T0 + double(j + 1) * period + 0.0004; };
    CAudioBlock block(1, N + 8), out(1, N);
    int64_t k = 0, j = 0, written = 0;
    double owed = 0.0; // samples the drain asked the writer to leave out (negative: add)
    float expected = -1.0f;
    double lowestRate = 0.0, highestRate = 0.0;
    while (readAt(j) < T0 + 25.0)
    {
        if (sentAt(k) + 0.0001 <= readAt(j))
        {
            const int whole = int(std::trunc(owed));
            owed -= whole;
            const int count = (k % 2 == 0 ? N - 1 : N + 1) - whole;
            block.Ramp(int(written));
            written += count;
            buffer.Write(&block.streams, count, nullptr, double((k + 1) * N) / Rate, sentAt(k));
            ++k;
            continue;
        }
        const int underruns = buffer.GetGapCounters().underruns;
        float first = -1.0f;
        const bool playing = buffer.Read(out.streams, N, nullptr, readAt(j++));
        first = out.data[0][0];
        const double rate = buffer.GetDrainRate();
        owed += rate * N;
        lowestRate = std::min(lowestRate, rate);
        highestRate = std::max(highestRate, rate);
        if (buffer.GetGapCounters().underruns > underruns)
            expected = -1.0f;
        else if (playing)
        {
            if (expected >= 0.0f)
            {
                ASSERT_EQ(first, expected) << "read " << j;
            }
            expected = first + float(N);
        }
    }
    // The margin was added at 0.001, and no drain ran faster.
    EXPECT_EQ(lowestRate, -0.001);
    EXPECT_LE(highestRate, 0.001);
    const auto gaps = buffer.GetGapCounters();
    EXPECT_EQ(gaps.underruns, 1);
    EXPECT_EQ(gaps.overruns + gaps.sheds + gaps.lost, 0);
}

// Equal clocks on a virtual clock, the drift known and corrected, a writer that passes its
// blocks through. A block comes a period late every 0.2 s for 8 s, then none for 2 s, then
// they come late again; the fill's least dips by a block in each window and comes back when
// none is late. Coming back is no burst:
// - no configured level: the first late block underruns and leaves a block's cushion, and the
//   drain after the hold ends at once (the late blocks need it). What the drain could not take
//   stays the cushion. (Before, a drain let go of the cushion as it began, even one that drained
//   nothing; settling then shed the block as a burst, and the next late block underran.)
// - a configured level, and the fill raised 48 samples above it by a longer block: the level
//   settling follows stays where it was while the dips come. (Before, it followed them down as
//   if they were drift, and the fill's return was shed as a burst.)
TEST(NetworkAudioBuffer, TheFillComingBackAfterLateBlocksIsNoBurst)
{
    constexpr double Rate = 48000.0, T0 = 10.0;
    constexpr int N = 256;
    const double period = N / Rate;
    struct SCase
    {
        const char* name;
        int level;
        int64_t longer; // the block written 48 samples longer (-1: none)
        int underruns;
    };
    for (const SCase& c : {SCase{"cushion the drain could not take", 0, -1, 1},
                           SCase{"configured level, fill raised above it", 1024, 141, 0}})
    {
        SCOPED_TRACE(c.name);
        CNetworkAudioBuffer buffer;
        buffer.Setup(1, 16384);
        buffer.Reset(Rate);
        buffer.SetConfiguredTarget(c.level);
        buffer.SetDriftCorrection(true, true, false);
        const auto late = [&](int64_t k) {
            const double t = double(k) * period;
            const bool often = (t > 1.0 && t < 9.0) || (t > 11.0 && t < 13.0);
            return k == 94 || (often && k % 37 == 0);
        };
        const auto sentAt = [&](int64_t k) { return T0 + double(k + 1 + (late(k) ? 1 : 0)) * period; };
        const auto readAt = [&](int64_t j) { return T0 + double(j + 1) * period + 0.0004; };
        CAudioBlock block(1, N + 48), out(1, N);
        int64_t k = 0, j = 0, written = 0;
        float expected = -1.0f;
        while (readAt(j) < T0 + 14.0)
        {
            if (sentAt(k) <= readAt(j))
            {
                const int count = k == c.longer ? N + 48 : N;
                block.Ramp(int(written));
                written += count;
                buffer.Write(&block.streams, count, nullptr, double((k + 1) * N) / Rate, sentAt(k));
                ++k;
                continue;
            }
            const bool playing = buffer.Read(out.streams, N, nullptr, readAt(j++));
            if (playing && expected >= 0.0f)
            {
                ASSERT_EQ(out.data[0][0], expected) << "read " << j;
            }
            expected = playing ? out.data[0][0] + float(N) : -1.0f;
        }
        const auto gaps = buffer.GetGapCounters();
        EXPECT_EQ(gaps.underruns, c.underruns);
        EXPECT_EQ(gaps.overruns + gaps.sheds + gaps.lost, 0);
    }
}

TEST(NetworkAudioBuffer, OverrunStopsAndRestartsAtTheNextRead)
{
    SBufferFixture f;
    f.Write(256);
    ASSERT_TRUE(f.Read(256));
    for (int i = 0; i < 3; ++i)
        f.Write(200);
    EXPECT_FALSE(f.Read(256)); // fill 600 > 2 x 256: dropout, stop
    EXPECT_EQ(f.buffer.GetDropouts(), 1);
    float first = -1;
    EXPECT_TRUE(f.Read(256, &first)); // 344 left >= 256: restart with the newest 256
    EXPECT_EQ(first, float(256 + 600 - 256));
    EXPECT_EQ(f.buffer.GetDropouts(), 1);
    f.buffer.ResetDropouts();
    EXPECT_EQ(f.buffer.GetDropouts(), 0);
}

// A sender that comes late delivers several periods in one write. Playback starts on that
// write's size, as the start rule says, then sheds what it kept beyond one block and a cushion
// once half a second showed it was never needed: the played stream jumps once by the shed
// samples, the latency estimate falls by as many, and no dropout is counted. A configured
// level is kept; a sender of large packets, whose fill runs down to a block between them,
// sheds nothing.
TEST(NetworkAudioBuffer, BurstFromALateSenderIsShedOnceItProvesUnneeded)
{
    struct SCase
    {
        int configured, burst, packet;
        bool afterDropout;
        int settled; // fill before a read once settled
    };
    const SCase cases[] = {
        {0, 2, 256, false, 288},   {0, 4, 256, false, 288},   {0, 9, 256, false, 288},
        // After an underrun the level keeps a block's cushion: the late block and the next
        // play, nothing of them is shed.
        {0, 2, 256, true, 512},    {0, 3, 256, true, 512},    {0, 9, 256, true, 512},
        {1024, 9, 256, false, 1024}, {1024, 2, 256, false, 1024},
        {0, 4, 1024, false, 256}, // packets of four blocks: the least fill before a read is one block
    };
    constexpr int n = 256;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "configured " << c.configured << ", burst " << c.burst << ", packet "
                                        << c.packet << (c.afterDropout ? ", after a dropout" : ""));
        SBufferFixture f;
        f.buffer.SetConfiguredTarget(c.configured);
        int dropouts = 0;
        if (c.afterDropout)
        {
            for (int i = 0; i < 10; ++i)
            {
                f.Write(n);
                ASSERT_TRUE(f.Read(n));
            }
            EXPECT_FALSE(f.Read(n)); // the sender is late: underrun
            dropouts = 1;
        }
        f.Write(c.burst * n);
        int reads = 0, minFill = 1 << 30;
        float expected = -1.0f;
        int jumps = 0;
        double offsetAtStart = 0.0;
        for (; reads < 240; ++reads)
        {
            if (reads > 0 && reads % (c.packet / n) == 0)
                f.Write(c.packet);
            const int fill = f.buffer.GetFill();
            float first = -1.0f;
            const bool playing = f.Read(n, &first);
            if (!playing)
            {
                ASSERT_LT(fill, std::max(c.configured, n)) << "read " << reads;
                continue;
            }
            const double offset = f.buffer.GetLatencyEstimate(0.0) - (fill - n);
            if (expected < 0.0f)
                offsetAtStart = offset;
            else if (first != expected)
            {
                ++jumps;
                // Shed: the estimate falls with the fill; the start's rounding stays.
                EXPECT_GT(first, expected);
                EXPECT_EQ(fill - (f.written - int(first)), int(first - expected));
            }
            // The estimate keeps to the samples queued ahead of the played block (with large
            // packets the queue runs down between them; the estimate holds the start's).
            if (c.packet == n)
            {
                EXPECT_EQ(f.buffer.GetLatencyEstimate(0.0) - (f.written - int(first) - n), offsetAtStart)
                    << "read " << reads;
            }
            expected = first + float(n);
            if (reads >= 120)
                minFill = std::min(minFill, f.written - int(first));
        }
        const bool sheds = c.settled < c.burst * n && c.packet == n;
        EXPECT_EQ(jumps, sheds ? 1 : 0);
        EXPECT_EQ(f.buffer.GetSheds(), sheds ? 1 : 0);
        EXPECT_EQ(minFill, c.settled);
        // Every gap is a dropout: the underrun and the shed.
        EXPECT_EQ(f.buffer.GetDropouts(), dropouts + (sheds ? 1 : 0));
        EXPECT_EQ(f.buffer.GetGapCounters().underruns, dropouts);
    }
}

// The slow rise or fall of the fill that a drifting sender makes is never shed (the drift
// tracking must see it), nor counted as a gap; over 40 s at 500 ppm the fill moves by the
// 960 samples of the drift.
TEST(NetworkAudioBuffer, DriftIsNotShed)
{
    for (double drift : {500e-6, -500e-6})
    {
        SCOPED_TRACE(drift);
        SBufferFixture f(1);
        f.buffer.SetConfiguredTarget(2048);
        constexpr int n = 256;
        int startFill = -1;
        for (int k = 0; k < 40 * 48000 / n; ++k)
        {
            const int due = int(std::llround(double(k + 1) * n * (1.0 + drift)));
            if (due > f.written)
                f.Write(due - f.written, 1);
            if (f.Read(n) && startFill < 0)
                startFill = f.buffer.GetFill();
        }
        EXPECT_EQ(f.buffer.GetSheds(), 0);
        EXPECT_EQ(f.buffer.GetDropouts(), 0);
        EXPECT_NEAR(f.buffer.GetFill() - startFill, drift * 40 * 48000, 2 * n);
    }
}

TEST(NetworkAudioBuffer, FlushStopsWithoutCountingAndOnlyDropoutsResetClearsCounters)
{
    SBufferFixture f;
    f.Write(256);
    ASSERT_TRUE(f.Read(256));
    f.buffer.Flush();
    EXPECT_FALSE(f.buffer.IsPlaying());
    EXPECT_EQ(f.buffer.GetDropouts(), 0);
    float first = -1;
    EXPECT_FALSE(f.Read(256, &first)); // nothing buffered: silence
    EXPECT_EQ(first, 0.0f);
    f.Write(256);
    EXPECT_TRUE(f.Read(256, &first));
    EXPECT_EQ(first, 256.0f);
    EXPECT_EQ(f.buffer.GetDropouts(), 0); // reads while stopped count nothing
    EXPECT_FALSE(f.Read(256));           // an underrun while playing does
    EXPECT_EQ(f.buffer.GetDropouts(), 1);
    // A reset (a reconnect, a new level) empties the buffer but keeps the gaps it had.
    const int resets = f.buffer.GetResets();
    f.buffer.Reset(44100.0);
    EXPECT_EQ(f.buffer.GetResets(), resets + 1);
    EXPECT_EQ(f.buffer.GetFill(), 0);
    EXPECT_EQ(f.buffer.GetDropouts(), 1);
    EXPECT_EQ(f.buffer.GetGapCounters().underruns, 1);
    f.buffer.ResetDropouts();
    EXPECT_EQ(f.buffer.GetDropouts(), 0);
    EXPECT_EQ(f.buffer.GetGapCounters().underruns, 0);
}

TEST(NetworkAudioBuffer, MIDIActivityDecaysOverTheSetTime)
{
    SBufferFixture f;
    f.buffer.SetActivityDecay(4410.0);
    MIDI::CBufferMIDITarget events(1), played(4);
    MIDI::CMIDIEvent note;
    events.ReceiveEvent(note);
    CAudioBlock block(2, 2205);
    f.buffer.Write(&block.streams, 2205, &events.GetEvents());
    CAudioBlock out(2, 2205);
    ASSERT_TRUE(f.buffer.Read(out.streams, 2205, &played));
    EXPECT_DOUBLE_EQ(f.buffer.GetMIDIActivity(), 1.0);
    const double expected[] = {0.5, 0.0};
    for (double activity : expected)
    {
        f.buffer.Write(&block.streams, 2205, nullptr);
        ASSERT_TRUE(f.buffer.Read(out.streams, 2205, &played));
        EXPECT_DOUBLE_EQ(f.buffer.GetMIDIActivity(), activity);
    }
}

TEST(NetworkAudioBuffer, FullMIDIBufferDropsAndCountsInsteadOfGrowing)
{
    CNetworkAudioBuffer buffer;
    buffer.Setup(1, 16); // room for 16 events
    buffer.Reset(48000.0);
    MIDI::CBufferMIDITarget events(40);
    MIDI::CMIDIEvent note;
    for (int i = 0; i < 40; ++i)
        events.ReceiveEvent(note);
    buffer.Write(nullptr, 8, &events.GetEvents());
    EXPECT_EQ(buffer.GetMIDIDropped(), 24);
}

TEST(NetworkAudioBuffer, LatencyEstimateRoundsToWholeBlocks)
{
    CNetworkAudioBuffer buffer;
    EXPECT_EQ(buffer.GetLatencyEstimate(100.0), 0.0); // no start yet
    buffer.Setup(1, 4096);
    buffer.Reset(1000.0); // 1 sample per ms keeps the arithmetic plain
    buffer.SetConfiguredTarget(300);
    CAudioBlock block(1, 300);
    buffer.Write(&block.streams, 300, nullptr);
    CAudioBlock out(1, 100);
    ASSERT_TRUE(buffer.Read(out.streams, 100, nullptr));
    buffer.SetResamplerDelay(7.0);
    // initial offset 200 + resampler 7 + whole blocks of 100 for (extra + start offset) ms,
    // a remainder up to 0.4 block adding nothing. The start offset is the time the start took
    // (a few ms at most here) less the 200 ms the kept samples stand for.
    EXPECT_EQ(buffer.GetLatencyEstimate(0.0), 207.0);
    EXPECT_EQ(buffer.GetLatencyEstimate(1000.0), 1007.0);
    EXPECT_EQ(buffer.GetLatencyEstimate(-1e9), 207.0);
}

// Timed writes: the delay of a played sample is its read's place on the reader's timeline less
// the sender's time of the sample. At 100 Hz, 30 samples whose end the sender had 0.35 s ago,
// then read at once: the first sample played was the sender's 0.65 s ago and plays at the
// start of a block that ended now, 0.1 s ago: 55 samples, 2.5 more behind a resampler, plus
// the path's one-way delay when one is known. The time the test itself takes from the write to
// the end of the read adds to the delay (100 Hz: 1 sample per 10 ms): it is measured, not
// assumed short.
TEST(NetworkAudioBuffer, TimedWritesGiveTheMeasuredDelay)
{
    // The estimate lies between `base` less `slack` and `base` plus the samples of the time
    // since `start`.
    const auto expectMeasured = [](double estimate, double base, double start, double slack = 0.0) {
        const double elapsed = (CNetworkAudioBuffer::Now() - start) * 100.0;
        EXPECT_GE(estimate, base - slack - 1e-6);
        EXPECT_LE(estimate, base + elapsed + 1e-6);
    };
    for (double lag : {0.0, 2.5})
    {
        SCOPED_TRACE(lag);
        CNetworkAudioBuffer buffer;
        buffer.Setup(1, 256);
        buffer.Reset(100.0);
        buffer.SetConfiguredTarget(30);
        buffer.SetResamplerDelay(lag);
        CAudioBlock block(1, 30), out(1, 10);
        const double start = CNetworkAudioBuffer::Now();
        buffer.Write(&block.streams, 30, nullptr, 0.3, start - 0.35);
        ASSERT_TRUE(buffer.Read(out.streams, 10, nullptr));
        expectMeasured(buffer.GetLatencyEstimate(0.0), 55.0 + lag, start);
        // The queue is in the arrival times.
        EXPECT_EQ(buffer.GetLatencyEstimate(1000.0), buffer.GetLatencyEstimate(0.0));
        // The path's one-way delay before the arrival is added, to the fraction of a sample
        // (43 ms: 4.3).
        EXPECT_NEAR(buffer.GetLatencyEstimate(1000.0, 43.0) - buffer.GetLatencyEstimate(1000.0), 4.3, 1e-9);
        EXPECT_NEAR(buffer.GetLatencyEstimate(0.0, -5.0), buffer.GetLatencyEstimate(0.0), 1e-9);
        // A flush (the sender dropped its queue) forgets the sender's timeline, but the
        // estimate keeps its last value until playback measures again.
        const double before = buffer.GetLatencyEstimate(0.0);
        buffer.Flush();
        EXPECT_EQ(buffer.GetLatencyEstimate(0.0), before);
        const double restart = CNetworkAudioBuffer::Now();
        buffer.Write(&block.streams, 30, nullptr, 0.6, restart - 0.25);
        EXPECT_EQ(buffer.GetLatencyEstimate(0.0), before); // buffering: still no measurement
        ASSERT_TRUE(buffer.Read(out.streams, 10, nullptr));
        // The reader's timeline is its earliest read: the first one when more than its block
        // (0.1 s) passed until this one.
        expectMeasured(buffer.GetLatencyEstimate(0.0), 45.0 + lag, restart,
                       std::max(restart - start - 0.1, 0.0) * 100.0);
    }
}

// A sender and a host of 256-sample periods at 48 kHz on a virtual clock, the level at 1024:
// what the buffer reports against the delay a listener measures, from the sample each read
// plays (a ramp gives its index) on the host's timeline to the time the sender had it. The host
// stalls for 100 ms and catches up with back-to-back reads while the sender's packets come on
// time: no gap, and the report never moves. The sender or the host drops a period: the delay
// really changes by it, and the report follows within 1.75 s (before, it waited for the old
// earliest times to leave their windows: 2 to 4 s). A sender whose clock runs 200 ppm slow or
// fast moves the delay by 10 samples a second: the report follows it to the sample once the
// drift shows (before, it held the earliest times and stood up to 38 samples off).
TEST(NetworkAudioBuffer, ReportedLatencyIsTheDelayAListenerMeasures)
{
    constexpr double Rate = 48000.0, T0 = 10.0, End = 7.0;
    constexpr int N = 256;
    struct SCase
    {
        const char* name;
        double senderDrop, hostDrop, stall, settle; // seconds into the stream (0: none)
        double ppm, hostPpm; // clocks against the one the buffer reads
        int level = 1024;    // "Rcv Buffer"
    } cases[] = {
        {"host stalls 100 ms", 0.0, 0.0, 3.0, 0.0, 0.0, 0.0},
        {"host stalls 100 ms, no level", 0.0, 0.0, 3.0, 0.0, 0.0, 0.0, 0},
        {"sender drops a period", 3.0, 0.0, 0.0, 1.75, 0.0, 0.0},
        {"host drops a period", 0.0, 3.0, 0.0, 1.75, 0.0, 0.0},
        {"sender 200 ppm slow", 0.0, 0.0, 0.0, 0.0, -200.0, 0.0},
        {"sender 200 ppm fast", 0.0, 0.0, 0.0, 0.0, 200.0, 0.0},
        {"both 150 ppm apart, host slow", 0.0, 0.0, 0.0, 0.0, 50.0, -100.0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CNetworkAudioBuffer buffer;
        buffer.Setup(1, 16384);
        buffer.Reset(Rate);
        buffer.SetConfiguredTarget(c.level);
        const auto shifted = [](double at, double t) { return at > 0.0 && t >= T0 + at ? N / Rate : 0.0; };
        // The sender has block k at its end, sample v at its start; a dropped period delays
        // every later block.
        const double period = N / Rate / (1.0 + c.ppm * 1e-6);
        const auto sent = [&](int64_t k) {
            const double t = T0 + double(k + 1) * period;
            return t + shifted(c.senderDrop, t);
        };
        const auto senderTime = [&](double v) { return sent(int64_t(v) / N) - double(N - int64_t(v) % N) * period / N; };
        // Host read j on its timeline, and when it runs (a stalled host runs late reads at once).
        const auto slot = [&](int64_t j) {
            const double t = T0 + 0.002 + double(j + 1) * N / Rate / (1.0 + c.hostPpm * 1e-6);
            return t + shifted(c.hostDrop, t);
        };
        const auto runs = [&](int64_t j) {
            const double t = slot(j), from = T0 + c.stall;
            return c.stall > 0.0 && t >= from && t < from + 0.1 ? from + 0.1 : t;
        };
        CAudioBlock block(1, N), out(1, N);
        int64_t k = 0, j = 0, checked = 0;
        double worst = 0.0;
        while (slot(j) < T0 + End)
        {
            if (sent(k) <= runs(j))
            {
                block.Ramp(int(k * N));
                buffer.Write(&block.streams, N, nullptr, double(k + 1) * N / Rate, sent(k));
                ++k;
                continue;
            }
            const bool playing = buffer.Read(out.streams, N, nullptr, runs(j));
            const double t = slot(j++);
            const double disturbed = std::max({c.senderDrop, c.hostDrop, c.stall});
            // Drift shows in the earliest times of 2 to 4 s.
            const double from = c.ppm != 0.0 || c.hostPpm != 0.0 ? 4.5 : 1.0;
            if (!playing || t < T0 + from || (t >= T0 + disturbed && t < T0 + disturbed + c.settle))
                continue;
            const double measured = (t - N / Rate - senderTime(out.data[0][0])) * Rate;
            worst = std::max(worst, std::fabs(buffer.GetLatencyEstimate(0.0) - measured));
            ++checked;
        }
        EXPECT_GT(checked, 400);
        EXPECT_LE(worst, 1.0);
        const auto gaps = buffer.GetGapCounters();
        EXPECT_EQ(gaps.underruns + gaps.overruns + gaps.lost, 0);
    }
}

// A sender and a host of 256-sample periods at 48 kHz on a virtual clock. A path that holds
// the stream for 200 ms (a lost segment's retransmission) and then lets it through in
// doubling batches a round trip apart: the restart after the underrun plays only audio that
// is current, at the delay before plus the cushion an underrun adds, never the held frames
// from the first batches (before, it restarted on them and the overrun rule cut them off
// again). A sender that stops for 50 ms and goes on where it is, skipping what it missed:
// the report follows the delay a listener measures as soon as playback resumes (before, it
// stood 50 ms too high for over a second).
TEST(NetworkAudioBuffer, RestartAfterALateBurstPlaysCurrentAudioAndReportsItsDelay)
{
    constexpr double Rate = 48000.0, T0 = 10.0, At = 2.0, End = 4.0;
    constexpr int N = 256;
    struct SCase
    {
        const char* name;
        int level;
        bool burst; // else the sender skips
    } cases[] = {
        {"held burst, no level", 0, true},
        {"held burst, level 1024", 1024, true},
        {"sender skips 50 ms, no level", 0, false},
        {"sender skips 50 ms, level 1024", 1024, false},
        {"sender skips 50 ms, level 4800", 4800, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CNetworkAudioBuffer buffer;
        buffer.Setup(1, 32768);
        buffer.Reset(Rate);
        buffer.SetConfiguredTarget(c.level);
        const int64_t from = int64_t(At * Rate / N);
        // When the sender has block k, and when it arrives.
        const auto sent = [&](int64_t k) { return T0 + double(k + 1) * N / Rate + (!c.burst && k >= from ? 0.05 : 0.0); };
        const auto arrives = [&](int64_t k) {
            if (!c.burst || k < from)
                return sent(k);
            // Batch b holds blocks from + 2^b - 1 on, released 200 ms + b round trips of 40 ms
            // after the first was sent.
            int b = 0;
            while (k >= from + (int64_t(2) << b) - 1)
                ++b;
            return std::max(sent(k), sent(from) + 0.2 + 0.04 * b);
        };
        const auto senderTime = [&](double v) { return sent(int64_t(v) / N) - double(N - int64_t(v) % N) / Rate; };
        const auto slot = [&](int64_t j) { return T0 + 0.0007 + double(j + 1) * N / Rate; };
        CAudioBlock block(1, N), out(1, N);
        int64_t k = 0, j = 0, resumedAt = -1;
        double before = 0.0, worstStale = -1e9, worstReport = 0.0;
        int playedAfter = 0;
        while (slot(j) < T0 + End)
        {
            if (arrives(k) <= slot(j))
            {
                block.Ramp(int(k * N));
                buffer.Write(&block.streams, N, nullptr, double(k + 1) * N / Rate, arrives(k));
                ++k;
                continue;
            }
            const bool playing = buffer.Read(out.streams, N, nullptr, slot(j));
            const double t = slot(j++);
            if (!playing)
                continue;
            const double measured = (t - N / Rate - senderTime(out.data[0][0])) * Rate;
            if (t < T0 + At)
            {
                before = measured;
                continue;
            }
            if (t < T0 + At + N / Rate)
                continue; // the stream's last block before the disturbance
            ++playedAfter;
            if (resumedAt < 0)
                resumedAt = j;
            worstStale = std::max(worstStale, measured - before);
            // The report follows from the second block played on.
            if (j > resumedAt)
                worstReport = std::max(worstReport, std::fabs(buffer.GetLatencyEstimate(0.0) - measured));
        }
        EXPECT_GT(playedAfter, int(1.2 * Rate / N)) << "resumed at read " << resumedAt;
        // Never more than the cushion an underrun adds (a block) and a block of arrival jitter
        // above the delay before.
        EXPECT_LE(worstStale, 2.0 * N + 0.001 * Rate) << "delay before " << before;
        EXPECT_LE(worstReport, 1.0);
        if (c.burst)
        {
            EXPECT_GT(buffer.GetStaleDropped(), 0);
        }
    }
}

// Timed writes on a virtual clock, the level at 1024, one block of 255 among those of 256 (the
// start waits a read longer and finds a block too many). A whole process behind real time (the
// sender's writes and the host's reads in lockstep, each step 30 % longer than a block) reads
// late on the clock with one block in between: its start keeps the level and nothing is shed
// later. A host that stalls 100 ms while the sender keeps time starts on its first late read
// with what came meanwhile, and its back-to-back reads play it: no gap either way.
TEST(NetworkAudioBuffer, LateStartKeepsOnlyWhatCameWhileTheHostWasLate)
{
    constexpr double Rate = 48000.0, T0 = 10.0;
    constexpr int N = 256;
    for (const bool stall : {false, true})
    {
        SCOPED_TRACE(stall ? "host stalls" : "process behind real time");
        CNetworkAudioBuffer buffer;
        buffer.Setup(1, 16384);
        buffer.Reset(Rate);
        buffer.SetConfiguredTarget(1024);
        const double step = N / Rate * (stall ? 1.0 : 1.3);
        // Write k when the sender has it (from 40 ms on when the host stalls), read j when
        // the host runs it: the stalled host runs its reads from 60 to 160 ms at 160 ms.
        const auto writeAt = [&](int k) { return T0 + (stall ? 0.04 : 0.0) + k * step; };
        const auto readAt = [&](int j) {
            const double t = T0 + j * step + 0.0001;
            return stall && t >= T0 + 0.06 && t < T0 + 0.16 ? T0 + 0.16 : t;
        };
        CAudioBlock block(1, N), out(1, N);
        double source = 0.0;
        int k = 0, j = 0, played = 0;
        while (j < 2 * int(Rate / N))
        {
            if (writeAt(k) <= readAt(j))
            {
                const int count = k == 2 ? N - 1 : N;
                source += count / Rate;
                buffer.Write(&block.streams, count, nullptr, source, writeAt(k++));
            }
            else
                played += buffer.Read(out.streams, N, nullptr, readAt(j++)) ? 1 : 0;
        }
        EXPECT_GT(played, int(Rate / N));
        const auto gaps = buffer.GetGapCounters();
        EXPECT_EQ(gaps.underruns + gaps.overruns + gaps.sheds + gaps.lost, 0);
    }
}

// A sender and a host of 256-sample periods at 48 kHz on a virtual clock, over a path of 20 ms
// whose link carries 60 % of the stream from 2 s to 6 s: the sender sends what waited no
// more than 50 ms and leaves the rest unsent, so the received positions fall behind its
// timeline by all it left out (the stream does not carry them) and never catch up. Once the
// restart has waited for fresher frames in vain it plays what comes, about the share that
// arrives, at a delay the sender's queue bounds, the audio it left out counted as late frames;
// after the cap the stream plays whole again at its delay from before, and a restart after a
// path that held the stream for 200 ms (as in the test above) again plays only current audio.
// Before, every restart under the cap left out all that came as stale, and the stream stayed
// silent until the cap ended, with no gap counted.
TEST(NetworkAudioBuffer, ALinkSlowerThanTheStreamPlaysWhatArrives)
{
    constexpr double Rate = 48000.0, T0 = 10.0, CapFrom = 2.0, CapTo = 6.0, HoldAt = 8.5, End = 11.0;
    constexpr int N = 256;
    constexpr double Period = N / Rate;
    // The blocks that get through, with their arrival; the sender's queue keeps 50 ms. From
    // `HoldAt` on batch b holds blocks from + 2^b - 1 on, released 200 ms + b round trips of
    // 40 ms after the first was sent.
    std::vector<std::pair<int64_t, double>> arrivals;
    const int64_t from = int64_t(HoldAt / Period);
    const auto sentAt = [&](int64_t k) { return T0 + double(k + 1) * Period; };
    double linkFree = T0;
    for (int64_t k = 0; sentAt(k) < T0 + End; ++k)
    {
        const double sent = sentAt(k);
        const double start = std::max(linkFree, sent);
        if (start - sent > 0.05)
            continue;
        const bool capped = start >= T0 + CapFrom && start < T0 + CapTo;
        linkFree = start + (capped ? Period / 0.6 : 0.0);
        double arrival = linkFree + 0.02;
        if (k >= from)
        {
            int b = 0;
            while (k >= from + (int64_t(2) << b) - 1)
                ++b;
            arrival = std::max(arrival, sentAt(from) + 0.2 + 0.04 * b);
        }
        arrivals.emplace_back(k, arrival);
    }
    for (const int level : {0, 4800})
    {
        SCOPED_TRACE(level);
        CNetworkAudioBuffer buffer;
        buffer.Setup(1, 32768);
        buffer.Reset(Rate);
        buffer.SetConfiguredTarget(level);
        CAudioBlock block(1, N), out(1, N);
        size_t next = 0;
        int64_t received = 0;
        int cappedReads = 0, cappedPlayed = 0, afterReads = 0, afterPlayed = 0, heldPlayed = 0;
        double before = 0.0, worstCapped = 0.0, worstAfter = 0.0, worstHeld = 0.0;
        for (int64_t j = 0;; ++j)
        {
            const double t = T0 + 0.0007 + double(j + 1) * Period;
            if (t >= T0 + End)
                break;
            for (; next < arrivals.size() && arrivals[next].second <= t; ++next)
            {
                block.Ramp(int(arrivals[next].first * N));
                received += N;
                buffer.Write(&block.streams, N, nullptr, double(received) / Rate, arrivals[next].second);
            }
            const bool playing = buffer.Read(out.streams, N, nullptr, t);
            // When the sender had the first sample played, against when it plays.
            const double delay = t - Period - (T0 + double(int64_t(out.data[0][0]) / N + 1) * Period);
            if (t < T0 + CapFrom)
                before = playing ? delay : before;
            else if (t >= T0 + CapFrom + 1.0 && t < T0 + CapTo)
            {
                ++cappedReads;
                cappedPlayed += playing ? 1 : 0;
                worstCapped = playing ? std::max(worstCapped, delay) : worstCapped;
            }
            else if (t >= T0 + CapTo + 1.5 && t < T0 + HoldAt + Period)
            {
                ++afterReads;
                afterPlayed += playing ? 1 : 0;
                worstAfter = playing ? std::max(worstAfter, delay) : worstAfter;
            }
            else if (t >= T0 + HoldAt + Period)
            {
                heldPlayed += playing ? 1 : 0;
                worstHeld = playing ? std::max(worstHeld, delay) : worstHeld;
            }
        }
        // 60 % arrives; the underruns between the pieces cost a restart's level each.
        EXPECT_GT(cappedPlayed, cappedReads * 4 / 10);
        // The sender's 50 ms and a frame's time on the link, and the wait of the level's first
        // sample while the level fills at 60 % (a restart's level: at least two blocks), with
        // room.
        const double fill = std::max(level, 2 * N) / Rate;
        EXPECT_LT(worstCapped, before + 0.05 + Period / 0.6 + fill * (1.0 / 0.6 - 1.0) + 0.02);
        std::printf("level %d: delay %.0f ms before, at most %.0f ms while capped; %d of %d reads played\n", level,
                    before * 1000.0, worstCapped * 1000.0, cappedPlayed, cappedReads);
        EXPECT_EQ(afterPlayed, afterReads);
        EXPECT_LT(worstAfter, before + 0.01);
        // The cushion an underrun adds and a block of arrival jitter, as in the test above.
        EXPECT_GT(heldPlayed, int(1.2 * Rate / N));
        EXPECT_LE(worstHeld, std::max(before, worstAfter) + (2.0 * N + 0.001 * Rate) / Rate);
        EXPECT_GT(buffer.GetGapCounters().lost, 0);
        EXPECT_GT(buffer.GetStaleDropped(), 0);
    }
}

// Contiguous blocks are copied into and out of the rings in two pieces around the ring's end;
// strided (interleaved) ones sample by sample. Both carry the same ramp across many wraps of
// a small ring.
TEST(NetworkAudioBuffer, ContiguousAndStridedBlocksWrapTheRingAlike)
{
    for (const bool interleaved : {false, true})
    {
        SCOPED_TRACE(interleaved);
        CNetworkAudioBuffer buffer;
        buffer.Setup(2, 64);
        buffer.Reset(48000.0);
        std::vector<float> frames(2 * 24), played(2 * 24);
        DSP::CAudioStream in[2], out[2];
        for (int c = 0; c < 2; ++c)
        {
            in[c] = DSP::CAudioStream(interleaved ? frames.data() : frames.data() + c * 24, 24, interleaved ? c : 0,
                                      interleaved ? 2 : 1, false);
            out[c] = DSP::CAudioStream(interleaved ? played.data() : played.data() + c * 24, 24, interleaved ? c : 0,
                                       interleaved ? 2 : 1, false);
        }
        DSP::CAudioStreams inputs(2, in, false), outputs(2, out, false);
        float next = 0.0f, expected = 0.0f;
        for (int block = 0; block < 20; ++block)
        {
            for (int i = 0; i < 24; ++i, ++next)
                for (int c = 0; c < 2; ++c)
                    (interleaved ? frames[size_t(i * 2 + c)] : frames[size_t(c * 24 + i)]) = next + 1000.0f * float(c);
            buffer.Write(&inputs, 24, nullptr);
            ASSERT_TRUE(buffer.Read(outputs, 24, nullptr));
            for (int i = 0; i < 24; ++i, ++expected)
                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ(interleaved ? played[size_t(i * 2 + c)] : played[size_t(c * 24 + i)],
                              expected + 1000.0f * float(c))
                        << "block " << block << " sample " << i << " channel " << c;
        }
    }
}

// The writer thread and the audio thread meet on the one lock; run under tsan.
TEST(NetworkAudioBuffer, WriterAndReaderThreadsMeetCleanly)
{
    SBufferFixture f;
    f.buffer.SetConfiguredTarget(512);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        CAudioBlock block(2, 128);
        MIDI::CBufferMIDITarget events(2);
        MIDI::CMIDIEvent note;
        events.ReceiveEvent(note);
        for (int i = 0; i < 3000; ++i)
        {
            f.buffer.Write(&block.streams, 128, &events.GetEvents(), (i + 1) * 128 / 48000.0); // timed
            if (i % 64 == 0)
                f.buffer.SetClientName(i % 128 ? "a" : "b");
        }
        done = true;
    });
    CAudioBlock out(2, 128);
    MIDI::CBufferMIDITarget played(256);
    for (int i = 0; i < 3000 || !done; ++i)
    {
        f.buffer.Read(out.streams, 128, &played);
        played.Clear();
        (void)f.buffer.GetFillRatio();
        (void)f.buffer.GetLatencyEstimate(1.0);
    }
    writer.join();
    EXPECT_FALSE(f.buffer.GetClientName().empty());
}

} // namespace
} // namespace Velmo::Audio::IO::TCPIO
