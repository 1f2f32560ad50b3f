/*
 * Routes input channels to outputs by one source index per output, trying up to three routes per
 * block. ProcessBlock first runs a plan of stream lookups kept from an earlier block, then
 * CopyDirectly, which looks the streams up itself, and last a copy through the working streams.
 * The first two refuse before writing anything, so the next route starts from untouched outputs.
 * Parameter changes and InitCore advance a setup counter that makes the kept plan stale. InitCore
 * has to run before blocks, since the number of working streams limits the outputs served.
 */
#include "Velmo/Audio/DSP/Filters/ChannelsSelector.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/DataModel/Objects/EnumToText.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CEnumToText;
using DataModel::Objects::CParamInfo;

// Negative counts become 0, and every output starts with source -1, silent until parameter values
// arrive.
CChannelsSelector::CChannelsSelector(const Create& create)
    : sources(size_t(std::max(create.outputsCount, 0)), -1),
      processInfo(std::max(create.inputsCount, 0), std::max(create.outputsCount, 0)),
      hasChannelsParameter(create.channelsParameter), activeChannels(std::max(create.outputsCount, 0))
{
    const int inputs = std::max(create.inputsCount, 0);
    const int outputs = std::max(create.outputsCount, 0);
    // The optional parameter takes index 0 and shifts the selections by one; OnInputParamsChanged
    // has to use the same offset.
    const int first = hasChannelsParameter ? 1 : 0;
    inputParamInfos.Resize(first + outputs);
    if (hasChannelsParameter)
    {
        DataModel::Objects::IParamValueToText* text =
            outputs == 2 ? static_cast<DataModel::Objects::IParamValueToText*>(new CEnumToText("Mono;Stereo", 1, false))
                         : new DataModel::Objects::CParamValueToText("%.0f", false, "{value}");
        inputParamInfos[0] =
            CParamInfo(IntegerParam, 1.0, double(outputs), double(outputs), "Channels", nullptr, nullptr, text);
    }
    // The text list starts at value -1, so with two inputs -1 reads "None", 0 "Channel 1" and 1
    // "Channel 2": the shown number is one above the stored index.
    std::string names = "None";
    for (int c = 1; c <= inputs; ++c)
        names += ";Channel " + std::to_string(c);
    for (int j = 0; j < outputs; ++j)
    {
        const std::string name = "Input " + std::to_string(j);
        inputParamInfos[first + j] = CParamInfo(IntegerParam, -1.0, double(inputs - 1), double(j), name.c_str(),
                                                nullptr, nullptr, new CEnumToText(names.c_str(), -1, false));
    }
}

const IConstFilterProductInfo& CChannelsSelector::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Channels selector");
    return info;
}

void CChannelsSelector::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    const int first = hasChannelsParameter ? 1 : 0;
    // With too few values the count may be negative, and the loop then leaves the sources as they
    // are.
    const int count = std::min(values.GetCount() - first, int(sources.size()));
    for (int i = 0; i < count; ++i)
    {
        const int source = RoundToInt(values.GetValue(i + first));
        // An index past the inputs selects nothing instead of the last channel: with two inputs
        // 0.6 rounds to 1 and is kept, while 2 and -3 both give -1.
        sources[size_t(i)] = source < inputsCount ? std::max(source, -1) : -1;
    }
    // The active count divides the output index: never 0, never beyond the outputs.
    if (hasChannelsParameter && values.GetCount() > 0)
        activeChannels = std::clamp(RoundToInt(values.GetValue(0)), 1, std::max(int(sources.size()), 1));
    // ProcessBlock compares this counter with the one stored in the plan, so without the step it
    // would go on copying from the old sources.
    ++setup;
}

void CChannelsSelector::InitCore()
{
    // A negative maximum block size means none is set; 128 samples then serve as the starting
    // capacity.
    const int length = maxBlockSize < 0 ? 128 : maxBlockSize;
    workingStreams.Resize(outputsCount);
    for (int i = 0; i < outputsCount; ++i)
        workingStreams[i].SetSize(length);
    SilenceStreams(workingStreams, length);
    ++setup;
    // The streams have to be looked up afresh after a new set-up, even if the next block brings
    // the same vectors.
    plan.inputs.Forget();
    plan.outputs.Forget();
}

