#include "Velmo/Audio/DSP/Filters/FrequencyAnalyzer.h"

#include <chrono>
#include <cmath>
#include <random>
#include <string>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Math/FunctionMTRefCountProxy.h"
#include "Velmo/Math/LUTFunction.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CCurveInfo;
using DataModel::Objects::CParamInfo;

namespace
{
constexpr double DefaultFloor = -200.0;

void DestroyFunction(void* function) { delete static_cast<Math::IFunction*>(function); }

const CBaseCoreDSPFilter::ParamInfoCollection& AnalyzerParams()
{
    static const CBaseCoreDSPFilter::ParamInfoCollection infos = [] {
        CBaseCoreDSPFilter::ParamInfoCollection params;
        params.Add(CParamInfo(1, 1, 10, 7, "Precision", "", "Precision of the audio to frequencies transform."));
        params.Add(CParamInfo(2, 0, 200, 100, "Speed", "%"));
        params.Add(CParamInfo(2, 0, 5000, 0, "Attack", "ms"));
        params.Add(CParamInfo(2, 0, 5000, 300, "Release", "ms"));
        params.Add(CParamInfo(2, 0, 60, 0, "Peak Reset", "dB/s"));
        params.Add(CParamInfo(2, -120, 0, -120, "Abs Threshold", "dB"));
        params.Add(CParamInfo(2, 0, 100, 0, "Rel Threshold", "%"));
        return params;
    }();
    return infos;
}

// The power of two nearest to v, the upper one only above three quarters of it.
int FFTSizeFor(int v)
{
    int b = 2;
    while (b < v && b < (1 << 24))
        b *= 2;
    return (b + b / 2) / 2 < v ? b : b / 2;
}
} // namespace

const Math::IFunction& CSpectrumAnalyzer::DefaultCurve()
{
    static const Math::CConstantFunction curve(DefaultFloor);
    return curve;
}

CSpectrumAnalyzer::CSpectrumAnalyzer() : CSpectrumAnalyzer(Create()) {}

CSpectrumAnalyzer::CSpectrumAnalyzer(const Create& create)
    : processInfo(MakeInputOnlyProcessInfo(std::max(create.channelsCount, 0))),
      channelsCount(std::max(create.channelsCount, 0)), merged(create.mergeChannels && channelsCount != 1),
      factor(channelsCount == 0 ? 0.0f : 1.0f / float(channelsCount)), randomStart(create.startOffset < 0.0),
      analyzeOnRequest(create.analyzeOnRequest), startOffset(std::min(create.startOffset, 1.0)),
      minFrequency(create.minFrequency), maxFrequency(create.maxFrequency), minGain(create.minGain)
{
    analyzers.resize(merged ? 1 : size_t(channelsCount));
    positions.resize(size_t(channelsCount));
    BuildDescriptors(channelsCount);
    FinalSetUp();
}

CSpectrumAnalyzer::CSpectrumAnalyzer(const CSpectrumAnalyzer& source)
    : IFilter(source), CBaseCoreDSPFilter(source), analyzers(source.analyzers), processInfo(source.processInfo),
      channelsCount(source.channelsCount), merged(source.merged), positions(source.positions),
      factor(source.factor), randomStart(source.randomStart), analyzeOnRequest(source.analyzeOnRequest),
      startOffset(source.startOffset), minFrequency(source.minFrequency), maxFrequency(source.maxFrequency),
      minGain(source.minGain)
{
    outputCurves.SetSize(source.outputCurves.GetCount(), true);
    outputCurveFlags.Resize(source.outputCurveFlags.GetCount());
    for (int i = 0; i < outputCurveFlags.GetCount(); ++i)
        if (source.outputCurveFlags[i].IsDirty())
            outputCurveFlags[i].SetDirty();
    FinalSetUp();
}

CSpectrumAnalyzer::~CSpectrumAnalyzer()
{
    worker.StopTask();
    for (Math::IFunction* f : pendingInstant)
        delete f;
    for (Math::IFunction* f : pendingMax)
        delete f;
    for (int i = 0; i < outputCurves.GetCount(); ++i)
        if (outputCurves.data[i] != &DefaultCurve())
            delete outputCurves.data[i];
}

