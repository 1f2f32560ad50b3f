#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AudioBlock.h"
#include "FilterFixture.h"
#include "PathRelay.h"
#include "PluginsFilters/NetMixer/NetworkAudioBuffer.h"
#include "PluginsFilters/NetMixer/NetworkClientFilter.h"
#include "PluginsFilters/NetMixer/NetworkDriftControl.h"
#include "PluginsFilters/NetMixer/NetworkLatencyEstimator.h"
#include "PluginsFilters/NetMixer/NetworkServerFilter.h"
#include "Support/SanitizedBuild.h"
#include "Support/TimeKeeping.h"

// Drift compensation between two clocks that run apart in real time: a Network Send and a
// Network Receive, each run by a thread of its own that paces its periods on its own clock
// (the sender's scaled), streaming through a relay that stands for the path. The estimate has
// to come from the stream as it arrives (frames in whole packets, at the phase the two
// schedules happen to have, jittered by the path), not from a test that hands the receiver
// each block in lockstep. A loaded machine's stalls blur the arrivals the estimate comes from
// and cost gaps whatever the drift: the tight figures are judged only when the threads kept
// time (the fits themselves are shown on virtual clocks in DriftLineTest, the converter's fill
// at late blocks in NetworkAudioBufferTest).

namespace Velmo::Audio::DSP::Filters
{
namespace
{

using IO::TCPIO::Testing::CPathRelay;
using Tests::CTimeKeeping;
using Clock = std::chrono::steady_clock;

constexpr double ClockRate = 48000.0;
constexpr int ClockBlock = 256;

struct SClockCase
{
    const char* name;
    double ppm;            // the sender's clock against the receiver's
    double delay, jitter;  // the path's, seconds
    int level = 2048;      // "Rcv Buffer"
    double lateFrom = -1.0; // from then on one packet a second goes a period late (s; -1: none)
};

struct SClockRun
{
    double ratio = 1.0, shown = 0.0;  // at the end
    double worstShown = 0.0;          // the most "Drift" showed, either way, all along
    bool known = false;               // the receiver corrected or showed a drift at the end
    double correctingAt = -1.0;       // when the converter first corrected
    IO::TCPIO::CNetworkAudioBuffer::SGapCounters gaps;
    std::vector<double> gapTimes; // seconds into the run at which a gap was counted
    long long senderDrops = 0;    // frames the sender left unsent as stale
    double dropouts = 0.0;        // "Drop Outs" at the end
    int connections = 0;          // the sender's streams (more than one: it reconnected)
};

// "Drop Outs" for the gaps counted under their causes: the count up to 100, then 101 ("100+"),
// which a stalled machine's run reaches.
int ShownDropouts(const IO::TCPIO::CNetworkAudioBuffer::SGapCounters& gaps)
{
    return std::min(gaps.underruns + gaps.overruns + gaps.sheds + gaps.lost, 101);
}

// Runs the pair for `seconds`; the receiver's thread reads the outputs after every block. Both
// threads sleep to their deadlines through `timing`.
SClockRun RunClocks(const SClockCase& c, double seconds, CTimeKeeping& timing)
{
    SFixture<CNetworkServerFilter> receiver(ClockRate, ClockBlock, 2, "QX Gainhall");
    // By default a level well above the drift of the first 10 s (800 ppm: 384 samples), so
    // that only the estimate decides whether a gap comes.
    receiver.Set(CNetworkServerFilter::ParamBuffer, c.level);
    receiver.Set(CNetworkServerFilter::ParamDriftComp, 1);
    CPathRelay relay(ListenOnThisMachine(receiver));
    relay.SetDelay(c.delay, c.jitter);
    SFixture<CNetworkClientFilter> sender(ClockRate, ClockBlock, 2);
    sender.Set(CNetworkClientFilter::ParamScope, 1);
    sender.Set(CNetworkClientFilter::ParamPort, relay.GetPort());
    sender.Set(CNetworkClientFilter::ParamSend, 1);

    const auto start = Clock::now() + std::chrono::milliseconds(20);
    const auto at = [&](double t) {
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t));
    };
    std::atomic<bool> stop{false};
    // The sender's clock makes a period every ClockBlock / ClockRate / (1 + ppm) seconds.
    std::thread sending([&] {
        for (int64_t k = 0; !stop; ++k)
        {
            const double period = ClockBlock / ClockRate / (1.0 + c.ppm * 1e-6);
            // A late packet is sent with the next one, a period after its time.
            const bool late =
                c.lateFrom >= 0.0 && double(k) * period >= c.lateFrom && k % int64_t(ClockRate / ClockBlock) == 0;
            timing.SleepUntil(at(double(k + (late ? 1 : 0)) * period));
            for (int i = 0; i < ClockBlock; ++i)
                sender.input.data[0][size_t(i)] = sender.input.data[1][size_t(i)] =
                    0.25f * float(std::sin(0.05 * double(k * ClockBlock + i)));
            sender.Run();
        }
    });
    SClockRun r;
    for (int64_t k = 0; double(k) * ClockBlock / ClockRate < seconds; ++k)
    {
        timing.SleepUntil(at(double(k) * ClockBlock / ClockRate + 0.0005));
        receiver.Run();
        if (r.correctingAt < 0.0 && receiver.filter.IsCorrecting())
            r.correctingAt = double(k) * ClockBlock / ClockRate;
        const auto gaps = receiver.filter.GetGapCounters();
        const int count = gaps.underruns + gaps.overruns + gaps.sheds + gaps.lost;
        for (int g = int(r.gapTimes.size()); g < count; ++g)
            r.gapTimes.push_back(double(k) * ClockBlock / ClockRate);
        receiver.filter.UpdateOutputParams();
        r.shown = receiver.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputDrift);
        r.worstShown = std::max(r.worstShown, std::fabs(r.shown));
    }
    stop = true;
    sending.join();
    r.ratio = receiver.filter.GetDriftRatio();
    r.known = r.ratio != 1.0 || r.shown != 0.0;
    r.gaps = receiver.filter.GetGapCounters();
    r.dropouts = receiver.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputDropouts);
    r.senderDrops = sender.filter.GetStaleFrameCount();
    r.connections = relay.GetConnections();
    return r;
}

