/*
 * Reuses the base effect's order parameter but replaces its slope description with a plain number,
 * since an all-pass leaves the gain flat and has no slope to show.
 */
#include "Velmo/Audio/DSP/Filters/ButterworthAllPassFilter.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"

namespace Velmo::Audio::DSP::Filters
{

// The order is shown as an "Amount".
CButterworthAllPassFilter::CButterworthAllPassFilter(const Create& create) : CButterworthFilter(create)
{
    // The maximum is read before CopyFrom overwrites the base's description, so it remains
    // maxOrder.
    const DataModel::Objects::CParamInfo amount(
        1, 0.0, inputParamInfos[1].GetMax(), 0.0, "Amount", "", "",
        new DataModel::Objects::CParamValueToText("%.0f", false, "{value}"));
    inputParamInfos[1].CopyFrom(static_cast<const DataModel::Objects::IConstParamInfo*>(&amount));
}

const IConstFilterProductInfo& CButterworthAllPassFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Butterworth AP Filter");
    return info;
}

} // namespace Velmo::Audio::DSP::Filters
