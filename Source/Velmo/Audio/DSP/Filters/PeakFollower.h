#pragma once

// Per-channel peak detectors with shared settings: the level rises towards a louder input
// with the rise coefficient, stays for the hold length, then falls towards the input with
// the release coefficient; a clip flag remembers any input above 1.0. Used by the peak meter
// and as the level detector of the limiter and the dynamics effects.
//
// Resize allocates (Init time); Update and Reset do not. One thread at a time. Copyable.

#include <vector>

#include "Velmo/Audio/DSP/EffectHelpers.h"

namespace Velmo::Audio::DSP::Filters
{

class CPeakFollower
{
public:
    struct SState
    {
        int holdCounter = 0;
        double level = 0.0;
        bool clip = false;
    };

    explicit CPeakFollower(int channelsCount = 0) { Resize(channelsCount); }

    // New states are zero; the storage is trimmed to the count.
    void Resize(int channelsCount);
    int GetChannelsCount() const { return int(states.size()); }

    // Coefficients exp(-ln 10 / samples) (exactly 0 for 0 samples): the distance to the
    // target shrinks 20 dB in that many samples. The release length is the release truncated.
    void SetTimes(double attackSamples, int holdSamples, double releaseSamples);
    // The peak-hold variant: no rise smoothing, release coefficient 10^-d per sample (1, never
    // falling, for d = 0) and release length (int)(1 / d).
    void SetHoldAndDecay(int holdSamples, double d);

    // One step of channel `channel` with an input magnitude x >= 0; returns the new level.
    // Unflushed (Flush false), a tiny level stays off the recursion's critical path until the
    // caller's FlushLevels (at the end of each block).
    template <bool Flush = true>
    double Update(int channel, double x)
    {
        return Update<Flush>(states[size_t(channel)], x);
    }
    template <bool Flush = true>
    double Update(SState& state, double x) const
    {
        if (x > state.level)
        {
            state.holdCounter = 0;
            state.level = (state.level - x) * rise + x;
        }
        else if (state.holdCounter < holdLength)
            ++state.holdCounter;
        else
            state.level = (state.level - x) * release + x;
        state.clip |= x > 1.0;
        if constexpr (Flush)
            state.level = FlushTiny(state.level);
        return state.level;
    }
    // Levels below 2^-1021 become 0, as the flushing Update leaves them.
    void FlushLevels()
    {
        for (SState& state : states)
            state.level = FlushTiny(state.level);
    }

    // Every level and hold counter to 0; clip flags stay.
    void Reset();
    // Levels only (hold counters and clip flags stay).
    void ClearLevels();
    void ClearClips();

    SState& operator[](int channel) { return states[size_t(channel)]; }
    const SState& operator[](int channel) const { return states[size_t(channel)]; }

    double GetReleaseCoefficient() const { return release; }
    int GetHoldLength() const { return holdLength; }
    int GetReleaseLength() const { return releaseLength; }

private:
    double release = 0.0;
    double rise = 0.0;
    int holdLength = 0;
    int releaseLength = 0;
    std::vector<SState> states;
};

// The meter's main follower: also keeps the highest level of each channel, cleared only on
// request.
class CPeakFollowerWithMax : public CPeakFollower
{
public:
    explicit CPeakFollowerWithMax(int channelsCount = 0) { Resize(channelsCount); }

    void Resize(int channelsCount);

    double GetMax(int channel) const { return maxima[size_t(channel)]; }
    // For loops that keep a channel's maximum in a local while they run.
    double& Max(int channel) { return maxima[size_t(channel)]; }
    void ClearMaxima();

private:
    std::vector<double> maxima;
};

} // namespace Velmo::Audio::DSP::Filters
