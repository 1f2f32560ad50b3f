/*
 * Holds the setup and clearing of per-channel peak states; the times become per-sample factors
 * shared by all channels.
 */
#include "Velmo/Audio/DSP/Filters/PeakFollower.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectHelpers.h"

namespace Velmo::Audio::DSP::Filters
{

void CPeakFollower::Resize(int channelsCount)
{
    states.resize(size_t(std::max(channelsCount, 0)));
    states.shrink_to_fit();
}

void CPeakFollower::SetTimes(double attackSamples, int holdSamples, double releaseSamples)
{
    holdLength = holdSamples;
    releaseLength = TruncateToInt(releaseSamples);
    // Applied n times, this factor leaves a tenth; a time of zero gives 0 and avoids the division.
    release = releaseSamples == 0.0 ? 0.0 : std::exp(-Ln10 / releaseSamples);
    rise = attackSamples == 0.0 ? 0.0 : std::exp(-Ln10 / attackSamples);
}

void CPeakFollower::SetHoldAndDecay(int holdSamples, double d)
{
    holdLength = holdSamples;
    rise = 0.0;
    if (d != 0.0)
    {
        // d is the reciprocal of the release time: 0.25 means a tenth is left after 4 samples.
        release = std::exp(-Ln10 * d);
        releaseLength = TruncateToInt(1.0 / d);
    }
    else
    {
        // A decay of zero means the level never falls, hence a factor of 1.
        release = 1.0;
        releaseLength = 0;
    }
}

// Clip flags survive a reset; ClearClips is what drops them.
void CPeakFollower::Reset()
{
    for (SState& state : states)
    {
        state.level = 0.0;
        state.holdCounter = 0;
    }
}

void CPeakFollower::ClearLevels()
{
    for (SState& state : states)
        state.level = 0.0;
}

void CPeakFollower::ClearClips()
{
    for (SState& state : states)
        state.clip = false;
}

void CPeakFollowerWithMax::Resize(int channelsCount)
{
    // The base is resized first because the maxima take their count from it; new channels start at
    // 0.
    CPeakFollower::Resize(channelsCount);
    maxima.resize(size_t(GetChannelsCount()), 0.0);
    maxima.shrink_to_fit();
}

void CPeakFollowerWithMax::ClearMaxima()
{
    std::fill(maxima.begin(), maxima.end(), 0.0);
}

} // namespace Velmo::Audio::DSP::Filters
