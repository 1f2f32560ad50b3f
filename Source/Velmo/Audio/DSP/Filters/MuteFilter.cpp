/*
 * Overwrites the block's outputs with silence and has no parameters or ramps to follow.
 */
#include "Velmo/Audio/DSP/Filters/MuteFilter.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

const IConstFilterProductInfo& CMuteFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Mute");
    return info;
}

void CMuteFilter::ProcessBlock(const CFilterProcessContext& context)
{
    // A block may carry no output streams, and then there is nothing to silence.
    if (context.outputs)
        SilenceStreams(*context.outputs, context.samplesCount);
}

} // namespace Velmo::Audio::DSP::Filters