// A sender 800 ppm fast or slow on a clean path: 20 s in, the correction is within 5 ppm of
// the truth and "Drift" shows it. Two equal clocks over a path of 20 +- 2 ms:
// "Drift" never shows more than 10 ppm and the correction stays within 10 ppm of 1 (why 10:
// see the bound below). The three run side by side. Under any load an estimate shown is the
// right drift (within 50 ppm: a sign or a scale wrong is far outside) and stays in force to the
// end unless the sender restarted its stream (a stall costs gaps, not the drift), and every gap
// was counted once; on a busy machine (up to three threads ready per core) the estimate has
// formed by the end; 5 and 10 ppm and no overrun are figures of a machine that kept time to 3 ms.
TEST(NetworkDriftClocks, RealClocksApartAreFoundAndEqualOnesOverAJitteryPathAreLeftAlone)
{
    const SClockCase cases[] = {
        {"sender 800 ppm fast", 800.0, 0.0, 0.0},
        {"sender 800 ppm slow", -800.0, 0.0, 0.0},
        {"equal clocks, 20 +- 2 ms", 0.0, 0.02, 0.002},
    };
    // Held to 5 ppm where the machine kept time: the estimate came within 3.7 ppm of 800 in 60
    // runs, 20 of them on two cores beside two busy loops (the benchmark finds 100 ppm within 5
    // ppm for a minute). A build that runs several times slower keeps the check, with room.
    const double tolerance = Tests::SanitizedBuild ? 20.0 : 5.0;
    // Equal clocks over 20 +- 2 ms are held to what that path honestly gives. The estimate
    // waits for a standard error of 2 ppm and the first one taken stands for the rest of the
    // run. Each half second's earliest of about 94 frames, jittered over 4 ms, scatters by
    // about 4 ms / 95 = 42 us; a line through 30 to 40 of them over the 15 to 20 s the fit
    // spans is known to 1.5 to 2 ppm (1 ppm over 15 s is 15 us): the estimate forms late in
    // the run, if at all. On a virtual clock (the test below, and 4000 seeds of it) the error
    // the fit claims is honest and "Drift" stays within 6 ppm. A real machine moves the
    // earliest arrivals themselves: a wake-up floor 50 us higher for the rest of the run (a
    // thread of the relay, the server or the reader; within keeping time to 3 ms many times
    // over) shows as up to 8 ppm on the same virtual clock, 100 us as up to 12. 10 ppm leaves
    // that room and is half the 20 ppm at which the converter would engage: equal clocks are
    // still left alone.
    const double equalTolerance = Tests::SanitizedBuild ? 20.0 : 10.0;
    const double anyLoad = 50.0;
    CTimeKeeping timing(0.003);
    SClockRun runs[3];
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] { runs[i] = RunClocks(cases[i], 20.0, timing); });
    for (std::thread& t : threads)
        t.join();
    const bool kept = timing.Judges("the drift within 5 ppm (equal clocks 10), no overrun");
    for (int i = 0; i < 3; ++i)
    {
        const SClockCase& c = cases[i];
        const SClockRun& r = runs[i];
        SCOPED_TRACE(c.name);
        std::printf("%s: correction %+.1f ppm, \"Drift\" %+.0f ppm, at most %.0f ppm all along; %d overruns\n", c.name,
                    (1.0 - r.ratio) * 1e6, r.shown, r.worstShown, r.gaps.overruns);
        const double within = kept ? (c.ppm != 0.0 ? tolerance : equalTolerance) : anyLoad;
        // An estimate must form unless the machine was past the busy one the tests are held to,
        // or starved the clocks for seconds on end (7 s of a 20 s run left none formed). One
        // shown must still be in force at the end unless the sender reconnected (a new stream
        // starts over), however loaded the machine.
        const bool shownOnOneStream = r.worstShown > 0.0 && r.connections == 1;
        if (c.ppm != 0.0 && (r.known || shownOnOneStream || (timing.Bearable() && timing.GetLongestCrowding() < 1.0)))
        {
            ASSERT_TRUE(r.known) << "at most " << r.worstShown << " ppm shown, " << r.connections << " connections";
            EXPECT_NEAR((1.0 - r.ratio) * 1e6, c.ppm, within);
            EXPECT_NEAR(r.shown, c.ppm, within);
        }
        else if (c.ppm != 0.0)
            std::printf("%s: no estimate formed on a machine with %.1f threads ready per core, crowded for %.1f s\n",
                        c.name, timing.GetReadyPerCore(), timing.GetLongestCrowding());
        else
        {
            EXPECT_NEAR(r.ratio, 1.0, within * 1e-6);
            EXPECT_NEAR(r.shown, 0.0, within);
            if (kept)
            {
                EXPECT_LE(r.worstShown, equalTolerance);
            }
        }
        // The fill never ran away (a level of 2048 leaves an uncorrected drift no gap within
        // the run: the benchmark holds the default level for a minute). A stall of the machine
        // longer than the level underruns whatever the drift, so underruns are only told (an
        // underrun whose restart leaves out late audio is one late-frames gap); every gap is
        // counted once under one cause.
        if (kept)
        {
            EXPECT_EQ(r.gaps.overruns, 0);
        }
        EXPECT_EQ(ShownDropouts(r.gaps), int(r.dropouts));
        if (r.gaps.underruns + r.gaps.sheds > 0)
            std::printf("%s: %d underruns, %d sheds, the first at %.2f s (the sender dropped %lld frames)\n", c.name,
                        r.gaps.underruns, r.gaps.sheds, r.gapTimes.empty() ? -1.0 : r.gapTimes[0], r.senderDrops);
    }
}

