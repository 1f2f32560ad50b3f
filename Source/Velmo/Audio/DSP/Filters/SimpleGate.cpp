/*
 * Supplies the gate law, its parameter list and its product name to CSimpleDynamics, which is
 * handed all three and does the rest.
 */
#include "Velmo/Audio/DSP/Filters/SimpleGate.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/DataModel/Objects/RatioToText.h"

namespace Velmo::Audio::DSP::Filters
{

namespace
{
const CBaseCoreDSPFilter::ParamInfoCollection& GateParams()
{
    static const CBaseCoreDSPFilter::ParamInfoCollection params = CSimpleDynamics::MakeParams(
        MakeFormattedParam(ContinuousParam, "Threshold", "dB", -80.0, 0.0, -60.0, "%.1f"),
        DataModel::Objects::CParamInfo(ContinuousParam, 1.0, 30.0, 1.0, "Ratio", nullptr, nullptr,
                                       new DataModel::Objects::CRatioToText("%.1f", false)));
    return params;
}
} // namespace

CSimpleGate::CSimpleGate(int channelsCount) : CSimpleDynamics(channelsCount, ELaw::Gate, GateParams()) {}

const IConstFilterProductInfo& CSimpleGate::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Gate");
    return info;
}

} // namespace Velmo::Audio::DSP::Filters
