#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FilterFixture.h"
#include "PathRelay.h"
#include "PluginsFilters/NetMixer/NetworkClientFilter.h"
#include "PluginsFilters/NetMixer/NetworkServerFilter.h"
#include "Support/SanitizedBuild.h"
#include "Support/TimeKeeping.h"

// A Network Send streaming to a Network Receive in real time through a relay whose link
// carries 60 % of the stream for 3 s: the sender leaves unsent what would wait too long, so
// the receiver gets about 60 % of the audio, with its positions falling behind the sender's
// timeline by all that was left out. The receiver has to play what comes rather than wait for
// frames that would be fresher, keep the delay bounded, show the audio it left out in its gap
// counters, and play whole again soon after the cap ends. The same on a virtual clock, judged
// in every run: NetworkAudioBuffer's ALinkSlowerThanTheStreamPlaysWhatArrives; here the
// figures hold where the machine kept time.

namespace Velmo::Audio::DSP::Filters
{
namespace
{

using IO::TCPIO::Testing::CPathRelay;
using IO::TCPIO::Testing::PlayedSampleDelay;
using Tests::CTimeKeeping;
using Clock = std::chrono::steady_clock;

constexpr double CappedRate = 48000.0;
constexpr int CappedBlock = 256;
constexpr double CappedPeriod = CappedBlock / CappedRate;
constexpr double CapFrom = 1.5, CapTo = 4.5, CappedEnd = 6.5;

struct SCappedRun
{
    double before = 0.0;                     // delay of the last block played before the cap
    int cappedReads = 0, cappedPlayed = 0;   // from a second into the cap to its end
    double worstCapped = 0.0;                // the most delay played then
    int afterReads = 0, afterPlayed = 0;     // from a second after the cap on
    double worstAfter = 0.0;
    IO::TCPIO::CNetworkAudioBuffer::SGapCounters gaps;
    double lateFramesShown = 0.0;            // the bus's "Late Frames"
    long long senderDrops = 0;               // the send bus's "Send Overruns"
};

SCappedRun RunCapped(int level, CTimeKeeping& timing)
{
    SFixture<CNetworkServerFilter> receiver(CappedRate, CappedBlock, 2, "QX Gainhall");
    receiver.Set(CNetworkServerFilter::ParamBuffer, level);
    CPathRelay relay(ListenOnThisMachine(receiver));
    relay.SetDelay(0.02);
    SFixture<CNetworkClientFilter> sender(CappedRate, CappedBlock, 2);
    sender.Set(CNetworkClientFilter::ParamScope, 1);
    sender.Set(CNetworkClientFilter::ParamPort, relay.GetPort());
    sender.Set(CNetworkClientFilter::ParamSend, 1);
    const double streamBytes = (2.0 * CappedBlock * sizeof(float) + 150.0) / CappedPeriod;
    const auto start = Clock::now() + std::chrono::milliseconds(20);
    const auto at = [&](double t) {
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t));
    };
    // When each sender block ran (written before the block is sent, read by the receiver's
    // thread only for blocks it plays, which came after).
    const int64_t blocks = int64_t(CappedEnd / CappedPeriod) + 2;
    std::vector<std::atomic<double>> sentAt(size_t(blocks + 1));
    std::atomic<bool> stop{false};
    // Channel 1 carries the running sample index, channel 0 noise-free audio.
    std::thread sending([&] {
        for (int64_t k = 0; !stop && k < blocks; ++k)
        {
            const double t = double(k) * CappedPeriod;
            timing.SleepUntil(at(t));
            relay.SetCap(t >= CapFrom && t < CapTo ? 0.6 * streamBytes : 0.0);
            for (int i = 0; i < CappedBlock; ++i)
            {
                sender.input.data[0][size_t(i)] = 0.25f;
                sender.input.data[1][size_t(i)] = float(k * CappedBlock + i + 1);
            }
            sentAt[size_t(k)] = std::chrono::duration<double>(Clock::now() - start).count();
            sender.Run();
        }
    });
    SCappedRun r;
    for (int64_t j = 0; double(j) * CappedPeriod < CappedEnd; ++j)
    {
        const double t = double(j) * CappedPeriod + 0.0005;
        timing.SleepUntil(at(t));
        const bool played = receiver.Run();
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        double delay = PlayedSampleDelay(now, receiver.output.data[1][0], CappedBlock, CappedRate, blocks,
                                         [&](int64_t k) { return sentAt[size_t(k)].load(); });
        if (!played || std::isnan(delay))
            delay = 0.0;
        if (t < CapFrom)
            r.before = played ? delay : r.before;
        else if (t >= CapFrom + 1.0 && t < CapTo)
        {
            ++r.cappedReads;
            r.cappedPlayed += played ? 1 : 0;
            r.worstCapped = std::max(r.worstCapped, delay);
        }
        else if (t >= CapTo + 1.0)
        {
            ++r.afterReads;
            r.afterPlayed += played ? 1 : 0;
            r.worstAfter = std::max(r.worstAfter, delay);
        }
    }
    stop = true;
    sending.join();
    receiver.filter.UpdateOutputParams();
    r.gaps = receiver.filter.GetGapCounters();
    r.lateFramesShown = receiver.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputLateFrames);
    r.senderDrops = sender.filter.GetStaleFrameCount();
    return r;
}

