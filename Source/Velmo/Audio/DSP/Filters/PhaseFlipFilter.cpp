/*
 * Flips a block's sign in two steps: the copy comes first because InvertStreams then works on the
 * outputs alone. If either stream vector is null, the block is left as it is.
 */
#include "Velmo/Audio/DSP/Filters/PhaseFlipFilter.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

const IConstFilterProductInfo& CPhaseFlipFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Phase Flip");
    return info;
}

void CPhaseFlipFilter::ProcessBlock(const CFilterProcessContext& context)
{
    if (!context.inputs || !context.outputs)
        return;
    CopyStreams(*context.inputs, *context.outputs, context.samplesCount);
    InvertStreams(*context.outputs, context.samplesCount);
}

} // namespace Velmo::Audio::DSP::Filters
