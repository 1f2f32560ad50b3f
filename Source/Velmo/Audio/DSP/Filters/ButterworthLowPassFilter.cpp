/*
 * Builds the low-pass variant with one changed parameter default and serves one product info
 * shared by its instances.
 */
#include "Velmo/Audio/DSP/Filters/ButterworthLowPassFilter.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

CButterworthLowPassFilter::CButterworthLowPassFilter(const Create& create) : CButterworthFilter(create)
{
    // Must follow the base constructor, which sets up the parameter list.
    inputParamInfos[0].SetDefault(22000.0);
}

const IConstFilterProductInfo& CButterworthLowPassFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Butterworth LP Filter");
    return info;
}

} // namespace Velmo::Audio::DSP::Filters