void CSpectrumAnalyzer::BuildDescriptors(int channels)
{
    AddInputParams(AnalyzerParams());
    const CParamInfo instantX(2, minFrequency, maxFrequency, minFrequency, "Frequency", "Hz");
    const CParamInfo maxX(2, 10.0, 22000.0, 10.0, "Frequency", "Hz");
    const CParamInfo gain(2, minGain, 0.0, minGain, "Gain", "dB");
    const int curveSets = merged ? 1 : channels;
    for (int c = 0; c < curveSets; ++c)
    {
        const std::string suffix = curveSets > 1 ? "(" + std::to_string(c + 1) + ")" : "";
        outputCurveInfos.Add(CCurveInfo(("Instant Spectrum" + suffix).c_str(), "", instantX, gain, nullptr));
        outputCurveInfos.Add(CCurveInfo(("Max Spectrum" + suffix).c_str(), "", maxX, gain, nullptr));
    }
    outputCurves.SetSize(2 * curveSets, true);
    outputCurveFlags.Resize(2 * curveSets);
}

void CSpectrumAnalyzer::FinalSetUp()
{
    for (int i = 0; i < outputCurves.GetCount(); ++i)
        outputCurves.data[i] = &DefaultCurve();
    std::mt19937 generator(unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
    const double r = std::uniform_real_distribution<double>(0.0, 1.0)(generator);
    for (Analyzer& analyzer : analyzers)
    {
        analyzer.SetFloor(DefaultFloor);
        analyzer.SetStartOffset(randomStart ? r : startOffset);
    }
    worker.ReservePostedCalls(128);
}

const IConstFilterProductInfo& CSpectrumAnalyzer::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Spectrum Analyzer");
    return info;
}

void CSpectrumAnalyzer::UpdateInputs(const IConstFilterProperties& properties)
{
    if (worker.PushProperties(properties))
        worker.TriggerTask();
}

void CSpectrumAnalyzer::SkipSamples(int samplesCount)
{
    if (worker.PushSilence(samplesCount))
        worker.TriggerTask();
}

void CSpectrumAnalyzer::InitCore()
{
    worker.StopTask();
    jobSampleRate = sampleRate;
    const int channels = inputsCount;
    if (merged)
    {
        positions.assign(size_t(std::max(channels, 0)), 0);
        factor = channels == 0 ? 1.0f : 1.0f / float(channels);
    }
    else
        analyzers.resize(size_t(std::max(channels, 0)));
    worker.InitBuffers(channels, maxBlockSize, 2);
    worker.InitProperties(*this);
    worker.RunPostedCalls();
    {
        Core::CLockScope guard(worker.GetPostedCallsLock());
        for (Math::IFunction*& f : pendingInstant)
            delete f;
        for (Math::IFunction*& f : pendingMax)
            delete f;
        pendingInstant.assign(analyzers.size(), nullptr);
        pendingMax.assign(analyzers.size(), nullptr);
        newCurves = false;
    }
    worker.StartTask(&job, nullptr);
}

void CSpectrumAnalyzer::Reset() { worker.RequestReset(); }

void CSpectrumAnalyzer::ProcessBlock(const CFilterProcessContext& context)
{
    if (context.inputs && context.inputs->GetCount() < int(analyzers.size()) && !merged)
        return;
    bool taken = false;
    if (const IConstFilterPropertiesVariations* variations = context.variations)
    {
        if (const IConstFilterProperties* start = variations->GetStartProperties())
            taken = worker.PushProperties(*start) || taken;
        if (const IConstFilterProperties* end = variations->GetEndProperties())
            taken = worker.PushProperties(*end) || taken;
    }
    if (!analyzeOnRequest || context.analysisRequested != 0)
        taken = worker.PushBlock(context) || taken;
    else
        worker.RequestReset();
    if (taken)
        worker.TriggerTask();
}

void CSpectrumAnalyzer::ReadParameters()
{
    const Containers::IConstValueVector<double>& values =
        const_cast<CFilterProperties&>(worker.GetWorkerProperties()).GetParamValues();
    if (values.GetCount() < 7)
        return;
    const double sr = jobSampleRate;
    const int v = int(std::pow(2.0, values.GetValue(0) + 4.0) * sr / 44100.0 + 0.5);
    const int n = FFTSizeFor(v);
    const int attack = int(values.GetValue(2) * 0.001 * sr);
    const int release = int(values.GetValue(3) * 0.001 * sr);
    const int frames = int(std::max(1.0, n * (1.0 + 0.095 * values.GetValue(1)) / sr) + 0.5);
    const double absolute = std::pow(10.0, 2.0 * values.GetValue(5) * 0.05);
    const double relative = values.GetValue(6) * 0.01;
    const double decay = values.GetValue(4) / sr;
    for (Analyzer& analyzer : analyzers)
    {
        analyzer.Configure(sr, n, attack, release, frames, 22000.0);
        analyzer.SetThresholds(absolute, relative);
        analyzer.SetPeakDecay(decay);
    }
    if (!analyzers.empty())
    {
        const double floor = std::fabs(analyzers[0].GetFloor());
        const int byRelease = int(floor * release * 0.05);
        const int byDecay = decay > 0.00001 ? int(floor / decay) : 0;
        tail.store(std::max(byRelease, byDecay) + 2 * n, std::memory_order_relaxed);
    }
}

