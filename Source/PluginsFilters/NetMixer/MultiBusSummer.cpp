#include "PluginsFilters/NetMixer/MultiBusSummer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <string>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/FlushToZero.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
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
      group(size_t(this->groups > 0 ? this->inputs : 0), 0), targets(size_t(this->inputs * this->outputs), 0),
      targetCount(size_t(this->inputs), 0)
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
    targetsDirty = true;
    plan.valid = false;
}

namespace
{
// out[k] = FlushToZero(in[k] + 0.0f): what adding into a cleared stream leaves, bit for bit
// (a negative zero becomes +0, subnormals flush), without clearing it first. The two never
// overlap (every caller checked); groups of a fixed size keep the set-up short.
VELMO_KERNEL void SetContiguous(const float* __restrict in, float* __restrict out, int n)
{
    constexpr int Group = 8;
    int k = 0;
    for (; k + Group <= n; k += Group)
        for (int j = 0; j < Group; ++j)
            out[k + j] = FlushToZero(in[k + j] + 0.0f);
    for (; k < n; ++k)
        out[k] = FlushToZero(in[k] + 0.0f);
}

bool Overlap(const float* a, const float* b, int n)
{
    return a < b + n && b < a + n;
}

} // namespace

void CMultiBusSummer::BuildTargets()
{
    const int c = std::max(inputsCount, 0);
    const int available = c > 0 ? std::max(outputsCount, 0) / c / (groups + 1) : 0;
    for (int i = 0; i < inputs; ++i)
    {
        int count = 0;
        for (int j = 0; j < std::min(outputs, available); ++j)
            if (routing[size_t(i * outputs + j)])
                targets[size_t(i * outputs + count++)] =
                    (groups + 1) * c * j + (groups > 0 ? c * group[size_t(i)] : 0);
        targetCount[size_t(i)] = count;
    }
    std::fill(std::begin(firstSource), std::end(firstSource), -1);
    for (int m = 0; inputs > 0 && m < targetCount[0]; ++m)
        for (int k = 0; k < c && targets[size_t(m)] + k < MaxSet; ++k)
            firstSource[targets[size_t(m)] + k] = k;
    targetsDirty = false;
    targetsInputs = inputsCount;
    targetsOutputs = outputsCount;
}

