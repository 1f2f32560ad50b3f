#include "PluginsFilters/NetMixer/NetworkDriftControl.h"

#include <algorithm>

namespace Velmo::Audio::IO::TCPIO
{

namespace
{

// The drift correction: a wanted ratio this far from 1 is corrected at once, and handed back
// to the exact pass-through once within the second bound (about the estimate's noise for two
// clocks that agree) with the fill's offset paid back. An offset left uncorrected beyond these
// samples (a slow drift within the bounds, or the estimate's noise summed up over minutes; a
// fraction of a block either way) is paid back through the converter over about
// `PaybackSeconds`, no faster than `MaxPayback`.
constexpr double EngageDrift = 20e-6;
constexpr double ReleaseDrift = 4e-6;
constexpr double MaxUncorrected = 16.0;
constexpr double SettledUncorrected = 0.25;
constexpr double PaybackSeconds = 1.0;
constexpr double MaxPayback = 50e-6;
// While the converter corrects, the fill before a read follows the correction down (a fast
// sender) or up (a slow one) until the sender's packets pass a read and it steps back by a
// packet: a sawtooth one packet high that a pass-through never shows (its fill only steps).
// Its low must stay at the level playback keeps, or a packet that comes late there is a gap;
// so when the fill that packets on time leave (the most over the last `FillHighSeconds`, two
// stretches of at least four reads) is below the level and a few samples for the converter's
// blocks of a sample more or less (`LiftMargin`), the converter adds samples, the shortfall
// over `LiftSeconds`, no faster than `MaxLift`. A fast sender's correction then waits at the
// level for the step up; a slow sender's step down is made good within seconds, after which
// its sawtooth rises from the level.
constexpr double FillHighSeconds = 0.02;
constexpr double LiftMargin = 4.0;
constexpr double LiftSeconds = 0.1;
constexpr double MaxLift = 0.001;
// The drift estimate is taken once the drift is known this closely (and not before its 10 s):
// on a jittery path that takes a few seconds more. A drift that may be none waits for the
// closer bound, so that equal clocks are not shown or corrected as a few ppm apart; one clearly
// away from none (beyond `ClearDrift`) is taken at the looser one.
constexpr double EstimateAfterSeconds = 10.0;
constexpr double MaxSlopeError = 2e-6;
constexpr double MaxClearSlopeError = 3e-6;
constexpr double ClearDrift = 50e-6;
// The most drift taken as a clock's (per played sample), and the longest time constant of the
// estimate's smoothing (seconds).
constexpr double MaxDrift = 0.001;
constexpr double MaxElapsed = 40.0;

} // namespace

void CNetworkDriftControl::Forget(bool gapsToo)
{
    ForgetEstimate();
    if (!gapsToo)
        return;
    gapStops = 0;
    stoppedOnGap = false;
}

void CNetworkDriftControl::ForgetEstimate()
{
    driftDisplay = driftEstimate = elapsed = 0.0;
    driftKnown = false;
    ratio = 1.0;
    correcting = false;
    uncorrected = 0.0;
    fillHigh = fillHighBefore = -1.0;
}

double CNetworkDriftControl::Step(const SFacts& facts)
{
    if (facts.compensationSwitches != switchesSeen)
    {
        switchesSeen = facts.compensationSwitches;
        elapsed = 0.0;
    }
    // Playback that stopped on a gap (an underrun, an overrun) goes on with the same sender's
    // clock: the estimate stays. A reset buffer (a new sender) starts over. The count falls
    // while stopped where the restart leaves out late audio (its underrun is counted again as
    // late audio): the same gap, and the same clock.
    const bool renewed = facts.resets != bufferResets;
    bufferResets = facts.resets;
    if (facts.playing || renewed)
        stoppedOnGap = false;
    else if (facts.stops > gapStops)
        stoppedOnGap = true;
    gapStops = facts.stops;
    const double rate = facts.sampleRate;
    if (rate <= 0.0)
        return std::nan("");
    const int n = facts.n;
    if (stoppedOnGap && !facts.playing)
    {
        // The same sender's clock goes on: the fit and its time are kept, and the level
        // playback restarts at begins a new stretch of it.
        fillHigh = fillHighBefore = -1.0;
        return correcting ? ratio : 1.0; // without a drain the gap ended
    }
    if (!facts.playing)
    {
        ForgetEstimate();
        return 1.0;
    }
    const double e = elapsed > 0.0 ? trackDecay.Get(-n / (elapsed * rate)) : 0.0;
    double change = 0.0, error = HUGE_VAL;
    Estimate(facts, e, change, error);
    if (elapsed >= EstimateAfterSeconds && error <= (std::fabs(change) > ClearDrift ? MaxClearSlopeError : MaxSlopeError))
    {
        if (std::fabs(change) <= MaxDrift)
        {
            // The first estimate starts from the fit, not from 0: the fit already spans
            // seconds. The display shows the sender's whole drift, so it stays put once
            // compensated.
            const double keep = driftKnown ? e : 0.0;
            driftKnown = true;
            driftDisplay = keep * driftDisplay + (1.0 - keep) * change;
            driftEstimate = keep * driftEstimate + (1.0 - keep) * change;
            ratio = 1.0 - driftEstimate;
        }
    }
    elapsed = std::min(elapsed + n / rate, MaxElapsed);
    // The buffer's cushion gets its margin, and drains once it is no longer needed, through
    // the same converter, and so does the lift that keeps the fill at its level while the
    // converter corrects: the ratio given carries both, `ratio` and the fit do not (what they
    // take out or add is added back in the fill's line with the correction's).
    const double drain = facts.drainRate;
    return GiveRatio(ratio * (1.0 - drain), n, rate, facts.compensating) +
           Lift(facts.fill, facts.level, n, rate, drain != 0.0);
}

void CNetworkDriftControl::Estimate(const SFacts& facts, double decay, double& change, double& error)
{
    const int n = facts.n;
    const double rate = facts.sampleRate;
    if (decay == 0.0)
    {
        correctedSamples = 0.0;
        playedForFit = 0;
        for (CDriftLine& line : fillLines)
            line.Clear();
    }
    else
        correctedSamples += (1.0 - facts.ratioInForce) * n;
    playedForFit += n;
    // The fill's steps (a restart, a shed) each begin a stretch of its lines.
    fillStepped = fillStepped || facts.segment != fillSegment;
    fillSegment = facts.segment;
    // A burst waiting to be shed is no drift: its reads are left out.
    if (!facts.burstPending)
    {
        for (CDriftLine& line : fillLines)
            line.Add(double(playedForFit) / rate, -(facts.fill + correctedSamples) / rate, fillStepped);
        fillStepped = false;
    }
    // Where both ends keep to real time, the drift comes from their timing (nothing is taken
    // while that timing is not known yet); otherwise it is the slope of the fill, from the
    // line that knows it more closely.
    const CDriftLine& fillLine = fillLines[0].SlopeError() <= fillLines[1].SlopeError() ? fillLines[0] : fillLines[1];
    change = facts.steady ? facts.drift : -fillLine.Slope();
    error = facts.steady ? facts.error : facts.byFill ? fillLine.SlopeError() : HUGE_VAL;
}

double CNetworkDriftControl::GiveRatio(double wanted, int n, double rate, bool compensating)
{
    // While the clocks agree the converter is given exactly 1 and passes the samples through;
    // the fill then moves by what the correction would have taken out, which is followed and,
    // once it nears a sample or the drift grows beyond what the estimate's noise explains,
    // paid back through the converter, which hands back when both are gone.
    if (!compensating)
    {
        // The converter does not correct: nothing is owed when it starts to.
        correcting = false;
        uncorrected = 0.0;
        return wanted;
    }
    const double deviation = std::fabs(wanted - 1.0);
    if (!correcting && (deviation > EngageDrift || std::fabs(uncorrected) > MaxUncorrected))
        correcting = true;
    else if (correcting && deviation <= ReleaseDrift && std::fabs(uncorrected) <= SettledUncorrected)
        correcting = false;
    double given = 1.0;
    if (correcting)
        given = wanted - std::clamp(uncorrected / (PaybackSeconds * rate), -MaxPayback, MaxPayback);
    uncorrected += (given - wanted) * n;
    return given;
}

double CNetworkDriftControl::Lift(double fill, int level, int n, double rate, bool draining)
{
    fillHigh = std::max(fillHigh, fill);
    fillHighSpan += n;
    const double high = std::max(fillHigh, fillHighBefore);
    if (fillHighSpan >= std::max<int64_t>(4 * int64_t(n), int64_t(FillHighSeconds * rate)))
    {
        fillHighBefore = fillHigh;
        fillHigh = -1.0;
        fillHighSpan = 0;
    }
    if (!correcting || draining || level <= 0 || high < 0.0)
        return 0.0;
    return std::clamp((double(level) + LiftMargin - high) / (LiftSeconds * rate), 0.0, MaxLift);
}

} // namespace Velmo::Audio::IO::TCPIO