bool CChannelsSelector::CopyDirectly(const CFilterProcessContext& context, int outputs, int active)
{
    // Only the plain case: one full-length contiguous output per channel, every input read at
    // least n samples long and contiguous, and no input sharing samples with any output (the
    // working streams exist for a selection in place, where an output written first may be
    // read after).
    constexpr int Held = 8;
    const int n = context.samplesCount;
    if (n <= 0 || outputs > Held || context.outputs->GetCount() != outputs)
        return false;
    IAudioStream* out[Held];
    IAudioStream* in[Held];
    const float* to[Held];
    const float* from[Held];
    const int readable = context.inputs->GetCount();
    // One pass takes both sides of every channel.
    for (int i = 0; i < outputs; ++i)
    {
        IAudioStream* output = context.outputs->GetAt(i);
        if (!output)
            return false;
        const IAudioStream::SLayout layout = output->GetLayout();
        if (!layout.samples || layout.stride != 1 || layout.length != n)
            return false;
        out[i] = output;
        to[i] = layout.samples;
        // The modulo repeats the active selections: four outputs with two active use sources 0, 1,
        // 0, 1, and one active feeds source 0 to all. The caller keeps active at 1 or more, so the
        // division is defined.
        const int source = sources[size_t(i % active)];
        IAudioStream* input = source >= 0 && source < readable ? context.inputs->GetAt(source) : nullptr;
        in[i] = input;
        // A null pointer marks a channel without input, which the overlap test below skips.
        from[i] = nullptr;
        if (!input)
            continue;
        const IAudioStream::SLayout read = input->GetLayout();
        if (!read.samples || read.stride != 1 || read.length < n)
            return false;
        from[i] = read.samples;
    }
    // Two spans of n samples overlap when each starts before the other ends. With n = 64, an input
    // starting exactly 64 samples after an output is still apart. Every input is tested against
    // every output, because an earlier write could destroy what a later channel reads.
    for (int i = 0; i < outputs; ++i)
        if (from[i])
            for (int j = 0; j < outputs; ++j)
                if (from[i] < to[j] + n && to[j] < from[i] + n)
                    return false;
    // What a stream copy does with these layouts: a silent input leaves the output marked
    // silent, any other is copied sample for sample.
    for (int i = 0; i < outputs; ++i)
    {
        if (!in[i])
            out[i]->SilenceFirst(n);
        else if (in[i]->IsSilent())
            out[i]->SetSilent(true);
        else if (float* samples = out[i]->GetSamplesForWrite())
            std::memcpy(samples, from[i], size_t(n) * sizeof(float));
    }
    return true;
}

// True means the verdict can be kept, not that the plan can run: with usable still false, later
// blocks with the same vectors skip this lookup and go on to CopyDirectly. False means a vector
// could not be taken, so the next block tries again.
bool CChannelsSelector::PlanCopies(const CFilterProcessContext& context, int outputs, int active)
{
    plan.usable = false;
    if (!plan.inputs.Take(context.inputs) || !plan.outputs.Take(context.outputs))
        return false;
    // Stored ahead of the early returns so that an unusable verdict is also kept until the
    // selection changes.
    plan.setup = setup;
    if (outputs > PlannedChannels || context.outputs->GetCount() != outputs)
        return true;
    const int readable = context.inputs->GetCount();
    for (int i = 0; i < outputs; ++i)
    {
        IAudioStream* output = context.outputs->GetAt(i);
        if (!output)
            return true;
        plan.out[i].Set(output);
        const int source = sources[size_t(i % active)];
        plan.in[i].Set(source >= 0 && source < readable ? context.inputs->GetAt(source) : nullptr);
    }
    plan.channels = outputs;
    // One kind per side lets RunPlan be instantiated once for all channels instead of choosing per
    // stream.
    plan.outKind = CommonKind(plan.out, outputs);
    plan.inKind = CommonKind(plan.in, outputs);
    // Forces the overlap test on the next run, as RunPlan accepts only positive lengths and none
    // equals -1.
    plan.apartLength = -1;
    plan.usable = true;
    return true;
}

