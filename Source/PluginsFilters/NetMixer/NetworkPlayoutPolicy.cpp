#include "PluginsFilters/NetMixer/NetworkPlayoutPolicy.h"

#include <algorithm>

namespace Velmo::Audio::IO::TCPIO
{

namespace
{

// The least audio playback keeps buffered at a read, in time (whole blocks), when the writer
// runs below the audio threads' priority: a host that runs a period or two late and then
// catches up (JACK after a late wake-up) reads before the frames it needs have been written;
// at periods of 1-3 ms that happens every few seconds, and two blocks of cushion at 64
// samples, one at 128, ride it out. Periods of this length and more keep one block: their
// latency stays where it was.
constexpr double MinimumLeadSeconds = 0.004;
// Playback settles on its level over two windows of this many seconds (each at least 8
// reads): when the least fill before a read over both stayed this cushion or more above the
// level, the excess is shed, so a burst adds latency for half a second, not until the next
// dropout. Two windows keep the late writes of a sender that is late now and then in the
// evidence.
constexpr double SettleWindow = 0.25;
constexpr int SettleCushion = 32;
// The fastest a sender's clock drift moves the fill, per played sample (the drift tracking
// ignores more). A rise of the least fill faster than this is a burst.
constexpr double MaxDriftRate = 0.001;
// The least cushion kept above one block once an underrun showed that the host runs a read
// before the sender's block of the period before has come (JACK running two periods back to
// back, a sender's period run late): the late block plays when it comes, and the next late one
// finds the cushion waiting.
constexpr int MinJitterCushion = 64;
// What the cushion needs beyond that block while the writer's resampler converts to correct
// the drift: its blocks are then a sample longer or shorter and the correction lets up to 16
// samples go before it pays them back, so the fill sits up to that far below the level
// playback restarted at, and a late block there is a gap. The resampler adds the margin after
// the restart (the restart does not wait a block for it). A writer that passes its blocks
// through whole needs none.
constexpr int CushionMargin = 24;
// Seconds of steady playback before a cushion drains, the least and the most (the hold
// doubles for a host that underruns again within `DrainProof` seconds of a drain, halves for
// one that ran longer); the resampler's ratio change that drains it, in samples per played
// sample (1.7 cents: unheard, and no more than a clock's drift); what is left above one block
// for the resampler's blocks of a sample more or less.
constexpr double DrainHold = 4.0;
constexpr double MaxDrainHold = 64.0;
constexpr double DrainProof = 30.0;
constexpr double MaxDrainRate = 0.001;
constexpr int DrainKeep = 4;
// A restart that leaves out stale frames waits for current ones: a path that held the stream
// lets its backlog through within a few round trips (TCP's slow start after a retransmission),
// and the frames then come fresher than the first ones did. When they are no fresher after
// `StaleWaitLeast` seconds, or still stale after `StaleWaitMost`, none are coming: the link
// carries less than the stream (the sender skips what it cannot send, and the received
// positions fall behind its timeline for good) or its delay grew, and every frame would be
// left out. The restart then plays what comes, and so do the next ones until the frames are
// current again.
constexpr double StaleWaitLeast = 0.25;
constexpr double StaleWaitMost = 1.0;

} // namespace

bool CNetworkPlayoutPolicy::SRecentMinimum::Add(double value, double span, double window)
{
    if (value < current)
        current = value;
    used += span;
    if (used < window)
        return false;
    previous = current;
    current = HUGE_VAL;
    used = 0.0;
    return true;
}

void CNetworkPlayoutPolicy::Reset(double rate)
{
    sampleRate = std::isfinite(rate) && rate > 0.0 ? rate : 0.0;
    playing = false;
    dropoutFlag = false;
    staleWait = -1;
    lateAccepted = lateCountable = false;
    newStream = true;
    startDeferred = false;
    chosenTarget = 0;
    ForgetFillWatch();
    jitterCushion = 0;
    draining = false;
    drainFrom = 0.0;
    topUp = 0.0;
    sinceDrain = -1;
    drainHold = DrainHold;
    drainRate = 0.0;
}

void CNetworkPlayoutPolicy::ForgetFillWatch()
{
    leastFill.Clear();
    leastFillBefore = HUGE_VAL;
    settledFill = HUGE_VAL;
    steadyPlay = 0;
    steadyLeast = HUGE_VAL;
    drained = 0.0;
}

void CNetworkPlayoutPolicy::Resize(int samples)
{
    capacity = std::max(samples, 0);
    playing = false;
}

void CNetworkPlayoutPolicy::Flush()
{
    playing = false;
    startDeferred = false;
    newStream = true;
    dropoutFlag = true;
    staleWait = -1;
    lateCountable = false;
}

void CNetworkPlayoutPolicy::SetWriterBehindAudioThread(bool value) { minimumLead = value ? MinimumLeadSeconds : 0.0; }

void CNetworkPlayoutPolicy::Stop()
{
    playing = false;
    dropoutFlag = true;
    staleWait = -1;
}

bool CNetworkPlayoutPolicy::TakeLateDrop()
{
    const bool first = lateCountable;
    lateCountable = false;
    return first;
}

int CNetworkPlayoutPolicy::TargetLevel() const
{
    const int configured = configuredTarget.load(std::memory_order_relaxed);
    return configured != 0 ? configured : chosenTarget;
}

int CNetworkPlayoutPolicy::LeadCushion(int n) const
{
    if (minimumLead <= 0.0 || sampleRate <= 0.0 || n <= 0 || configuredTarget.load(std::memory_order_relaxed) != 0 ||
        capacity <= 0)
        return 0;
    // Whole blocks: a frame that comes late comes whole. At most a quarter of the ring.
    const double blocks = std::ceil(minimumLead * sampleRate / n - 1e-9) - 1.0;
    return std::clamp(int(std::max(blocks, 0.0)), 0, capacity / 4 / n) * n;
}

int CNetworkPlayoutPolicy::StartLevel(const SRead& read) const
{
    // The level holds the minimum lead's cushion, and after an underrun one for the host's
    // jitter as well.
    const int n = read.n;
    return std::max(
        {configuredTarget.load(std::memory_order_relaxed), n, read.lastWrite, n + LeadCushion(n) + jitterCushion});
}

int CNetworkPlayoutPolicy::StaleAtRestart(const SRead& read, int level, double behind, double usual,
                                          bool& startShort)
{
    // A restart after a gap plays audio that is still current: samples whose frames came so
    // late that they would play later than the level allows (a path that held the stream
    // and now lets it through a little at a time) are left out, and playback waits for the
    // frames that follow them. Only the newest samples that fit under the level stay; a
    // restart on fewer than the level needs at least half of it (and a block), and the late
    // frames behind them fill it up as they come.
    startShort = false;
    const double allowance = double(std::max(read.lastWrite, read.n)) + usual;
    if (behind <= allowance)
    {
        // Current frames: the wait is over, and a lateness taken as the path's is past.
        staleWait = -1;
        lateAccepted = false;
        return 0;
    }
    if (lateAccepted)
        return 0;
    // The wait counts from the first stale frames that come.
    if (staleWait >= 0)
        staleWait += read.n;
    else if (read.fill > 0)
    {
        staleWait = 0;
        staleFrom = behind;
    }
    if (staleWait >= 0 && sampleRate > 0.0 &&
        ((double(staleWait) >= StaleWaitLeast * sampleRate && behind >= staleFrom) ||
         double(staleWait) >= StaleWaitMost * sampleRate))
    {
        lateAccepted = true;
        staleWait = -1;
        return 0;
    }
    const int stale = int(std::clamp(behind - allowance, 0.0, double(level)));
    const int room = level - stale;
    const int drop = std::max(read.fill - room, 0);
    const int left = read.fill - drop;
    startShort = stale > 0 && left == room && room >= std::max(read.n, level / 2);
    return drop;
}

int CNetworkPlayoutPolicy::Start(const SRead& read, int level, bool startShort)
{
    const int n = read.n;
    // A new stream's first frames often come together (a sender's first frames after it
    // connected): more than a frame since the last read of a host on time does not tell when
    // the next ones come, so playback starts a read later, on the timing the frames keep then.
    // Started now it would keep only the newest block and underrun at the next read when the
    // frames come after the reads (one block is no cushion), or, kept whole, hold the rest in
    // surplus when they come before them. A restart after a gap does not wait (it keeps its
    // cushion), nor a host a block late or more (what came meanwhile is its own delay), nor a
    // first read that finds the stream there.
    const bool together =
        !read.firstRead && read.readLate < double(n) && read.writtenSinceRead > std::max(n, read.lastWrite);
    if (playing)
        return -1;
    if (read.fill >= level && together && newStream && !startDeferred)
    {
        startDeferred = true;
        return -1;
    }
    if (read.fill < level && !startShort)
        return -1;
    startDeferred = newStream = false;
    playing = true;
    staleWait = -1;
    chosenTarget = level;
    ForgetFillWatch();
    // A late start keeps what came while the host was late, so that the delay on the reader's
    // timeline is the level's, as on time: at most what came since the last read beyond a
    // block. A whole process that runs behind real time (a loaded machine, a test in lockstep)
    // reads late on the real clock with no more than a block in between.
    const int caughtUp = std::min(int(read.readLate), std::max(read.writtenSinceRead - n, 0));
    return std::min(read.fill, level + caughtUp);
}

int CNetworkPlayoutPolicy::Follow(const SRead& read)
{
    burstPending = false;
    drainRate = 0.0;
    if (!playing)
        return 0;
    const int n = read.n;
    // Playing frames that are current again ends a lateness taken as the path's.
    if (lateAccepted && read.behind <= double(std::max(read.lastWrite, n)) + read.usual)
        lateAccepted = false;
    const int shed = Settle(read);
    Drain(n, read.fill - shed);
    // Above the settled level by more than a packet's jitter and what drift could have added
    // since: a burst that settling will shed once it has proved itself.
    const double window = std::max(sampleRate * SettleWindow, 8.0 * n);
    burstPending = settledFill != HUGE_VAL && read.fill - shed > settledFill + std::max(read.lastWrite, n) +
                                                                     2.0 * MaxDriftRate * window + SettleCushion;
    return shed;
}

int CNetworkPlayoutPolicy::Settle(const SRead& read)
{
    const int n = read.n, fill = read.fill;
    const double window = std::max(sampleRate * SettleWindow, 8.0 * n);
    if (!leastFill.Add(double(fill), double(n), window))
        return 0;
    const double before = leastFillBefore;
    leastFillBefore = leastFill.previous;
    if (before == HUGE_VAL)
        return 0; // one window so far
    const double evidence = std::min(leastFill.previous, before);
    // Playback needs a block before each read, plus a cushion for jitter (a block once an
    // underrun showed that the host needs one), or the configured level when that is more; the
    // part of the fill that never went below it is shed oldest first.
    const int level = std::max(configuredTarget.load(std::memory_order_relaxed),
                               n + LeadCushion(n) + std::max(SettleCushion, CushionNow()));
    // Drift moves the evidence (the least of two windows) by at most this much from one
    // window to the next; what rises faster came in a burst. Dips follow as slowly (and not at
    // all while the drift is corrected), so the recovery after a late packet is no burst either.
    const double allowance = MaxDriftRate * window;
    // While the writer's resampler corrects a drift, the fill steps up by a write where a fast
    // sender's packets pass a read (two meet one), and the correction takes that out again
    // over the next cycle: no burst.
    const double step = writerConverts.load(std::memory_order_relaxed) ? double(std::max(read.lastWrite, n)) : 0.0;
    int excess = 0;
    if (settledFill == HUGE_VAL)
        excess = int(evidence) - level; // the surplus playback started with
    else if (evidence > settledFill + 2.0 * allowance + SettleCushion + step)
        excess = int(evidence - std::max(settledFill, double(level)));
    else
    {
        // While the drift is corrected (and no drain or top-up moves the fill), nothing moves
        // the level down: a lower least is late blocks, which the fill comes back from, and
        // coming back is no burst.
        const bool held = driftCorrected.load(std::memory_order_relaxed) && !draining && topUp <= 0.0;
        settledFill = std::max(evidence, held ? settledFill : settledFill - allowance);
        return 0;
    }
    if (excess < SettleCushion || excess > fill - level)
    {
        settledFill = evidence;
        return 0;
    }
    settledFill = evidence - excess;
    chosenTarget = std::max(chosenTarget - excess, level);
    leastFillBefore -= excess;
    return excess;
}

void CNetworkPlayoutPolicy::Drain(int n, int fill)
{
    drainRate = 0.0;
    steadyPlay = std::min<int64_t>(steadyPlay + n, int64_t(1) << 40);
    steadyLeast = std::min(steadyLeast, double(fill) + drained);
    if (sinceDrain >= 0)
        sinceDrain = std::min<int64_t>(sinceDrain + n, int64_t(1) << 40);
    if (sampleRate <= 0.0 || !driftCorrected.load(std::memory_order_relaxed))
        return;
    if (topUp > 0.0 && !draining && (topUp < CushionMargin || writerConverts.load(std::memory_order_relaxed)))
    {
        drainRate = -MaxDrainRate;
        topUp -= MaxDrainRate * n;
        drained -= MaxDrainRate * n;
        return;
    }
    if (jitterCushion > 0 && !draining && double(steadyPlay) >= drainHold * sampleRate)
    {
        // The settling level follows the fill down as the resampler drains it.
        draining = true;
        drainFrom = drained;
        drainCushion = jitterCushion;
        topUp = 0.0;
        jitterCushion = 0;
        sinceDrain = 0;
    }
    if (!draining)
        return;
    const int configured = configuredTarget.load(std::memory_order_relaxed);
    // The drain goes no lower than the jitter of the whole time since playback started
    // needs: the least fill before a read over it, with what the resampler took out or added
    // since, stays above the floor, as does that of the last windows. (The recent windows
    // alone miss a block that comes late every second or two, and the drain then ends in a
    // gap.) Where a block came late since (the least lies most of a block below the fill),
    // the cushion keeps its margin above that least, or the next late block at the low of
    // the fill's wander is a gap.
    const int lead = n + LeadCushion(n);
    const int floor = std::max(configured, lead + DrainKeep);
    const double since = steadyLeast - drained;
    const bool lateSeen = since < fill - 0.5 * n;
    if (std::min(leastFill.Get(), since) > double(floor) &&
        (!lateSeen || since > double(std::max(configured, lead + CushionMargin))))
    {
        drainRate = MaxDrainRate;
        drained += MaxDrainRate * n;
        return;
    }
    draining = false;
    // The level falls by what drained: all of the cushion, or what the jitter left of it. What
    // it left stays the cushion (settling does not shed it as a burst once the fill comes back
    // up after a late block), and another drain is tried after a further hold.
    const int taken = int(std::lround(drained - drainFrom));
    chosenTarget = std::max(chosenTarget - taken, std::max(configured, lead));
    jitterCushion = std::max(drainCushion - taken, 0);
    if (jitterCushion > 0)
        steadyPlay = 0;
}

int CNetworkPlayoutPolicy::CushionNow() const
{
    return draining ? std::max(drainCushion - int(std::lround(drained - drainFrom)), 0) : jitterCushion;
}

void CNetworkPlayoutPolicy::Underran(int n)
{
    Stop();
    lateCountable = true;
    // The host ran this read before the block it needed had come: the restart and the
    // settling keep a block's cushion from now on, so that the late block plays when it comes
    // instead of being skipped, and the next late one is no gap. The latency grows by the
    // cushion and is measured as it is.
    jitterCushion = std::max(n, MinJitterCushion);
    const int configured = configuredTarget.load(std::memory_order_relaxed);
    topUp = configured <= n + LeadCushion(n) + jitterCushion ? CushionMargin : 0.0;
    draining = false;
    if (sinceDrain >= 0)
        drainHold = double(sinceDrain) < DrainProof * sampleRate ? std::min(2.0 * drainHold, MaxDrainHold)
                                                                  : std::max(0.5 * drainHold, DrainHold);
    sinceDrain = -1;
}

} // namespace Velmo::Audio::IO::TCPIO