bool CMultiBusSummer::SetFirstSums(AudioStreamVector& sums, const SHeld* held, int fed, int outputChannels, int n)
{
    if (outputChannels > MaxSet)
        return false;
    // The outputs the branch reaches, each with the samples it takes; the others are cleared
    // first, as before any sum.
    IAudioStream* output[MaxSet];
    const float* from[MaxSet];
    int count = 0;
    uint32_t used = 0;
    bool cleared = false;
    for (int o = 0; o < outputChannels; ++o)
    {
        IAudioStream* stream = sums.GetAt(o);
        if (!stream)
            continue;
        const int k = firstSource[o];
        if (unsigned(k) < unsigned(fed) && held[k].stream)
        {
            output[count] = stream;
            from[count++] = held[k].layout.samples;
            used |= 1u << k;
        }
        else
        {
            stream->SilenceFirst(n);
            cleared = true;
        }
    }
    // Set straight only when that cannot differ from clearing and adding: a non-empty block,
    // whole contiguous outputs, inputs long enough and not silenced with the outputs (one
    // stream for both), no output sharing samples with an input or another output.
    bool direct = n > 0;
    for (uint32_t rest = used; rest && direct; rest &= rest - 1)
    {
        const SHeld& in = held[std::countr_zero(rest)];
        direct = in.layout.samples && in.layout.stride == 1 && in.layout.length >= n &&
                 !(cleared && in.stream->IsSilent());
    }
    // The samples do not overlap when they are where they were in the last block that found
    // they do not, for as many samples.
    bool same = direct && count == disjoint.count && n == disjoint.samples;
    float* to[MaxSet];
    for (int i = 0; i < count && direct; ++i)
    {
        const IAudioStream::SLayout out = output[i]->GetLayout();
        to[i] = const_cast<float*>(out.samples);
        direct = out.samples && out.stride == 1 && out.length == n;
        same = same && to[i] == disjoint.to[i] && from[i] == disjoint.from[i];
    }
    if (direct && !same)
    {
        std::copy(to, to + count, disjoint.to);
        std::copy(from, from + count, disjoint.from);
        for (int i = 0; i < count && direct; ++i)
        {
            for (uint32_t rest = used; rest && direct; rest &= rest - 1)
                direct = !Overlap(to[i], held[std::countr_zero(rest)].layout.samples, n);
            for (int e = 0; e < i && direct; ++e)
                direct = !Overlap(to[i], to[e], n);
        }
    }
    disjoint.count = direct ? count : -1;
    disjoint.samples = n;
    if (!direct)
    {
        for (int i = 0; i < count; ++i)
            output[i]->SilenceFirst(n);
        return false;
    }
    for (int i = 0; i < count; ++i)
        SetContiguous(from[i], output[i]->GetSamplesForWrite(), n);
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
    AudioStreamVector& sums = *context.outputs;
    const int outputChannels = std::min(outputsCount, sums.GetCount());
    if (silentInput)
    {
        if (counter == 0)
            for (int o = 0; o < outputChannels; ++o)
                if (IAudioStream* output = sums.GetAt(o))
                    output->SilenceFirst(n);
        ++counter;
        return;
    }
    if (targetsDirty || targetsInputs != inputsCount || targetsOutputs != outputsCount)
        BuildTargets();
    const int c = std::max(inputsCount, 0);
    const int fed = std::min(c, context.inputs->GetCount());
    const int* first = &targets[size_t(counter * outputs)];
    const int busses = targetCount[size_t(counter)];
    // Wider branches than this are added channel by channel as they are read.
    constexpr int Held = 8;
    if (fed > Held)
    {
        if (counter == 0)
            for (int o = 0; o < outputChannels; ++o)
                if (IAudioStream* output = sums.GetAt(o))
                    output->SilenceFirst(n);
        for (int m = 0; m < busses; ++m)
            for (int k = 0; k < fed && first[m] + k < outputChannels; ++k)
            {
                const IAudioStream* input = context.inputs->GetAt(k);
                if (input && !input->IsSilent())
                    if (IAudioStream* output = sums.GetAt(first[m] + k))
                        AddStream(*input, *output, n);
            }
        ++counter;
        return;
    }
    // The branch's channels are read once for all the busses it feeds; a silent one adds
    // nothing anywhere.
    SHeld held[Held];
    for (int k = 0; k < fed; ++k)
    {
        const IAudioStream* input = context.inputs->GetAt(k);
        held[k].stream = input && !input->IsSilent() ? input : nullptr;
        if (held[k].stream)
            held[k].layout = const_cast<IAudioStream*>(input)->GetLayout();
    }
    // The block's first branch sets the sums it reaches instead of adding to cleared ones.
    if (counter == 0)
    {
        if (SetFirstSums(sums, held, fed, outputChannels, n))
        {
            ++counter;
            return;
        }
        // Clearing the outputs may have silenced a channel that is also an output.
        for (int k = 0; k < fed; ++k)
            if (held[k].stream && held[k].stream->IsSilent())
                held[k].stream = nullptr;
    }
    for (int m = 0; m < busses; ++m)
        for (int k = 0; k < fed && first[m] + k < outputChannels; ++k)
            if (held[k].stream)
                if (IAudioStream* output = sums.GetAt(first[m] + k))
                    AddLayout(held[k].layout, *output, n);
    ++counter;
}

void CMultiBusSummer::ProcessBlock(const CFilterProcessContext& context)
{
    // The block's announcement only resets the count: no call into the summing for it.
    if (!context.inputs && !context.outputs)
        counter = 0;
    else
        SumInput(context, false);
    Filters::ApplyEndInputs(*this, context);
}

