/*
 * Copies a block's input streams to its outputs without altering the samples, choosing between
 * fan-out and plain copy by the configured layout.
 */
#include "Velmo/Audio/DSP/Filters/IOBypassFilter.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

const IConstFilterProductInfo& CIOBypassFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Bypass Filter");
    return info;
}

void CIOBypassFilter::ProcessBlock(const CFilterProcessContext& context)
{
    if (!context.inputs || !context.outputs)
        return;
    const int n = context.samplesCount;
    const IIOConfiguration& io = GetCurrentIOConfiguration();
    // Tests the current configuration, not the number of streams this block carries.
    if (io.GetInputs().GetCount() == 1 && io.GetOutputs().GetCount() > 1)
    {
        // With no input stream the source is null, the loop never runs and the outputs stay
        // unwritten.
        const IAudioStream* source = context.inputs->GetCount() > 0 ? context.inputs->GetAt(0) : nullptr;
        for (int j = 0; source && j < context.outputs->GetCount(); ++j)
            if (IAudioStream* destination = context.outputs->GetAt(j))
                CopyStream(*source, *destination, n);
        return;
    }
    CopyStreams(*context.inputs, *context.outputs, n);
}

} // namespace Velmo::Audio::DSP::Filters
