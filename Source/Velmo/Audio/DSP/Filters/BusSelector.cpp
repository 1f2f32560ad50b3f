/*
 * Copies the input channels of the chosen bus to the outputs through a plan of stream pairs that
 * is kept between blocks. ProcessBlock reuses the plan while its setup number matches the member
 * and both stream vectors are still the ones it holds; otherwise FindStreams looks the streams up
 * again. With more outputs than a plan holds, CopyWide copies without one. OnInit and
 * OnInputParamsChanged advance setup, which is what makes an existing plan stale, so new code that
 * changes the bus or its width must do the same.
 */
#include "Velmo/Audio/DSP/Filters/BusSelector.h"

#include <algorithm>
#include <cstring>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"

namespace Velmo::Audio::DSP::Filters
{

CBusSelector::CBusSelector(const Create& create)
    : processInfo(std::max(create.bussesCount, 0) * std::max(create.channelsPerBus, 0),
                  std::max(create.channelsPerBus, 0))
{
    inputParamInfos.Resize(1);
    // The maximum is bussesCount itself, one past the last bus index. With 4 busses of 2 channels,
    // value 4 maps to input 8, beyond inputs 0 to 7, and so selects silence.
    inputParamInfos[0] =
        MakeFormattedParam(IntegerParam, "Bus", nullptr, 0.0, double(std::max(create.bussesCount, 0)), 0.0, "%.0f");
    busWidth = processInfo.GetOutputs().GetCount();
}

void CBusSelector::OnInit(const CFilterInitConfig& config, bool changed)
{
    // The configuration in force replaces the width the constructor took from processInfo.
    busWidth = GetCurrentIOConfiguration().GetOutputs().GetCount();
    ++setup;
    plan.inputs.Forget();
    plan.outputs.Forget();
    CBaseCoreDSPFilter::OnInit(config, changed);
}

const IConstFilterProductInfo& CBusSelector::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Bus selector");
    return info;
}

void CBusSelector::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    if (values.GetCount() > 0)
        selectedBus = RoundToInt(values.GetValue(0));
    ++setup;
}

bool CBusSelector::FindStreams(const CFilterProcessContext& context)
{
    const int outputs = std::min(outputsCount, context.outputs->GetCount());
    if (outputs > PlannedChannels)
        return false;
    // True when both vectors can be tracked from block to block; otherwise the streams found below
    // serve this block alone.
    const bool kept = plan.inputs.Take(context.inputs) && plan.outputs.Take(context.outputs);
    const int width = busWidth;
    const int readable = std::min(inputsCount, context.inputs->GetCount());
    for (int i = 0; i < outputs; ++i)
    {
        IAudioStream* output = context.outputs->GetAt(i);
        // 64-bit: a hostile bus value cannot wrap the channel index into range.
        const int64_t source = int64_t(width) * selectedBus + i;
        // With width 2 and bus 1, outputs 0 and 1 read inputs 2 and 3. A null input is stored on
        // purpose: CopyKept turns it into silence.
        IAudioStream* input = output && source >= 0 && source < readable ? context.inputs->GetAt(int(source)) : nullptr;
        if (kept)
        {
            plan.out[i].Set(output);
            plan.in[i].Set(input);
        }
        else
        {
            plan.out[i].SetUnplanned(output);
            plan.in[i].SetUnplanned(input);
        }
    }
    plan.channels = outputs;
    // One kind for all outputs and one for all inputs let ProcessBlock pick a single CopyKept
    // instantiation for the block.
    plan.outKind = CommonKind(plan.out, outputs);
    plan.inKind = CommonKind(plan.in, outputs);
    // An untracked plan gets a number that differs from setup, so the next block fails the match
    // and looks the streams up again.
    plan.setup = kept ? setup : setup - 1;
    return true;
}

template <EPlannedKind Out, EPlannedKind In>
[[gnu::always_inline]] inline void CBusSelector::CopyKept(int n)
{
    for (int i = 0; i < plan.channels; ++i)
    {
        CPlannedStream& output = plan.out[i];
        if (!output)
            continue;
        CPlannedStream& input = plan.in[i];
        // The output still has to be written, or it would keep whatever it held before.
        if (!input)
        {
            SilenceStream(*output.Get(), n);
            continue;
        }
        // The usual channels, both contiguous and a block long, copy here as a stream copy
        // would; any other goes through the stream copy.
        const IAudioStream::SLayout from = input.template LayoutAs<In>();
        const IAudioStream::SLayout to = output.template LayoutAs<Out>();
        if (input.Get() == output.Get() || (from.samples == to.samples && from.stride == to.stride))
            continue;
        if (from.samples && from.stride == 1 && to.stride == 1 && from.length >= n && to.length == n)
        {
            // Silence is passed on as a flag without touching samples. Otherwise memmove is used
            // because it tolerates overlapping buffers.
            if (input.template IsSilentAs<In>())
                output.template SetSilentAs<Out>(true);
            else if (float* samples = output.template ForWriteAs<Out>(); samples && samples != from.samples)
                std::memmove(samples, from.samples, size_t(n) * sizeof(float));
            continue;
        }
        CopyStream(*input.Get(), *output.Get(), n);
    }
}

void CBusSelector::ProcessBlock(const CFilterProcessContext& context)
{
    // Start parameters come before the plan test, so that a bus change made here has already moved
    // setup when the test reads it.
    ApplyStartInputs(*this, context);
    if (context.inputs && context.outputs)
    {
        const int n = context.samplesCount;
        const bool planned =
            plan.setup == setup && plan.inputs.Holds(context.inputs) && plan.outputs.Holds(context.outputs);
        if (planned || FindStreams(context))
        {
            WithPlannedKinds(plan.outKind, plan.inKind,
                             [&](auto out, auto in) { CopyKept<decltype(out)::value, decltype(in)::value>(n); });
        }
        else
            CopyWide(context);
    }
    // End parameters follow the copy and therefore act from the next block on.
    ApplyEndInputs(*this, context);
}

// Looks up each stream on every call and leaves the plan untouched; the channel mapping must stay
// the same as in FindStreams.
void CBusSelector::CopyWide(const CFilterProcessContext& context)
{
    const int n = context.samplesCount;
    const int width = busWidth;
    const int outputs = std::min(outputsCount, context.outputs->GetCount());
    const int readable = std::min(inputsCount, context.inputs->GetCount());
    for (int i = 0; i < outputs; ++i)
    {
        IAudioStream* output = context.outputs->GetAt(i);
        if (!output)
            continue;
        const int64_t source = int64_t(width) * selectedBus + i;
        IAudioStream* input = source >= 0 && source < readable ? context.inputs->GetAt(int(source)) : nullptr;
        if (input)
            CopyStream(*input, *output, n);
        else
            SilenceStream(*output, n);
    }
}

} // namespace Velmo::Audio::DSP::Filters