// Inlined into its one caller: a block the plan runs makes no further call for it.
__attribute__((always_inline)) inline bool CMultiBusSummer::RunPlan(Velmo::Containers::IVector<IAudioStream>* const* branches, int count, int n,
                              Velmo::Containers::IVector<IAudioStream>& sums, int sumsCount)
{
    // The routing, the groups and the channel counts the plan was made for hold while it is
    // valid (ApplyParams and Init drop it).
    if (!plan.valid || &sums != plan.sums || count != plan.count || n != plan.samples)
        return false;
    for (int b = 0; b < count; ++b)
        if (branches[b] != plan.branches[b] || plan.views[b]->GetGeneration() != plan.viewGenerations[b])
            return false;
    if (sumsCount != plan.sumsCount)
        return false;
    if (plan.sumsCounted)
    {
        if (plan.sumsCounted->GetGeneration() != plan.sumsGeneration)
            return false;
    }
    else
        for (int o = 0; o < plan.outputChannels; ++o)
            if (sums.GetAt(o) != plan.outputs[o])
                return false;
    // The outputs the first branch's sounding channels reach (each channel checked once for all
    // of them), their samples where the plan found them; they are set straight unless two of
    // them share samples.
    uint32_t sounding = 0;
    for (uint32_t rest = plan.sourcedChannels; rest; rest &= rest - 1)
    {
        const int k = std::countr_zero(rest);
        const CDynamicAudioStream& source = *plan.sources[0][k];
        if (source.silent)
            continue;
        if (source.clearPending || source.samples.data != plan.sourceSamples[k] || source.samples.size < n)
            return false;
        sounding |= plan.channelOutputs[k];
    }
    // Each kind of output is looked at without asking its kind again.
    for (uint32_t rest = sounding & plan.dynamicMask; rest; rest &= rest - 1)
    {
        const int o = std::countr_zero(rest);
        CDynamicAudioStream& buffer = *plan.dynamicOutputs[o];
        if (buffer.clearPending)
            buffer.GetLayout();
        if (buffer.samples.size != n || buffer.samples.data != plan.outputSamples[o])
            return false;
    }
    for (uint32_t rest = sounding & plan.plainMask; rest; rest &= rest - 1)
    {
        const int o = std::countr_zero(rest);
        const CAudioStream& view = *plan.plainOutputs[o];
        if (!view.data || view.data + view.offset != plan.outputSamples[o] || view.length != n || view.stride != 1)
            return false;
    }
    for (uint32_t rest = sounding & plan.otherMask; rest; rest &= rest - 1)
    {
        const int o = std::countr_zero(rest);
        const IAudioStream::SLayout out = plan.outputs[o]->GetLayout();
        if (out.samples != plan.outputSamples[o] || out.stride != 1 || out.length != n)
            return false;
    }
    bool direct = true;
    for (uint32_t rest = plan.sharing & sounding; rest && direct; rest &= rest - 1)
        direct = !(plan.sharesWith[std::countr_zero(rest)] & sounding);

    // The empty context, then each branch, as their Process calls would record them: nothing
    // reads the records in between, so they are made together (the latency, which no sum
    // changes, checked once).
    NoteDirectBlockStarts(count, n);
    // SilenceFirst(n) on the outputs nothing sets (a silent one of length n is left as it is),
    // and on the set ones when they share samples; all before any is set.
    const uint32_t silenced = direct ? plan.presentOutputs & ~sounding : plan.presentOutputs;
    for (uint32_t rest = silenced & plan.dynamicMask; rest; rest &= rest - 1)
    {
        CDynamicAudioStream& buffer = *plan.dynamicOutputs[std::countr_zero(rest)];
        if (!buffer.silent || n != buffer.samples.size)
            buffer.SilenceFirst(n);
    }
    for (uint32_t rest = silenced & plan.plainMask; rest; rest &= rest - 1)
    {
        CAudioStream& view = *plan.plainOutputs[std::countr_zero(rest)];
        if (!view.silent || n != view.length)
            view.SilenceFirst(n);
    }
    for (uint32_t rest = silenced & plan.otherMask; rest; rest &= rest - 1)
        plan.outputs[std::countr_zero(rest)]->SilenceFirst(n);
    if (direct)
    {
        // GetSamplesForWrite without the call where the kind allows: a buffer cleared above
        // (one stream with a silenced output) still takes the call.
        for (uint32_t rest = sounding & plan.dynamicMask; rest; rest &= rest - 1)
        {
            const int o = std::countr_zero(rest);
            CDynamicAudioStream& buffer = *plan.dynamicOutputs[o];
            float* to = const_cast<float*>(plan.outputSamples[o]);
            if (buffer.clearPending)
                to = buffer.GetSamplesForWrite();
            buffer.silent = false;
            SetContiguous(plan.sourceSamples[plan.firstChannel[o]], to, n);
        }
        for (uint32_t rest = sounding & plan.plainMask; rest; rest &= rest - 1)
        {
            const int o = std::countr_zero(rest);
            plan.plainOutputs[o]->silent = false;
            SetContiguous(plan.sourceSamples[plan.firstChannel[o]], const_cast<float*>(plan.outputSamples[o]), n);
        }
        for (uint32_t rest = sounding & plan.otherMask; rest; rest &= rest - 1)
        {
            const int o = std::countr_zero(rest);
            SetContiguous(plan.sourceSamples[plan.firstChannel[o]], plan.outputs[o]->GetSamplesForWrite(), n);
        }
    }
    for (int a = direct ? plan.firstAdds : 0; a < plan.addCount; ++a)
    {
        const SPlanAdd add = plan.adds[a];
        CDynamicAudioStream& source = *plan.sources[add.branch][add.channel];
        if (!source.silent)
            AddLayout(source.GetLayout(), *plan.outputs[add.output], n);
    }
    NoteDirectBlockEnd();
    counter = count;
    return true;
}

