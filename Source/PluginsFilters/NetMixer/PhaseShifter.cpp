/*
 * Passes the Butterworth all-pass base its channel count and order limit through a helper, since
 * the base must be constructed from a finished settings object.
 */
#include "PluginsFilters/NetMixer/PhaseShifter.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"

using namespace Velmo::Audio::DSP;

namespace
{
Filters::CButterworthFilter::Create AllPass(int channelsCount)
{
    Filters::CButterworthFilter::Create create;
    create.channelsCount = channelsCount;
    create.maxOrder = 100;
    return create;
}
} // namespace

CPhaseShifter::CPhaseShifter(int channelsCount) : CButterworthAllPassFilter(AllPass(channelsCount)) {}

const IConstFilterProductInfo& CPhaseShifter::GetProductInfo() const
{
    // Built on the first call and shared by later ones.
    static const CFilterProductInfo info = MakeEffectProductInfo("Phase Shifter");
    return info;
}
