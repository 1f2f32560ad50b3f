#include "Velmo/Audio/DSP/Filters/ChannelsSelector.h"

#include <algorithm>
#include <string>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/Filters/EffectHelpers.h"
#include "Velmo/DataModel/Objects/EnumToText.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CEnumToText;
using DataModel::Objects::CParamInfo;

CChannelsSelector::CChannelsSelector(const Create& create)
    : sources(size_t(std::max(create.outputsCount, 0)), -1),
      processInfo(std::max(create.inputsCount, 0), std::max(create.outputsCount, 0)),
      hasChannelsParameter(create.channelsParameter), activeChannels(std::max(create.outputsCount, 0))
{
    const int inputs = std::max(create.inputsCount, 0);
    const int outputs = std::max(create.outputsCount, 0);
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
    const int count = std::min(values.GetCount() - first, int(sources.size()));
    for (int i = 0; i < count; ++i)
    {
        const int source = RoundToInt(values.GetValue(i + first));
        sources[size_t(i)] = source < inputsCount ? std::max(source, -1) : -1;
    }
    // The active count divides the output index: never 0, never beyond the outputs.
    if (hasChannelsParameter && values.GetCount() > 0)
        activeChannels = std::clamp(RoundToInt(values.GetValue(0)), 1, std::max(int(sources.size()), 1));
}

void CChannelsSelector::InitCore()
{
    const int length = maxBlockSize < 0 ? 128 : maxBlockSize;
    workingStreams.Resize(outputsCount);
    for (int i = 0; i < outputsCount; ++i)
        workingStreams[i].SetSize(length);
    SilenceStreams(workingStreams, length);
}

void CChannelsSelector::ProcessBlock(const CFilterProcessContext& context)
{
    ApplyStartInputs(*this, context);
    if (context.inputs && context.outputs)
    {
        const int n = context.samplesCount;
        const int outputs = std::min(outputsCount, workingStreams.GetCount());
        const int active = std::max(activeChannels, 1);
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
    ApplyEndInputs(*this, context);
}

} // namespace Velmo::Audio::DSP::Filters
