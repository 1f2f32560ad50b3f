/*
 * Sets up the shared dynamics code with the ducker law and a percentage as ratio; all signal
 * processing stays in CSimpleDynamics.
 */
#include "Velmo/Audio/DSP/Filters/SimpleDucker.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"

namespace Velmo::Audio::DSP::Filters
{

namespace
{
const CBaseCoreDSPFilter::ParamInfoCollection& DuckerParams()
{
    // SetStage turns the percentage into an exponent of -ratio / 100: at 50 % a peak 12 dB above
    // the threshold is lowered by 6 dB, and the default 0 % changes nothing.
    static const CBaseCoreDSPFilter::ParamInfoCollection params =
        CSimpleDynamics::MakeParams(MakeFormattedParam(ContinuousParam, "Threshold", "dB", -60.0, 0.0, -60.0, "%.1f"),
                                    MakeFormattedParam(ContinuousParam, "Ratio", "%", 0.0, 200.0, 0.0, "%.0f"));
    return params;
}
} // namespace

CSimpleDucker::CSimpleDucker(int channelsCount) : CSimpleDynamics(channelsCount, ELaw::Ducker, DuckerParams()) {}

const IConstFilterProductInfo& CSimpleDucker::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Ducker");
    return info;
}

} // namespace Velmo::Audio::DSP::Filters
