#include "PluginsFilters/NetMixer/NetworkLatencyEstimator.h"

#include <algorithm>

namespace Velmo::Audio::IO::TCPIO
{

namespace
{

// A timeline whose least values stood this many seconds above its origin for two parts in a
// row moved: a sender or a host dropped a period or more. Above the least arrival's and
// wake-up's jitter of a loaded machine over a part, below a short period (0.67 ms).
constexpr double OriginShift = 0.00025;
// The fastest a clock drifts, per second: a timeline's slope is no steeper.
constexpr double MaxOriginSlope = 0.001;
// Seconds a read may run behind the reader's timeline and still count as catching up.
constexpr double MaxLateRead = 0.5;

// Frames that each came this much later than their place on the sender's timeline, beyond
// their own length, and by the same amount within `LateSpread`, `LateFrames` of them in a
// row over at least `LateStream` seconds of stream, mean that the sender's positions jumped:
// it skipped audio or dropped frames it could not send in time. The timeline follows at once,
// so that the measured latency follows the audio (a path whose delay grows shows a growing
// lateness, frames that catch up a falling one).
constexpr double LateMargin = 0.001;
constexpr double LateSpread = 0.001;
constexpr int LateFrames = 4;
constexpr double LateStream = 0.01;

// A frame whose value (arrival - source end) lies more than `StepMargin` from the one before
// starts a step of the arrivals' values (consecutive ones in the same direction make one), and
// frames that then keep within `StepSpread` of each other, `StepFrames` of them over at least
// `StepStream` seconds of stream, confirm the level it led to. A step up is a jump of the
// sender's positions (it skipped audio or dropped a frame), which moves the queue's floor with
// it. Frames in pace more than `DrainFall` below where the values began to fall end a queue
// draining (frames that came back to back, then in pace again): the level they keep has no
// queue left. A queue that grows
// behind a link slower than the stream raises the values frame by frame, by less than the
// margin each, and its frames do not keep within the spread for that long. A run of late
// frames that the arrival origin follows at once (see LateFrames) moves the floor too when the
// frame before it was not late and its first came later by more than the margin: the run
// began with a jump, not as a queue grew.
constexpr double StepMargin = 0.001;
constexpr double StepSpread = 0.001;
constexpr int StepFrames = 8;
constexpr double StepStream = 0.04;
constexpr double DrainFall = 0.005;
// The most two clocks drift apart, per second (a few hundred ppm).
constexpr double MaxClockDrift = 0.0005;
// Seconds of stream in each part of the queue floor's history (eight of them): a queue that
// stands longer than that is taken for the path's.
constexpr double FloorPart = 1.0;
// The most a sender keeps audio waiting to be sent (50 ms, its socket's unacknowledged share
// included) and about a frame on the link: more than that above the earliest arrivals is
// audio the sender dropped, which moved its positions (behind a link that stays busy the drops
// do not show in the arrivals, which keep coming later frame by frame).
constexpr double MaxQueueing = 0.055;

// Events whose line against the precise clock runs further from it than this (1 %) do not keep
// to real time: their drift is not measured from their timing.
constexpr double RealTimeSlope = 0.01;

} // namespace

CNetworkLatencyEstimator::CNetworkLatencyEstimator()
{
    queueFloor.followsRise = false;
    queueFloor.partSeconds = FloorPart;
}

void CNetworkLatencyEstimator::STimeline::Clear()
{
    count = 0;
    open = HUGE_VAL;
    openAt = openUsed = position = slope = 0.0;
    risen = 0;
}

double CNetworkLatencyEstimator::STimeline::Get() const
{
    double origin = open == HUGE_VAL ? HUGE_VAL : open + slope * (position - openAt);
    for (int i = 0; i < count; ++i)
        origin = std::min(origin, least[i] + slope * (position - at[i]));
    return origin;
}

void CNetworkLatencyEstimator::STimeline::Shift(double seconds)
{
    for (int i = 0; i < count; ++i)
        least[i] += seconds;
    if (open != HUGE_VAL)
        open += seconds;
    risen = 0;
}

void CNetworkLatencyEstimator::STimeline::Raise(double origin)
{
    for (int i = 0; i < count; ++i)
        least[i] = std::max(least[i], origin - slope * (position - at[i]));
    if (open != HUGE_VAL)
        open = std::max(open, origin - slope * (position - openAt));
    risen = 0;
}

void CNetworkLatencyEstimator::STimeline::Add(double value, double span)
{
    position += span;
    if (value < open)
    {
        open = value;
        openAt = position;
    }
    openUsed += span;
    if (openUsed < partSeconds)
        return;
    // The part is complete: the origin the earlier ones give, against its least.
    double known = HUGE_VAL;
    for (int i = 0; i < count; ++i)
        known = std::min(known, least[i] + slope * (openAt - at[i]));
    risen = count > 0 && open > known + OriginShift ? risen + 1 : 0;
    if (count == Parts)
    {
        std::copy(least + 1, least + Parts, least);
        std::copy(at + 1, at + Parts, at);
        --count;
    }
    least[count] = open;
    at[count] = openAt;
    ++count;
    open = HUGE_VAL;
    openUsed = 0.0;
    if (followsRise && risen >= 2)
    {
        // Moved: only the two parts that stood above are kept; the clocks' drift stays.
        std::copy(least + count - 2, least + count, least);
        std::copy(at + count - 2, at + count, at);
        count = 2;
        risen = 0;
        return;
    }
    if (count < 4)
        return;
    // The drift between the least of the older half and of the newer half, no faster than a
    // clock's drift can be.
    const int half = count / 2;
    const int older = int(std::min_element(least, least + half) - least);
    const int newer = int(std::min_element(least + count - half, least + count) - least);
    if (at[newer] - at[older] >= 2.0 * partSeconds)
        slope = std::clamp((least[newer] - least[older]) / (at[newer] - at[older]), -MaxOriginSlope, MaxOriginSlope);
}

void CNetworkLatencyEstimator::Reset(double rate)
{
    sampleRate = std::isfinite(rate) && rate > 0.0 ? rate : 0.0;
    for (CDriftLine& line : arrivalLines)
        line.Clear();
    for (CDriftLine& line : readLines)
        line.Clear();
    resamplerDelay = 0.0;
    initialOffset = 0;
    startOffset = 0.0;
    startBlock = 0;
    timed = false;
    arrivalOrigin.Clear();
    queueFloor.Clear();
    step = SStep();
    bandStep = SBandStep();
    recentCount = recentNext = 0;
    previousLate = 0.0;
    readOrigin.Clear();
    delayReadOrigin.Clear();
    readRun = 0;
    readTotal = 0;
    lastSourceEnd = 0.0;
    haveMeasured = false;
    lateRun = 0;
    jumpAt = -1.0;
    jumpSeconds = 0.0;
    lateCount = 0;
    usualLateness = 0.0;
    lastEstimate = 0.0;
    holdEstimate = false;
}

void CNetworkLatencyEstimator::Flush()
{
    arrivalOrigin.Clear();
    queueFloor.Clear();
    step = SStep();
    bandStep = SBandStep();
    recentCount = recentNext = 0;
    previousLate = 0.0;
    for (CDriftLine& line : arrivalLines)
        line.Clear();
    haveMeasured = false;
    lateRun = 0;
    jumpAt = -1.0;
    jumpSeconds = 0.0;
    holdEstimate = true;
}

void CNetworkLatencyEstimator::SetResamplerDelay(double samples)
{
    resamplerDelay = std::isfinite(samples) && samples > 0.0 ? samples : 0.0;
}

void CNetworkLatencyEstimator::Arrived(double sourceEnd, double sentAt)
{
    // The sender had the block's last sample no later than its arrival: the earliest arrival
    // for its position places the sender's timeline.
    const double span = std::max(sourceEnd - lastSourceEnd, 0.0);
    const double value = sentAt - sourceEnd;
    arrivalOrigin.Add(value, span);
    queueFloor.Add(value, span);
    timed = true;
    lastSourceEnd = sourceEnd;
    const double late = value - arrivalOrigin.Get();
    // A run whose first frame came late, by more than the margin, after one that did not
    // began with a jump.
    const bool jumped = previousLate <= span + LateMargin && late - previousLate > StepMargin;
    previousLate = late;
    lateHistory[lateCount % LateHistory] = late;
    lateCount = lateCount + 1 < 2 * LateHistory ? lateCount + 1 : LateHistory + (lateCount + 1) % LateHistory;
    if (late > span + LateMargin && (lateRun == 0 || (std::max(lateMost, late) - std::min(lateLeast, late) <= LateSpread)))
    {
        lateLeast = lateRun == 0 ? late : std::min(lateLeast, late);
        lateMost = lateRun == 0 ? late : std::max(lateMost, late);
        lateSpan = lateRun == 0 ? span : lateSpan + span;
        lateJumped = lateRun == 0 ? jumped : lateJumped;
        ++lateRun;
        if (lateRun >= LateFrames && lateSpan >= LateStream)
        {
            arrivalOrigin.Shift(lateLeast);
            if (lateJumped)
            {
                queueFloor.Shift(lateLeast);
                step.frames = 0; // the step this run began with is followed
            }
            if (jumpAt < 0.0)
                jumpAt = lastSourceEnd - lateSpan;
            jumpSeconds += lateLeast;
            lateRun = 0;
        }
    }
    else if (late > span + LateMargin)
    {
        lateLeast = lateMost = late; // a new run starts with this frame
        lateSpan = span;
        lateJumped = jumped;
        lateRun = 1;
    }
    else
        lateRun = 0;
    FollowSteps(value, span);
    FollowJitteredStep(value, span);
    // The newest frames waited no longer than a sender keeps audio waiting: a floor further
    // below them missed the sender's drops behind a busy link.
    recentValues[recentNext] = value;
    recentNext = (recentNext + 1) % RecentFrames;
    recentCount = std::min(recentCount + 1, RecentFrames);
    queueFloor.Raise(*std::min_element(recentValues, recentValues + recentCount) - MaxQueueing);
    // The floor is carried along the drift the arrival origin knows, so that the clocks' drift
    // does not show as queueing; a slope steeper than clocks drift comes from a queue that grew
    // or drained within the origin's window, and the floor is then held level.
    queueFloor.slope = std::fabs(arrivalOrigin.slope) <= MaxClockDrift ? arrivalOrigin.slope : 0.0;
    for (CDriftLine& line : arrivalLines)
        line.Add(sourceEnd, value, false);
}

double CNetworkLatencyEstimator::ReadLateness(double now, int n, int most) const
{
    // A host that stalled and now catches up reads late: what arrived meanwhile is in the fill
    // but no surplus. Known from the reader's timeline, with timed writes; a host later than
    // half a second is no longer catching up.
    if (!timed || sampleRate <= 0.0 || !readOrigin.Known())
        return 0.0;
    return std::clamp((now - double(readTotal + n) / sampleRate - readOrigin.Get()) * sampleRate, 0.0,
                      std::min(double(most), MaxLateRead * sampleRate));
}

bool CNetworkLatencyEstimator::Staleness(double now, double readLate, double& behind, double& usual) const
{
    if (!timed || sampleRate <= 0.0 || !arrivalOrigin.Known())
        return false;
    behind = (now - arrivalOrigin.Get() - lastSourceEnd) * sampleRate - resamplerDelay - readLate;
    usual = (LateMargin + usualLateness) * sampleRate;
    return true;
}

void CNetworkLatencyEstimator::Started(int level, int n, int excess, bool measureStart)
{
    startWatch.Stop();
    if (!timed)
        holdEstimate = false;
    startBlock = n;
    initialOffset = std::max(level - n, 0);
    if (!measureStart)
        return;
    if (sampleRate > 0.0)
    {
        const double elapsedMs =
            double(startWatch.GetElapsedTicks()) * 1000.0 / double(System::CPreciseCPUWatch::CounterFrequency);
        startOffset = std::min(elapsedMs - double(initialOffset + excess) / sampleRate * 1000.0,
                               double(n) / sampleRate * 1000.0);
    }
    else
        startOffset = 0.0;
}

void CNetworkLatencyEstimator::Shed(int samples)
{
    // The sender's and the reader's timelines stay, so the measured delay falls by the shed
    // samples; the estimate from the start is lowered by as many.
    initialOffset = std::max(initialOffset - samples, 0);
}

void CNetworkLatencyEstimator::Measure(double now, int n, int fill, bool playing, double readLate)
{
    if (sampleRate <= 0.0)
        return;
    // A host runs a block no earlier than the block's end on its timeline.
    const double value = now - double(readTotal + n) / sampleRate;
    const double span = double(n) / sampleRate;
    readOrigin.Add(value, span);
    // The delay is measured against a copy of it that also follows reads coming steadily late
    // by the same amount (beyond their block, as frames beyond their length), as the sender's
    // timeline follows such frames: the host dropped time (it stalled and did not catch up),
    // and both hosts stopping together leaves the delay as it was. A host that catches up reads
    // less late block by block and is no such run. The reads' lateness (ReadLateness) keeps to
    // the timeline itself.
    const double late = delayReadOrigin.Known() ? value - delayReadOrigin.Get() : 0.0;
    if (late > span + LateMargin && readRun > 0 && std::max(readLateMost, late) - std::min(readLateLeast, late) <= LateSpread)
    {
        readLateLeast = std::min(readLateLeast, late);
        readLateMost = std::max(readLateMost, late);
        readLateSpan += span;
        if (++readRun >= LateFrames && readLateSpan >= LateStream)
        {
            delayReadOrigin.Shift(readLateLeast);
            readRun = 0;
        }
    }
    else if (late > span + LateMargin)
    {
        readLateLeast = readLateMost = late;
        readLateSpan = span;
        readRun = 1;
    }
    else
        readRun = 0;
    delayReadOrigin.Add(value, span);
    if (!playing || !timed || !arrivalOrigin.Known())
        return;
    // Moves of less than a sample (the origins' jitter) are not reported: the value goes to
    // the host and to the sender, which should not hear of every one. Samples from before a
    // jump of the sender's positions still play on its old timeline.
    if (jumpAt >= 0.0 && lastSourceEnd - (double(fill) + resamplerDelay) / sampleRate >= jumpAt - 1e-9)
    {
        jumpAt = -1.0;
        jumpSeconds = 0.0;
    }
    // The arrival origin stands for the sender's timeline; what it followed of a queue before
    // the receiver is added back.
    const double delay = (delayReadOrigin.Get() - arrivalOrigin.Get() - lastSourceEnd + QueueingDelay()) * sampleRate +
                         double(readTotal) + resamplerDelay + double(fill) +
                         (jumpAt >= 0.0 ? jumpSeconds * sampleRate : 0.0);
    // The newest sample arrived before this read, so the one played waited at least the rest
    // of the fill: less, and the sender ran ahead of real time (see Estimate). Such a value
    // does not replace a real one.
    const bool plausible = delay >= resamplerDelay + double(fill) - 1.5 * n - readLate;
    if (!haveMeasured || (plausible && std::fabs(delay - measuredDelay) >= 1.0))
        measuredDelay = delay;
    haveMeasured = haveMeasured || plausible;
    holdEstimate = holdEstimate && !plausible;
}

void CNetworkLatencyEstimator::FollowSteps(double value, double span)
{
    const double before = step.previous;
    step.previous = value;
    if (before == HUGE_VAL)
        return;
    const double change = value - before;
    // Where a fall began: a queue may be draining, until the values rise past it again.
    if (change < -StepMargin && step.peak == HUGE_VAL)
        step.peak = before;
    else if (step.peak != HUGE_VAL && value > step.peak)
        step.peak = HUGE_VAL;
    if (std::fabs(change) > StepMargin)
    {
        // A step that goes on one before it in the same direction keeps that one's base.
        if (step.frames == 0 || change * (step.least - step.base) <= 0.0)
            step.base = before;
        step.least = step.most = value;
        step.span = 0.0;
        step.frames = 1;
        return;
    }
    step.least = std::min(step.least, value);
    step.most = std::max(step.most, value);
    if (step.frames == 0 || step.most - step.least > StepSpread)
    {
        // A stretch in pace begins here, without a step before it.
        step.base = step.least = step.most = value;
        step.span = 0.0;
        step.frames = 1;
        return;
    }
    step.span += span;
    if (++step.frames < StepFrames || step.span < StepStream)
        return;
    step.frames = 0;
    if (step.least - step.base > StepMargin)
        queueFloor.Shift(step.least - step.base);
    else if (step.peak != HUGE_VAL && step.peak - step.least > DrainFall)
        queueFloor.Raise(step.least);
    step.peak = HUGE_VAL;
}

void CNetworkLatencyEstimator::FollowJitteredStep(double value, double span)
{
    if (recentCount < RecentFrames)
        return;
    // The band of the last frames' values (the newest is not in it yet).
    const double least = *std::min_element(recentValues, recentValues + RecentFrames);
    const double most = *std::max_element(recentValues, recentValues + RecentFrames);
    if (bandStep.frames == 0)
    {
        // Only where the jitter is wider than the spread that confirms a step in pace: on a
        // quieter path FollowSteps sees it. A queue that grows raises the band with it, and
        // its values rise past the band's top by a frame's growth, less than its width.
        const double width = most - least;
        if (width > StepSpread && value > most + std::max(width, StepMargin))
            bandStep = {least, width, value, value, 0.0, 1};
        return;
    }
    bandStep.least = std::min(bandStep.least, value);
    bandStep.most = std::max(bandStep.most, value);
    bandStep.span += span;
    // Frames after it that do not keep level within the band's width (a queue that grows), or
    // that come back down into the band (a burst of jitter), are no step.
    if (bandStep.most - bandStep.least > bandStep.width + StepSpread ||
        bandStep.least <= bandStep.base + bandStep.width + StepMargin)
    {
        bandStep.frames = 0;
        return;
    }
    if (++bandStep.frames < RecentFrames || bandStep.span < StepStream)
        return;
    // As many frames as the band had: their least against its least is the step.
    queueFloor.Shift(bandStep.least - bandStep.base);
    bandStep.frames = 0;
    step.frames = 0;
}

double CNetworkLatencyEstimator::QueueingDelay() const
{
    if (!arrivalOrigin.Known() || !queueFloor.Known())
        return 0.0;
    return std::min(arrivalOrigin.Get() - queueFloor.Get(), MaxQueueing);
}

CNetworkLatencyEstimator::SDrift CNetworkLatencyEstimator::Advance(double now, int n)
{
    readTotal += n;
    SDrift result;
    if (sampleRate <= 0.0)
        return result;
    // The reads' line, and the drift of the arrivals' against it: each clock's best known.
    for (CDriftLine& line : readLines)
        line.Add(double(readTotal) / sampleRate, now - double(readTotal) / sampleRate, false);
    const auto best = [](const CDriftLine* lines) {
        return lines[0].SlopeError() <= lines[1].SlopeError() ? &lines[0] : &lines[1];
    };
    const CDriftLine* arrivals = best(arrivalLines);
    const CDriftLine* reads = best(readLines);
    const double error = std::hypot(arrivals->SlopeError(), reads->SlopeError());
    const bool known = std::isfinite(error);
    const bool steady = timed && known && std::fabs(arrivals->Slope()) <= RealTimeSlope &&
                        std::fabs(reads->Slope()) <= RealTimeSlope;
    result.byFill = !timed || (known && !steady);
    result.drift = steady ? reads->Slope() - arrivals->Slope() : 0.0;
    result.error = steady ? error : HUGE_VAL;
    result.steady = steady;
    return result;
}

void CNetworkLatencyEstimator::Underran()
{
    // The lateness the path's frames usually had before this gap (nine in ten came no later):
    // the restart does not count it as staleness.
    const int known = std::min(lateCount, LateHistory);
    if (known <= 0)
        return;
    double recent[LateHistory];
    std::copy(lateHistory, lateHistory + known, recent);
    std::nth_element(recent, recent + known * 9 / 10, recent + known);
    usualLateness = std::max(recent[known * 9 / 10], 0.0);
}

double CNetworkLatencyEstimator::Estimate(double extraMs, double pathMs)
{
    // A sample played from the newest kept at the start waited at least the kept samples
    // beyond the block and the resampler's delay. A measured delay far below that comes from
    // a sender running ahead of real time (a burst, a file): there is no timeline to measure
    // against, and until a real measurement exists the estimate from the start stands in.
    if (holdEstimate)
        return lastEstimate;
    if (timed && haveMeasured)
    {
        // Not rounded: a fraction of the path's delay is as real as the rest.
        const double path =
            std::isfinite(pathMs) && pathMs > 0.0 ? std::min(pathMs, 60000.0) * 0.001 * sampleRate : 0.0;
        lastEstimate = std::max(measuredDelay + path, 0.0);
        return lastEstimate;
    }
    double rounded = 0.0;
    if (startBlock > 0)
    {
        const double s = (extraMs + startOffset) * sampleRate * 0.001;
        const double k = std::ceil(std::max(s, 0.0) / startBlock - 0.4);
        rounded = std::isfinite(k) ? k * startBlock : 0.0;
    }
    lastEstimate = std::max(double(initialOffset) + resamplerDelay + rounded, 0.0);
    return lastEstimate;
}

} // namespace Velmo::Audio::IO::TCPIO