// A stall costs a gap, not the drift: the clocks did not change. A sender 800 ppm slow on a
// virtual clock, "Rcv Buffer" 2048, the estimate formed by 14 s; then a stall of 200 ms (more
// than the level), and the run goes on to 20 s. Whichever end stalled, the estimate stays in
// force at every read after it, and at the end it is still the sender's drift. A path that held
// the stream and lets it through a little at a time makes the restart leave out the stale audio
// and wait for the level: its underrun is counted again as late audio while playback stands,
// which must still read as the same gap.
TEST(NetworkDriftClocks, AStallOnAVirtualClockKeepsTheEstimate)
{
    using IO::TCPIO::CNetworkAudioBuffer;
    using IO::TCPIO::Testing::CAudioBlock;
    constexpr double T0 = 10.0, Ppm = -800.0, At = T0 + 14.0, Stall = 0.2, End = T0 + 20.0;
    enum EStall
    {
        PathHolds,    // frames held, then let through in batches that double
        SenderStalls, // the sender's periods wait, then it sends what it owes at once
        ReaderStalls, // the reads wait, then catch up back to back
    };
    const struct
    {
        const char* name;
        EStall stall;
        bool gap; // the stall costs one (a stalled reader catches up on what came meanwhile)
    } cases[] = {
        {"the path holds the stream", PathHolds, true},
        {"the sender stalls", SenderStalls, true},
        {"the reader stalls", ReaderStalls, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CNetworkAudioBuffer buffer;
        buffer.Setup(1, 32768);
        buffer.Reset(ClockRate);
        buffer.SetConfiguredTarget(2048);
        const double period = ClockBlock / ClockRate / (1.0 + Ppm * 1e-6);
        const int64_t from = int64_t((At - T0) / period);
        const auto sent = [&](int64_t k) {
            const double t = T0 + double(k + 1) * period;
            return c.stall == SenderStalls && t >= At && t < At + Stall ? At + Stall : t;
        };
        const auto arrives = [&](int64_t k) {
            if (c.stall != PathHolds || k < from)
                return sent(k);
            int b = 0; // batch b holds blocks from + 2^b - 1 on
            while (k >= from + (int64_t(2) << b) - 1)
                ++b;
            return std::max(sent(k), sent(from) + Stall + 0.04 * b);
        };
        const auto readAt = [&](int64_t j) {
            const double t = T0 + double(j + 1) * ClockBlock / ClockRate + 0.0005;
            if (c.stall != ReaderStalls || t < At || t >= At + Stall)
                return t;
            return At + Stall + 1e-5 * (t - At) * ClockRate / ClockBlock; // back to back, 10 us apart
        };
        CAudioBlock block(1, ClockBlock), out(1, ClockBlock);
        CNetworkAudioBuffer::SConverterFacts converter; // "Drift Comp" off: the estimate is shown
        CNetworkAudioBuffer::SCorrection last;
        int64_t k = 0, j = 0;
        bool knownAtStall = false;
        int forgotten = 0;
        while (readAt(j) < End)
        {
            if (arrives(k) <= readAt(j))
            {
                block.Ramp(int(k * ClockBlock));
                buffer.Write(&block.streams, ClockBlock, nullptr, double(k + 1) * ClockBlock / ClockRate, arrives(k));
                ++k;
                continue;
            }
            const double t = readAt(j++);
            buffer.Read(out.streams, ClockBlock, nullptr, t);
            last = buffer.Correct(converter);
            const bool known = last.ratio != 1.0 || last.drift != 0.0;
            if (t < At)
                knownAtStall = known;
            else
                forgotten += !known;
        }
        const auto gaps = buffer.GetGapCounters();
        std::printf("%s: \"Drift\" %+.1f ppm at the end, forgotten at %d reads; %d underruns, %d lost, %d overruns\n",
                    c.name, last.drift * 1e6, forgotten, gaps.underruns, gaps.lost, gaps.overruns);
        ASSERT_TRUE(knownAtStall);
        EXPECT_EQ(gaps.underruns + gaps.lost + gaps.overruns > 0, c.gap);
        EXPECT_EQ(forgotten, 0);
        EXPECT_NEAR(last.drift * 1e6, Ppm, 5.0);
        EXPECT_NEAR((1.0 - last.ratio) * 1e6, Ppm, 5.0);
    }
}

// While the converter corrects a sender 500 ppm fast, the fill before a read runs down between
// the reads where two of its packets meet one; at "Rcv Buffer" two blocks, a packet that comes a
// period late then finds less than a block left, unless the correction keeps the fill at its
// level. One packet a second goes late from 13 s on: once the correction runs, at most a few
// of them (a stall of the machine beside them) are gaps; a fill left to run down makes nearly
// every one a gap. Only gaps at the late packets count: a loaded machine's stalls elsewhere
// are no sign of the fill. Under any load every gap is counted once, and on a busy machine (up
// to three threads ready per core) it
// corrects before the end; correcting by 13 s and the few gaps are figures of a machine that
// kept time to 3 ms (the same fill at late blocks on a virtual clock: NetworkAudioBuffer's
// LateBlocksFindTheCushionWhileTheWriterCorrectsDrift).
TEST(NetworkDriftClocks, CorrectedDriftKeepsTheLevelForALatePacket)
{
    SClockCase c{"sender 500 ppm fast, late packets", 500.0, 0.0, 0.0};
    c.level = 2 * ClockBlock;
    c.lateFrom = 13.0;
    CTimeKeeping timing(0.003);
    const SClockRun r = RunClocks(c, 21.0, timing);
    // As for the estimate above: a machine that starved the clocks for seconds on end may leave
    // the correction unstarted; that is told, not judged.
    if (timing.Bearable() && timing.GetLongestCrowding() < 1.0)
    {
        ASSERT_GE(r.correctingAt, 0.0);
    }
    else if (r.correctingAt < 0.0)
        std::printf("%s: no correction on a machine with %.1f threads ready per core, crowded for %.1f s\n", c.name,
                    timing.GetReadyPerCore(), timing.GetLongestCrowding());
    // The late packets' times: every `every` sender periods from 13 s on.
    const double sendPeriod = ClockBlock / ClockRate / (1.0 + c.ppm * 1e-6);
    const double every = double(int64_t(ClockRate / ClockBlock)) * sendPeriod;
    int late = 0;
    for (const double t : r.gapTimes)
    {
        const double at = std::round(t / every) * every;
        late += at >= c.lateFrom && t >= at - sendPeriod && t <= at + 4.0 * sendPeriod;
    }
    std::printf("%s: correcting from %.2f s, %d gaps at the late packets (%d underruns in all)\n", c.name,
                r.correctingAt, late, r.gaps.underruns);
    if (timing.Judges("correcting before 13 s, at most 3 gaps at the late packets"))
    {
        EXPECT_LT(r.correctingAt, 13.0);
        EXPECT_LE(late, Tests::SanitizedBuild ? 8 : 3);
        EXPECT_EQ(r.gaps.overruns, 0);
    }
    // Every gap is counted once under one cause (an underrun whose restart leaves out late
    // audio is one late-frames gap).
    EXPECT_EQ(ShownDropouts(r.gaps), int(r.dropouts));
}

// Equal clocks over the path above (20 +- 2 ms, in order as TCP delivers) for the same 20 s,
// on a virtual clock, over 200 seeds: the arrivals and the reads (a period apart, half a
// millisecond into it) go through the timing lines and the drift control as the receiver runs
// them, with nothing of a machine's own lateness. In most seeds the estimate forms (it waits
// for a standard error of 2 ppm); where it does, it lies within three of the standard errors
// it claims (but in one seed in a hundred), and "Drift" never shows more than 6 ppm: the
// estimate does not wander beyond what the path's jitter leaves.
TEST(NetworkDriftClocks, EqualClocksOverAJitteryPathOnAVirtualClockShowOnlyWhatTheJitterLeaves)
{
    using IO::TCPIO::CNetworkDriftControl;
    using IO::TCPIO::CNetworkLatencyEstimator;
    constexpr double Period = ClockBlock / ClockRate, T0 = 10.0;
    constexpr int Seeds = 200;
    int formed = 0, outside = 0;
    double worstShown = 0.0;
    for (int seed = 0; seed < Seeds; ++seed)
    {
        std::mt19937 random(uint32_t(1000 + seed));
        std::uniform_real_distribution<double> spread(-1.0, 1.0);
        CNetworkLatencyEstimator timing;
        timing.Reset(ClockRate);
        CNetworkDriftControl control;
        int64_t sent = 0;
        double arrival = 0.0;
        const auto next = [&] {
            arrival = std::max(T0 + double(sent + 1) * Period + 0.02 + 0.002 * spread(random), arrival);
        };
        next();
        for (int64_t k = 0; double(k + 1) * Period <= 20.0; ++k)
        {
            const double readAt = T0 + double(k + 1) * Period + 0.0005;
            for (; arrival <= readAt; next())
                timing.Arrived(double(++sent) * Period, arrival);
            const CNetworkLatencyEstimator::SDrift drift = timing.Advance(readAt, ClockBlock);
            CNetworkDriftControl::SFacts facts;
            facts.n = ClockBlock;
            facts.sampleRate = ClockRate;
            facts.playing = true;
            facts.compensating = true;
            facts.drift = drift.drift;
            facts.error = drift.error;
            facts.steady = drift.steady;
            facts.byFill = drift.byFill;
            facts.fill = facts.level = 2048;
            const bool known = control.IsKnown();
            control.Step(facts);
            if (!known && control.IsKnown())
            {
                ++formed;
                outside += std::fabs(control.GetDisplay()) > 3.0 * drift.error;
            }
            worstShown = std::max(worstShown, std::fabs(std::round(control.GetDisplay() * 1e6)));
        }
    }
    std::printf("estimate formed in %d of %d seeds, %d outside three standard errors; \"Drift\" at most %.0f ppm\n",
                formed, Seeds, outside, worstShown);
    EXPECT_GE(formed, Seeds / 2);
    EXPECT_LE(outside, formed / 100);
    EXPECT_LE(worstShown, 6.0);
}

} // namespace
} // namespace Velmo::Audio::DSP::Filters
