#include "PluginsFilters/NetMixer/NetworkAudioBuffer.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AudioBlock.h"

namespace Velmo::Audio::IO::TCPIO
{
namespace
{

using Testing::CAudioBlock;

// A sender that streams a ramp (sample k of the sender's timeline is k + 1, so that silence
// reads 0) to a receiving buffer read in time on a virtual clock; it stops sending at a block,
// its new connection resets the buffer (as a server does on "Connect") and it resumes as a new
// stream on its own timeline. Whatever the receiver plays, each break in the ramp after
// playback began (a silent stretch and the jump where it resumes are one) is a gap found, and
// every gap found is counted once: a reset that cuts playback leaving audio unplayed, or
// followed by silence, counts one; one that finds all played and the new stream there at the
// next read counts none.
struct SReconnectCase
{
    const char* what;
    int level;    // "Rcv Buffer", samples
    int dropAt;   // the block from which the sender sends nothing
    int resetAt;  // the block at which its new connection resets the buffer
    int resumeAt; // the block from which it sends again
    int gaps;     // gaps the audio shows
};

TEST(NetworkReconnectGaps, EveryGapAReconnectMakesIsCounted)
{
    constexpr double Rate = 48000.0, T0 = 5.0;
    constexpr int N = 256, Blocks = 600;
    constexpr double Period = N / Rate;
    const SReconnectCase cases[] = {
        {"away until the buffer ran out", 4 * N, 200, 300, 300, 1},
        {"back before the buffer ran out", 4 * N, 200, 202, 202, 1},
        {"back at once", 4 * N, 200, 200, 200, 1},
        {"back at once, all played", 0, 200, 200, 200, 0},
        {"all played, the new stream later", 0, 200, 200, 203, 1},
        {"back before playback began", 8 * N, 2, 3, 3, 0},
    };
    for (const SReconnectCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CNetworkAudioBuffer buffer;
        buffer.Setup(1, 16384);
        buffer.Reset(Rate);
        buffer.SetConfiguredTarget(c.level);
        CAudioBlock block(1, N), out(1, N);
        int64_t streamStart = 0; // the sender's block at which the current connection began
        int found = 0;
        float expected = 0.0f;
        bool started = false, inGap = false, playedLast = false;
        for (int k = 0; k < Blocks; ++k)
        {
            const double sentAt = T0 + double(k + 1) * Period;
            if (k == c.resetAt)
            {
                buffer.Reset(Rate);
                streamStart = k;
            }
            if (k < c.dropAt || k >= c.resumeAt)
            {
                block.Ramp(k * N + 1);
                buffer.Write(&block.streams, N, nullptr, double(int64_t(k + 1 - streamStart) * N) / Rate,
                             sentAt + 0.002);
            }
            playedLast = buffer.Read(out.streams, N, nullptr, sentAt + 0.0027);
            for (int i = 0; i < N; ++i)
            {
                const float v = out.data[0][size_t(i)];
                if (!started && v == 0.0f)
                    continue; // the silence before the stream is no gap
                if (started && v != expected && !inGap)
                    ++found;
                started = true;
                inGap = v == 0.0f;
                if (v != 0.0f)
                    expected = v + 1.0f;
            }
        }
        const auto gaps = buffer.GetGapCounters();
        std::printf("%s: %d found; %d underruns, %d overruns, %d sheds, %d lost\n", c.what, found, gaps.underruns,
                    gaps.overruns, gaps.sheds, gaps.lost);
        EXPECT_TRUE(playedLast);
        EXPECT_EQ(found, c.gaps);
        EXPECT_EQ(gaps.underruns + gaps.overruns + gaps.sheds + gaps.lost, found);
        EXPECT_EQ(buffer.GetDropouts(), found);
    }
}

// A connection thread that streams and now and then reconnects (resets the buffer) while the
// audio thread reads: the two meet on the reset's gap (run under tsan), and the counters the
// reader sees only grow, their sum the dropout count.
TEST(NetworkReconnectGaps, ReconnectsWhileTheAudioThreadReadsAreCountedCleanly)
{
    CNetworkAudioBuffer buffer;
    buffer.Setup(2, 8192);
    buffer.Reset(48000.0);
    buffer.SetConfiguredTarget(256);
    std::atomic<bool> done{false};
    std::thread connection([&] {
        CAudioBlock block(2, 128);
        for (int i = 0; i < 4000; ++i)
        {
            if (i % 97 == 96)
                buffer.Reset(48000.0);
            buffer.Write(&block.streams, 128, nullptr);
        }
        done = true;
    });
    CAudioBlock out(2, 128);
    int last = 0;
    bool ordered = true;
    for (int i = 0; i < 4000 || !done; ++i)
    {
        buffer.Read(out.streams, 128, nullptr);
        const auto gaps = buffer.GetGapCounters();
        const int sum = gaps.underruns + gaps.overruns + gaps.sheds + gaps.lost;
        ordered = ordered && sum >= last;
        last = sum;
    }
    connection.join();
    EXPECT_TRUE(ordered);
    const auto gaps = buffer.GetGapCounters();
    std::printf("%d underruns, %d overruns, %d sheds, %d lost\n", gaps.underruns, gaps.overruns, gaps.sheds,
                gaps.lost);
    EXPECT_EQ(buffer.GetDropouts(), gaps.underruns + gaps.overruns + gaps.sheds + gaps.lost);
}

} // namespace
} // namespace Velmo::Audio::IO::TCPIO