void CMultiBusSummer::BuildPlan(Velmo::Containers::IVector<IAudioStream>* const* branches, int count, int n,
                                Velmo::Containers::IVector<IAudioStream>& sums)
{
    plan.valid = false;
    const int c = inputsCount;
    const int outputChannels = std::min(outputsCount, sums.GetCount());
    if (n < 1 || count < 1 || count > MaxPlanBranches || count > inputs || c < 1 || c > MaxPlanChannels ||
        outputChannels > MaxSet || targetsDirty || targetsInputs != inputsCount || targetsOutputs != outputsCount)
        return;
    plan.sums = &sums;
    plan.sumsCounted = dynamic_cast<const CEntriesGeneration*>(&sums);
    plan.sumsGeneration = plan.sumsCounted ? plan.sumsCounted->GetGeneration() : 0;
    plan.sumsCount = sums.GetCount();
    plan.outputChannels = outputChannels;
    plan.count = count;
    plan.samples = n;
    plan.presentOutputs = 0;
    plan.sourcedChannels = 0;
    std::fill(std::begin(plan.channelOutputs), std::end(plan.channelOutputs), 0u);
    plan.dynamicMask = 0;
    plan.plainMask = 0;
    plan.otherMask = 0;
    plan.sharing = 0;
    for (int o = 0; o < outputChannels; ++o)
    {
        IAudioStream* output = sums.GetAt(o);
        plan.outputs[o] = output;
        plan.outputSamples[o] = output ? output->GetLayout().samples : nullptr;
        plan.dynamicOutputs[o] = dynamic_cast<CDynamicAudioStream*>(output);
        plan.plainOutputs[o] = dynamic_cast<CAudioStream*>(output);
        plan.firstChannel[o] = (signed char)(output && firstSource[o] < c ? firstSource[o] : -1);
        plan.sharesWith[o] = 0;
        if (output)
            plan.presentOutputs |= 1u << o;
        if (plan.dynamicOutputs[o])
            plan.dynamicMask |= 1u << o;
        else if (plan.plainOutputs[o])
            plan.plainMask |= 1u << o;
        else if (output)
            plan.otherMask |= 1u << o;
        if (plan.firstChannel[o] >= 0)
        {
            plan.channelOutputs[plan.firstChannel[o]] |= 1u << o;
            plan.sourcedChannels |= 1u << plan.firstChannel[o];
        }
    }
    // Outputs the first branch sets that share samples (or are one stream) are known per pair.
    for (int o = 0; o < outputChannels; ++o)
        for (int e = 0; e < outputChannels && plan.firstChannel[o] >= 0; ++e)
            if (e != o && plan.firstChannel[e] >= 0 &&
                (plan.outputs[e] == plan.outputs[o] ||
                 (plan.outputSamples[o] && plan.outputSamples[e] &&
                  Overlap(plan.outputSamples[o], plan.outputSamples[e], n))))
            {
                plan.sharesWith[o] |= 1u << e;
                plan.sharing |= 1u << o;
            }
    for (int b = 0; b < count; ++b)
    {
        const auto* view = dynamic_cast<const CStreamPointerView*>(branches[b]);
        if (!view || view->GetCount() != c)
            return;
        plan.branches[b] = branches[b];
        plan.views[b] = view;
        plan.viewGenerations[b] = view->GetGeneration();
        for (int k = 0; k < c; ++k)
        {
            auto* source = dynamic_cast<CDynamicAudioStream*>(branches[b]->GetAt(k));
            if (!source)
                return;
            plan.sources[b][k] = source;
            // No branch channel is also an output, nor shares samples with one.
            for (int o = 0; o < outputChannels; ++o)
                if (plan.outputs[o] == source ||
                    (plan.outputSamples[o] && source->samples.data &&
                     Overlap(plan.outputSamples[o], source->samples.data, n)))
                    return;
        }
    }
    for (int k = 0; k < c; ++k)
        plan.sourceSamples[k] = plan.sources[0][k]->samples.data;
    plan.addCount = 0;
    for (int b = 0; b < count; ++b)
    {
        const int* first = &targets[size_t(b * outputs)];
        for (int m = 0; m < targetCount[size_t(b)]; ++m)
            for (int k = 0; k < c && first[m] + k < outputChannels; ++k)
                if (plan.outputs[first[m] + k])
                    plan.adds[plan.addCount++] = {(unsigned char)b, (unsigned char)k, (unsigned char)(first[m] + k)};
        if (b == 0)
            plan.firstAdds = plan.addCount;
    }
    plan.valid = true;
}

