/*
 * Supplies the decoder's product info; the arithmetic is in CMidSideCoder, steered by the
 * constructor's flag.
 */
#include "Velmo/Audio/DSP/Filters/MSDecoder.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

const IConstFilterProductInfo& CMSDecoder::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("M/S Decoder");
    return info;
}

} // namespace Velmo::Audio::DSP::Filters