// "Rcv Buffer" none and 4800, side by side. About 60 % arrives while capped; the underruns
// between the pieces cost each restart its level, so a third of the reads playing is far from
// the nothing of a receiver that waits for fresher frames, with room for a loaded machine.
// The delay is what the sender's queue, the relay and the level add (0.2 to 0.35 s measured),
// against the 1.2 s of a queue that grew all along. A second after the cap the stream plays
// whole at about its delay from before. Under any load the sender drops frames while capped
// and the bus shows every late frame it counted; the rest holds where the threads kept time to
// 5 ms (a stall longer than a level is a gap of its own).
TEST(NetworkCappedLink, PlaysWhatArrivesWithABoundedDelayAndRecovers)
{
    const int levels[] = {0, 4800};
    CTimeKeeping timing(0.005);
    SCappedRun runs[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] { runs[i] = RunCapped(levels[i], timing); });
    for (std::thread& t : threads)
        t.join();
    const bool kept = timing.Judges("what plays and its delay while capped and after");
    const double slack = Velmo::Tests::SanitizedBuild ? 2.0 : 1.0;
    for (int i = 0; i < 2; ++i)
    {
        const SCappedRun& r = runs[i];
        SCOPED_TRACE(levels[i]);
        std::printf("level %d: %d of %d reads played while capped, delay %.0f ms before, at most %.0f ms capped, "
                    "%.0f ms after; %d of %d played after; %d underruns, %d late frames; sender dropped %lld\n",
                    levels[i], r.cappedPlayed, r.cappedReads, r.before * 1000.0, r.worstCapped * 1000.0,
                    r.worstAfter * 1000.0, r.afterPlayed, r.afterReads, r.gaps.underruns, r.gaps.lost, r.senderDrops);
        EXPECT_GT(r.senderDrops, 0);
        EXPECT_EQ(r.lateFramesShown, double(r.gaps.lost));
        if (!kept)
            continue;
        EXPECT_GT(r.cappedPlayed, r.cappedReads / 3);
        EXPECT_LT(r.worstCapped, 0.6 * slack);
        EXPECT_GE(r.afterPlayed, r.afterReads * 9 / 10);
        EXPECT_LT(r.worstAfter, r.before + 0.1 * slack);
        // The restart that waited for fresher frames left arrived audio out.
        EXPECT_GT(r.gaps.lost, 0);
    }
}

} // namespace
} // namespace Velmo::Audio::DSP::Filters