void CMultiBusSummer::SumBlock(Velmo::Containers::IVector<IAudioStream>* const* branches, int count, int samplesCount,
                               Velmo::Containers::IVector<IAudioStream>& sums, int sumsCount)
{
    if (!RunPlan(branches, count, samplesCount, sums, sumsCount))
        SumByBranch(branches, count, samplesCount, sums);
}

void CMultiBusSummer::SumByBranch(Velmo::Containers::IVector<IAudioStream>* const* branches, int count,
                                  int samplesCount, Velmo::Containers::IVector<IAudioStream>& sums)
{
    // The empty context, then each branch, as their Process calls would record them.
    NoteDirectBlockStart(-1);
    counter = 0;
    NoteDirectBlockEnd();
    CFilterProcessContext branch;
    branch.outputs = &sums;
    branch.samplesCount = samplesCount;
    for (int k = 0; k < count; ++k)
    {
        NoteDirectBlockStart(samplesCount);
        branch.inputs = branches[k];
        SumInput(branch, false);
        NoteDirectBlockEnd();
    }
    BuildPlan(branches, count, samplesCount, sums);
}

bool CMultiBusSummer::ProcessSilence(const CFilterProcessContext& context)
{
    processingSilence = true;
    SumInput(context, true);
    Filters::ApplyEndInputs(*this, context);
    return false;
}

} // namespace PluginsFilters
