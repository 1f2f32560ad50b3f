/*
 * Builds the filter through the base constructor alone and serves one product info, created on the
 * first call and shared by every instance.
 */
#include "Velmo/Audio/DSP/Filters/ButterworthHighPassFilter.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

CButterworthHighPassFilter::CButterworthHighPassFilter(const Create& create) : CButterworthFilter(create) {}

const IConstFilterProductInfo& CButterworthHighPassFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Butterworth HP Filter");
    return info;
}

} // namespace Velmo::Audio::DSP::Filters