// Inlined into ProcessBlock, its one caller.
template <EPlannedKind Out, EPlannedKind In>
[[gnu::always_inline]] inline bool CChannelsSelector::RunPlan(int n)
{
    // Works in two passes, first checking all layouts and then writing, so a refusal at any
    // channel leaves all outputs as they were.
    const int outputs = plan.channels;
    if (n <= 0 || outputs <= 0)
        return false;
    const float* to[PlannedChannels];
    const float* from[PlannedChannels];
    for (int i = 0; i < outputs; ++i)
    {
        // Layouts are read anew in each block: the plan keeps the streams, but their sample
        // pointers and lengths may have moved.
        const IAudioStream::SLayout layout = plan.out[i].template LayoutAs<Out>();
        if (!layout.samples || layout.stride != 1 || layout.length != n)
            return false;
        to[i] = layout.samples;
        from[i] = nullptr;
        if (!plan.in[i])
            continue;
        const IAudioStream::SLayout read = plan.in[i].template LayoutAs<In>();
        if (!read.samples || read.stride != 1 || read.length < n)
            return false;
        from[i] = read.samples;
    }
    // The earlier overlap result holds only for the same length and the same pointers on every
    // channel; one difference repeats the test.
    bool known = n == plan.apartLength;
    for (int i = 0; i < outputs && known; ++i)
        known = to[i] == plan.apartTo[i] && from[i] == plan.apartFrom[i];
    if (!known)
    {
        // An input clear of the span the outputs lie in needs no pair check.
        const float* low = to[0];
        const float* high = to[0];
        for (int i = 1; i < outputs; ++i)
        {
            low = std::min(low, to[i]);
            high = std::max(high, to[i]);
        }
        // The outputs lie within [low, high). With n = 64 and outputs at offsets 0 and 1000 the
        // span ends at 1064: an input at 2000 is cleared at once, while one at 500 goes through
        // the pair check, which finds it apart from both.
        high += n;
        for (int i = 0; i < outputs; ++i)
            if (from[i] && from[i] < high && low < from[i] + n)
                for (int j = 0; j < outputs; ++j)
                    if (from[i] < to[j] + n && to[j] < from[i] + n)
                        return false;
        // Remembered only once every pair has passed, so a refused layout is never recorded as
        // apart.
        std::copy(to, to + outputs, plan.apartTo);
        std::copy(from, from + outputs, plan.apartFrom);
        plan.apartLength = n;
    }
    for (int i = 0; i < outputs; ++i)
    {
        if (!plan.in[i])
            plan.out[i].SilenceFirst(n);
        else if (plan.in[i].template IsSilentAs<In>())
            plan.out[i].template SetSilentAs<Out>(true);
        else if (float* samples = plan.out[i].template ForWriteAs<Out>())
            std::memcpy(samples, from[i], size_t(n) * sizeof(float));
    }
    return true;
}

[[gnu::always_inline]] inline bool CChannelsSelector::RunKeptPlan(int n)
{
    // Turns the two kinds found at run time into template arguments: the lambda receives objects
    // whose types carry the kinds as constants.
    return WithPlannedKinds(plan.outKind, plan.inKind,
                            [&](auto out, auto in) { return RunPlan<decltype(out)::value, decltype(in)::value>(n); });
}

void CChannelsSelector::ProcessBlock(const CFilterProcessContext& context)
{
    // Comes before the selection and the setup counter are read, so that changes made here count
    // for this block.
    ApplyStartInputs(*this, context);
    if (context.inputs && context.outputs)
    {
        const int n = context.samplesCount;
        const int outputs = std::min(outputsCount, workingStreams.GetCount());
        const int active = std::max(activeChannels, 1);
        // All three must hold: an unchanged selection and both vectors still as they were when the
        // plan was made.
        const bool planned = plan.setup == setup && plan.inputs.Holds(context.inputs) &&
                             plan.outputs.Holds(context.outputs);
        // The lookup runs only when no plan is held. A plan that is unusable or refuses this
        // block's layouts falls through to the next route.
        if ((planned || PlanCopies(context, outputs, active)) && plan.usable && RunKeptPlan(n))
        {
            ApplyEndInputs(*this, context);
            return;
        }
        if (CopyDirectly(context, outputs, active))
        {
            ApplyEndInputs(*this, context);
            return;
        }
        // All selections are gathered before any output is written. Swapping two channels in place
        // therefore works: both inputs are already in the working streams when the first output is
        // overwritten.
        for (int i = 0; i < outputs; ++i)
        {
            CDynamicAudioStream& working = workingStreams[i];
            // Within the capacity sized at Init this allocates nothing.
            working.SetSize(n);
            const int source = sources[size_t(i % active)];
            const IAudioStream* input =
                source >= 0 && source < context.inputs->GetCount() ? context.inputs->GetAt(source) : nullptr;
            if (input)
                CopyStream(*input, working, n);
            else
                SilenceStream(working, n);
        }
        CopyStreams(workingStreams, *context.outputs, n);
    }
    // Each way out of the block applies the end inputs exactly once, also when a stream vector is
    // null.
    ApplyEndInputs(*this, context);
}

} // namespace Velmo::Audio::DSP::Filters
