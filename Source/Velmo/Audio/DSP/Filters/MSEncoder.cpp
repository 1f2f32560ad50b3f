/*
 * Supplies the encoder's product info, built once on first use; CMidSideCoder does the processing.
 */
#include "Velmo/Audio/DSP/Filters/MSEncoder.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

const IConstFilterProductInfo& CMSEncoder::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("M/S Encoder");
    return info;
}

} // namespace Velmo::Audio::DSP::Filters