void CSpectrumAnalyzer::Job()
{
    worker.PullBlock(0);
    if (worker.IsWorkerResetRequested())
        for (Analyzer& analyzer : analyzers)
            analyzer.ResetFrames();
    if (jobSampleRate != 0.0 && HasPropertiesVariations(worker.GetWorkerProperties()))
        ReadParameters();
    worker.ClearWorkerVariations();

    const int n = worker.GetWorkerQueuedCount();
    if (n > 0 && !analyzers.empty() && analyzers[0].GetSize() > 0)
    {
        CFilterBackgroundWorker::StreamCollection& streams = worker.GetWorkerStreams();
        if (worker.IsWorkerSilent())
            for (Analyzer& analyzer : analyzers)
                analyzer.PushSilence(n);
        else if (merged)
        {
            const int channels = std::min(streams.GetCount(), int(positions.size()));
            for (int t = 0; t < n; ++t)
            {
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c)
                {
                    IAudioStream* stream = streams.GetAt(c);
                    sum += stream->GetSamples()[ptrdiff_t(t) * stream->GetStride()];
                }
                analyzers[0].Push(sum * factor);
            }
        }
        else
            for (int c = 0; c < std::min(streams.GetCount(), int(analyzers.size())); ++c)
            {
                IAudioStream* stream = streams.GetAt(c);
                for (int t = 0; t < n; ++t)
                    analyzers[size_t(c)].Push(stream->GetSamples()[ptrdiff_t(t) * stream->GetStride()]);
            }
        for (size_t i = 0; i < analyzers.size(); ++i)
        {
            if (!analyzers[i].Update())
                continue;
            auto* instant = new Math::CFunctionMTRefCountProxy(new Math::TLUTFunction<Table>(analyzers[i].GetInstant()));
            auto* peak = new Math::CFunctionMTRefCountProxy(new Math::TLUTFunction<Table>(analyzers[i].GetPeak()));
            Core::CLockScope guard(worker.GetPostedCallsLock());
            if (i < pendingInstant.size())
            {
                if (pendingInstant[i])
                    worker.PostCall(DestroyFunction, pendingInstant[i]);
                if (pendingMax[i])
                    worker.PostCall(DestroyFunction, pendingMax[i]);
                pendingInstant[i] = instant;
                pendingMax[i] = peak;
                newCurves = true;
            }
            else
            {
                worker.PostCall(DestroyFunction, instant);
                worker.PostCall(DestroyFunction, peak);
            }
        }
    }
    worker.RunPostedCalls();
}

// Caller holds the posted-calls lock.
void CSpectrumAnalyzer::ReplaceSlot(int slot, Math::IFunction* function)
{
    const Math::IFunction* old = outputCurves.data[slot];
    if (old != &DefaultCurve())
        worker.PostCall(DestroyFunction, const_cast<Math::IFunction*>(old));
    outputCurves.data[slot] = function;
    outputCurveFlags[slot].SetDirty();
}

void CSpectrumAnalyzer::UpdateOutputObjects()
{
    Core::CLockScope guard(worker.GetPostedCallsLock());
    if (newCurves)
    {
        for (size_t i = 0; i < pendingInstant.size() && int(2 * i + 1) < outputCurves.GetCount(); ++i)
        {
            if (pendingInstant[i])
                ReplaceSlot(int(2 * i), pendingInstant[i]);
            if (pendingMax[i])
                ReplaceSlot(int(2 * i + 1), pendingMax[i]);
            pendingInstant[i] = pendingMax[i] = nullptr;
        }
        newCurves = false;
    }
    if (!merged)
        for (int slot = 2 * int(analyzers.size()); slot < outputCurves.GetCount(); ++slot)
            if (outputCurves.data[slot] != &DefaultCurve())
                ReplaceSlot(slot, const_cast<Math::IFunction*>(&DefaultCurve()));
}

} // namespace Velmo::Audio::DSP::Filters
