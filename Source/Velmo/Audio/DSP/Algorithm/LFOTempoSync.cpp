/*
 * Maps a rate index to LFO cycles per quarter note and keeps an LFO aligned with the host's song
 * position. Update measures the gap between song and LFO within one cycle and stores it as the
 * target; Smooth then moves the offset in use toward it. SetSmoothing has to run first, because
 * the initial coefficient of 0 leaves the offset where it is.
 */
#include "Velmo/Audio/DSP/Algorithm/LFOTempoSync.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectHelpers.h"

namespace Velmo::Audio::DSP::Algorithm
{

const double LFOSyncRates[LFOSyncRatesCount + 1] = {
    24.0, 16.0, 12.0, 32.0 / 3.0, 8.0,  6.0,       16.0 / 3.0, 4.0,        3.0,    8.0 / 3.0,   2.0,   1.5,    4.0 / 3.0,
    1.0,  0.75, 2.0 / 3.0,  0.5,        0.375, 1.0 / 3.0, 0.25,       1.0 / 6.0, 0.125, 1.0 / 12.0, 0.0625, 0.0625};

const char LFOSyncRateNames[] = "1/64T;1/64;1/32T;1/64 dot;1/32;1/16T;1/32 dot;1/16;1/8T;1/16 dot;1/8;1/4T;1/8 "
                                "dot;1/4;1/2T;1/4 dot;1/2;1/1T;1/2 Dot;1/1;1/1 Dot;2x;3x;4x";

double InterpolatedSyncRate(double index)
{
    // NaN and out-of-range values (hostile presets) land on the table's ends.
    if (!(index > 0.0))
        return LFOSyncRates[0];
    if (index >= LFOSyncRatesCount - 1)
        return LFOSyncRates[LFOSyncRatesCount - 1];
    const int k = int(index);
    // Index 10.5 lies halfway between 2.0 and 1.5 and gives 1.75.
    return LFOSyncRates[k] + (LFOSyncRates[k + 1] - LFOSyncRates[k]) * (index - k);
}

double RoundedSyncRate(double index)
{
    const int k = Filters::TruncateToInt(index + 0.5);
    return LFOSyncRates[std::clamp(k, 0, LFOSyncRatesCount - 1)];
}

bool CLFOTempoSync::Update(double sampleRate, double lfoPhaseSamples, const ITransportInfo* transport,
                           double cyclesPerQuarter)
{
    if (!transport)
        return false;
    double b = transport->GetTempo() * (1.0 / 60.0);
    const int d = transport->GetTimeSignatureDenominator();
    // The tempo counts beats of the denominator's note: 120 in x/8 is 2 beats but only 1 quarter
    // note per second.
    if (d > 0)
        b = b * 4.0 / d;
    const bool changed = b != beatRate && b == b;
    // Keeps the offset at the same fraction of a cycle: 1000 samples at 2 quarters per second
    // become 500 at 4.
    if (changed && b != 0.0)
        smoothedOffset = smoothedOffset * beatRate / b;
    // A NaN tempo leaves the stored rate as it was.
    if (b == b)
        beatRate = b;
    const double r = beatRate * cyclesPerQuarter;
    double period = 0.0;
    if (r != 0.0)
    {
        period = sampleRate / r;
        if (changed && period != 0.0)
            smoothedOffset = std::fmod(smoothedOffset, period);
    }
    if (transport->IsPlaying() && r > 0.0 && period > 0.0)
    {
        const double s = std::fmod(transport->GetSongPositionInQuarters() * sampleRate / beatRate, period);
        const double l = std::fmod(lfoPhaseSamples, period);
        double t = s - l;
        // Takes the equivalent offset nearest the previous target, so the glide does not run
        // through nearly a whole cycle. With a period of 24000 and a target of 10000, t = -13000
        // becomes 11000.
        if (std::fabs(t - targetOffset) > period * 0.5)
            t = t > targetOffset ? t - period : t + period;
        if (t == t)
            targetOffset = t;
    }
    return changed;
}

void CLFOTempoSync::Smooth()
{
    smoothedOffset = Filters::FlushTiny(smoothedOffset + (targetOffset - smoothedOffset) * coefficient);
}

void CLFOTempoSync::SetSmoothing(double sampleRate, double decadesPerSecond)
{
    // Without a valid rate the coefficient is 1, and Smooth reaches the target in one step.
    coefficient = sampleRate > 0.0 ? 1.0 - std::pow(10.0, -decadesPerSecond / sampleRate) : 1.0;
}

} // namespace Velmo::Audio::DSP::Algorithm
