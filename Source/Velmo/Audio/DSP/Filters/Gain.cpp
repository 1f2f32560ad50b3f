#include "Velmo/Audio/DSP/Filters/Gain.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CCurveInfo;
using DataModel::Objects::CParamInfo;

namespace
{
// The response curve descriptors, built once and copied into every instance.
const CBaseCoreDSPFilter::CurveInfoCollection& ResponseCurveInfos()
{
    static const CBaseCoreDSPFilter::CurveInfoCollection infos = [] {
        CBaseCoreDSPFilter::CurveInfoCollection curves;
        const CParamInfo frequency(ContinuousParam, 20.0, 22000.0, 20.0, "Frequency", "Hz");
        // The linear factors of -40, +40 and 0 dB.
        const CParamInfo gain(ContinuousParam, 0.01, 100.0, 1.0, "Gain", "dB");
        const CParamInfo phase(ContinuousParam, 0.0, 1.0, 0.0, "Phase", "");
        curves.Add(CCurveInfo("Frequency Response (Gain)", "", frequency, gain, nullptr));
        curves.Add(CCurveInfo("Frequency Response (Phase)", "", frequency, phase, nullptr));
        return curves;
    }();
    return infos;
}
} // namespace

float CDecibelsCache::DecibelsToFactor(double decibels)
{
    // ln(10) / 20
    return float(std::exp(decibels * 0.11512925464970229));
}

CGain::CGain(const Create& create)
    : frameProcessor(create.channelsCount, create.channelsCount, 0),
      processInfo(MakeSymmetricProcessInfo(create.channelsCount))
{
    std::fill(std::begin(gains), std::end(gains), 1.0f);
    BuildOutputCurves();

    const double defaultGain = std::min(std::max(0.0, create.minGain), create.maxGain);
    auto* valueToText =
        new DataModel::Objects::CParamValueToText(create.valueFormat.GetCString(), false, "{value}");
    inputParamInfos.Resize(1);
    inputParamInfos[0] =
        CParamInfo(ContinuousParam, create.minGain, create.maxGain, defaultGain, "Gain", "dB", "", valueToText);
    AddOutputCurves(ResponseCurveInfos());
}

CGain::CGain(const CGain& source)
    : IFilter(source), CBaseCoreDSPFilter(source), frameProcessor(source.frameProcessor),
      gainResponse(source.gainResponse), processInfo(source.processInfo)
{
    std::fill(std::begin(gains), std::end(gains), 1.0f);
    BuildOutputCurves();
}

void CGain::BuildOutputCurves()
{
    outputCurves.data[0] = &gainResponse;
    outputCurves.data[1] = &phaseResponse;
}

const IConstFilterProductInfo& CGain::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Gain");
    return info;
}

void CGain::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    if (sampleRate == 0.0)
        return;
    if (values.GetCount() == 1)
    {
        gains[0] = gainCache.ToFactor(values.GetValue(0));
        ++gainChanges;
    }
}

void CGain::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
}

template <int Channels>
int CGain::SCore<Channels>::LoadRamps(const RampOrders& paramRamps)
{
    gain = *startGain;
    changesAtStart = *changes;
    const int orders = std::min(paramRamps.GetCount(), MaxRampOrders);
    for (int k = 1; k <= orders; ++k)
    {
        const Containers::IConstValueVector<double>* increments = paramRamps.GetAt(k - 1);
        if (increments && increments->GetCount() == 1)
            factors[k - 1] = incrementCache->ToFactor(increments->GetValue(0));
    }
    return orders;
}

template <int Channels>
template <int N, class Orders>
void CGain::SCore<Channels>::ProcessContiguous(const float* const* in, float* const* out, int samplesCount,
                                               Orders orders)
{
    if (orders == 0)
    {
        ScaleSamples(in, out, N, gain, samplesCount);
        return;
    }
    // Chunks of the block, so that the table stays small; the serial chain of products is
    // latency-bound, and the scaling of a chunk overlaps the chain of the next.
    // The chain runs on a local copy, whose state the compiler keeps in registers.
    constexpr int Chunk = 256;
    float table[Chunk];
    SCore run = *this;
    for (int done = 0; done < samplesCount; done += Chunk)
    {
        const int m = std::min(Chunk, samplesCount - done);
        int k = 0;
        // Unrolled: the loop's own instructions then leave room in the processor's window for
        // the work that follows the latency-bound chain.
        for (; k + 4 <= m; k += 4)
            for (int u = 0; u < 4; ++u)
            {
                table[k + u] = run.gain;
                run.AdvanceRamps(int(orders));
            }
        for (; k < m; ++k)
        {
            table[k] = run.gain;
            run.AdvanceRamps(int(orders));
        }
        ScaleSamples(in, out, N, table, done, m);
    }
    *this = run;
}

template <int Channels>
void CGain::RunFrames(const CFilterProcessContext& context)
{
    SCore<Channels> core;
    core.gain = gains[0];
    std::copy(std::begin(gains) + 1, std::end(gains), core.factors);
    core.channels = frameProcessor.GetOutputsCount();
    core.startGain = &gains[0];
    core.changes = &gainChanges;
    core.changesAtStart = gainChanges;
    core.incrementCache = &incrementCache;
    frameProcessor.Process(*this, context, core);
    // A gain set by the block's end set, after the last frame, wins over the ramp's value.
    if (gainChanges == core.changesAtStart)
        gains[0] = core.gain;
    std::copy(std::begin(core.factors), std::end(core.factors), std::begin(gains) + 1);
}

void CGain::ProcessBlock(const CFilterProcessContext& context)
{
    if (context.variations || gains[0] != 1.0f)
    {
        switch (frameProcessor.GetOutputsCount())
        {
        case 1: RunFrames<1>(context); break;
        case 2: RunFrames<2>(context); break;
        default: RunFrames<0>(context); break;
        }
        return;
    }
    if (context.inputs && context.outputs)
        CopyStreams(*context.inputs, *context.outputs, context.samplesCount);
    else if (context.outputs)
        SilenceStreams(*context.outputs, context.samplesCount);
}

void CGain::UpdateOutputObjects()
{
    const double linear = double(gains[0]);
    if (gainResponse.Evaluate(0.0) != linear)
    {
        gainResponse.SetValue(linear);
        outputCurveFlags[0].SetDirty();
    }
    phaseResponse.SetValue(0.0);
}

} // namespace Velmo::Audio::DSP::Filters
