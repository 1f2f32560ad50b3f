#pragma once

// Tempo lock of the modulation effects' LFOs: the cycles per quarter note of the 24 "Sync
// Rate" entries, and the per-effect state that reads the host transport once per block and
// computes how far the LFO must be read ahead so that its phase follows the song position.
// Plain data, audio thread only.

#include "Velmo/Audio/DSP/TransportInfo.h"

namespace Velmo::Audio::DSP::Algorithm
{

constexpr int LFOSyncRatesCount = 24;
// Cycles per quarter note of entries 0..23, plus a copy of the last so that interpolation at
// index 23 stays inside the table.
extern const double LFOSyncRates[LFOSyncRatesCount + 1];
// The "Sync Rate" value list, in index order.
extern const char LFOSyncRateNames[];

// R interpolated at the (unrounded) index, clamped to the table.
double InterpolatedSyncRate(double index);
// R at the index rounded to nearest, clamped to the table.
double RoundedSyncRate(double index);

class CLFOTempoSync
{
public:
    // Reads the transport (may be null: nothing changes). Returns true when the beat rate
    // changed, so that the owner recomputes its LFO increments.
    bool Update(double sampleRate, double lfoPhaseSamples, const ITransportInfo* transport,
                double cyclesPerQuarter);
    // One frame of the glide of the smoothed offset toward the target.
    void Smooth();
    // Zeroes both offsets.
    void Reset() { targetOffset = smoothedOffset = 0.0; }
    // 1 - 10^(-decadesPerSecond / sampleRate): the distance shrinks tenfold in 1/decades s.
    void SetSmoothing(double sampleRate, double decadesPerSecond);

    // Samples by which the LFO must be read ahead to match the song position.
    double targetOffset = 0.0;
    // The offset in use, gliding toward the target.
    double smoothedOffset = 0.0;
    double coefficient = 0.0;
    // Quarter notes per second at the last update.
    double beatRate = 0.0;
};

} // namespace Velmo::Audio::DSP::Algorithm
