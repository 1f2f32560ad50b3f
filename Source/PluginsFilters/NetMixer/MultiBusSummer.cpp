#include "PluginsFilters/NetMixer/MultiBusSummer.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/FlushToZero.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/Filters/EffectHelpers.h"
#include "Velmo/DataModel/Objects/EnumToText.h"

namespace PluginsFilters
{

using namespace Velmo::Audio::DSP;
using Velmo::DataModel::Objects::CParamInfo;

CMultiBusSummer::CMultiBusSummer(int channelsPerBus, int inputs, int outputs, int groups, bool routingDefaultOn)
    : processInfo(std::max(channelsPerBus, 0),
                  std::max(channelsPerBus, 0) * (std::max(groups, 0) + 1) * std::max(outputs, 0)),
      channelsPerBus(std::max(channelsPerBus, 0)), inputs(std::max(inputs, 0)), outputs(std::max(outputs, 0)),
      groups(std::max(groups, 0)), routing(size_t(this->inputs * this->outputs), 0),
      group(size_t(this->groups > 0 ? this->inputs : 0), 0)
{
    inputParamInfos.Resize(this->inputs * this->outputs + (this->groups > 0 ? this->inputs : 0));
    for (int i = 0; i < this->inputs; ++i)
        for (int j = 0; j < this->outputs; ++j)
        {
            const bool on = routingDefaultOn || j == 0;
            routing[size_t(i * this->outputs + j)] = on;
            const std::string name = "IN" + std::to_string(i) + "->OUT" + std::to_string(j);
            inputParamInfos[i * this->outputs + j] =
                CParamInfo(Filters::TwoStateParam, 0, 1, on ? 1 : 0, name.c_str(), "", "",
                           new Velmo::DataModel::Objects::CEnumToText("Off;On", 0, false));
        }
    if (this->groups > 0)
        for (int i = 0; i < this->inputs; ++i)
        {
            const std::string name = "IN" + std::to_string(i) + " Group";
            inputParamInfos[this->inputs * this->outputs + i] = Filters::MakeFormattedParam(
                Filters::IntegerParam, name.c_str(), nullptr, 0.0, double(this->groups), 0.0, "%.0f");
        }
}

const IConstFilterProductInfo& CMultiBusSummer::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Multi-Out Busses Summing Box");
    return info;
}

void CMultiBusSummer::UpdateInputs(const IConstFilterProperties& properties)
{
    if (HasPropertyChanges(properties, FilterObjectParams))
        ApplyParams(properties.GetParamValues());
}

void CMultiBusSummer::ApplyParams(const Velmo::Containers::IConstValueVector<double>& values)
{
    const int count = values.GetCount();
    for (int i = 0; i < inputs * outputs && i < count; ++i)
        routing[size_t(i)] = values.GetValue(i) > 0.5;
    for (int i = 0; i < int(group.size()) && inputs * outputs + i < count; ++i)
        group[size_t(i)] = std::clamp(Filters::RoundToInt(values.GetValue(inputs * outputs + i)), 0, groups);
}

namespace
{
// out[k] = FlushToZero(in[k] + 0.0f): what adding into a cleared stream leaves, bit for bit
// (a negative zero becomes +0, subnormals flush), without clearing it first.
VELMO_KERNEL void SetContiguous(const float* in, float* out, int n)
{
    for (int k = 0; k < n; ++k)
        out[k] = FlushToZero(in[k] + 0.0f);
}

bool Overlap(const float* a, const float* b, int n)
{
    return a < b + n && b < a + n;
}
} // namespace

bool CMultiBusSummer::SetFirstSums(const CFilterProcessContext& context, const IAudioStream* const* held, int fed,
                                   int outputChannels)
{
    constexpr int MaxSet = 32;
    if (outputChannels > MaxSet)
        return false;
    const int n = context.samplesCount;
    const int c = std::max(inputsCount, 0);
    const int available = c > 0 ? outputsCount / c / (groups + 1) : 0;
    // The outputs the branch reaches and the input each takes (one input per output).
    struct SPair
    {
        IAudioStream* output;
        const IAudioStream* input;
        const float* from;
        float* to;
    };
    SPair pairs[MaxSet];
    int count = 0;
    uint32_t reached = 0;
    for (int j = 0; j < std::min(outputs, available); ++j)
    {
        if (!routing[size_t(j)])
            continue;
        const int first = (groups + 1) * c * j + (groups > 0 ? c * group[0] : 0);
        for (int k = 0; k < fed && first + k < outputChannels; ++k)
            if (held[k])
            {
                reached |= 1u << (first + k);
                if (IAudioStream* output = context.outputs->GetAt(first + k))
                    pairs[count++] = {output, held[k], nullptr, nullptr};
            }
    }
    // The outputs it does not reach are cleared first, as before any sum.
    for (int o = 0; o < outputChannels; ++o)
        if (!(reached & (1u << o)))
            if (IAudioStream* output = context.outputs->GetAt(o))
                SilenceStream(*output, n);
    // Set straight only when that cannot differ from clearing and adding: a non-empty block,
    // whole contiguous outputs, inputs long enough and not silenced with the outputs (one
    // stream for both), no output sharing samples with an input or another output.
    bool direct = n > 0;
    for (int i = 0; i < count && direct; ++i)
    {
        SPair& pair = pairs[i];
        if (pair.input->IsSilent())
        {
            direct = false;
            break;
        }
        const IAudioStream::SLayout in = const_cast<IAudioStream*>(pair.input)->GetLayout();
        const IAudioStream::SLayout out = pair.output->GetLayout();
        pair.from = in.samples;
        pair.to = const_cast<float*>(out.samples);
        direct = in.samples && out.samples && in.stride == 1 && out.stride == 1 && in.length >= n && out.length == n &&
                 !Overlap(pair.from, pair.to, n);
        for (int e = 0; e < i && direct; ++e)
            direct = !Overlap(pair.to, pairs[e].to, n) && !Overlap(pair.to, pairs[e].from, n) &&
                     !Overlap(pair.from, pairs[e].to, n);
    }
    if (!direct)
    {
        for (int i = 0; i < count; ++i)
            SilenceStream(*pairs[i].output, n);
        return false;
    }
    for (int i = 0; i < count; ++i)
        SetContiguous(pairs[i].from, pairs[i].output->GetSamplesForWrite(), n);
    return true;
}

void CMultiBusSummer::SumInput(const CFilterProcessContext& context, bool silentInput)
{
    if (!context.inputs && !context.outputs)
    {
        counter = 0;
        return;
    }
    if (counter >= inputs || !context.outputs || (!silentInput && !context.inputs))
        return;
    const int n = context.samplesCount;
    const int outputChannels = std::min(outputsCount, context.outputs->GetCount());
    const int c = std::max(inputsCount, 0);
    const int available = c > 0 ? outputsCount / c / (groups + 1) : 0;
    if (silentInput)
    {
        if (counter == 0)
            for (int o = 0; o < outputChannels; ++o)
                if (IAudioStream* output = context.outputs->GetAt(o))
                    SilenceStream(*output, n);
        ++counter;
        return;
    }
    // The branch's channels are looked up once for all the busses it feeds; a silent one adds
    // nothing anywhere.
    constexpr int Held = 8;
    const IAudioStream* held[Held];
    const int fed = std::min(c, context.inputs->GetCount());
    for (int k = 0; k < fed && k < Held; ++k)
    {
        const IAudioStream* input = context.inputs->GetAt(k);
        held[k] = input && !input->IsSilent() ? input : nullptr;
    }
    // The block's first branch sets the sums it reaches instead of adding to cleared ones.
    if (counter == 0 && fed <= Held && SetFirstSums(context, held, fed, outputChannels))
    {
        ++counter;
        return;
    }
    if (counter == 0 && fed > Held)
        for (int o = 0; o < outputChannels; ++o)
            if (IAudioStream* output = context.outputs->GetAt(o))
                SilenceStream(*output, n);
    auto inputAt = [&](int k) -> const IAudioStream*
    {
        if (k < Held)
            return held[k];
        const IAudioStream* input = context.inputs->GetAt(k);
        return input && !input->IsSilent() ? input : nullptr;
    };
    for (int j = 0; j < std::min(outputs, available); ++j)
    {
        if (!routing[size_t(counter * outputs + j)])
            continue;
        const int first = (groups + 1) * c * j + (groups > 0 ? c * group[size_t(counter)] : 0);
        for (int k = 0; k < fed && first + k < outputChannels; ++k)
            if (const IAudioStream* input = inputAt(k))
                if (IAudioStream* output = context.outputs->GetAt(first + k))
                    AddStream(*input, *output, n);
    }
    ++counter;
}

void CMultiBusSummer::ProcessBlock(const CFilterProcessContext& context)
{
    SumInput(context, false);
    Filters::ApplyEndInputs(*this, context);
}

bool CMultiBusSummer::ProcessSilence(const CFilterProcessContext& context)
{
    processingSilence = true;
    SumInput(context, true);
    Filters::ApplyEndInputs(*this, context);
    return false;
}

} // namespace PluginsFilters
