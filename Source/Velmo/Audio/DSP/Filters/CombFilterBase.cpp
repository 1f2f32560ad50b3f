/*
 * Holds the set-up and parameter handling common to the comb filters. Parameter values become
 * controls in per-sample units, from which the derived ApplyControls sets the target delay and
 * gains. InitCore sizes the lines and derives the limits and glide rate from the sample rate, and
 * Reset then starts the delay at its target. Derived constructors have to bind their response
 * before the curves are used.
 */
#include "Velmo/Audio/DSP/Filters/CombFilterBase.h"

#include "Velmo/Audio/DSP/Filters/BiquadFilter.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/Math/FunctionsLibrary.h"
#include "Velmo/Math/LibraryFunction.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CCurveInfo;
using DataModel::Objects::CParamInfo;

namespace
{
const CBaseCoreDSPFilter::CurveInfoCollection& CombCurveInfos()
{
    static const CBaseCoreDSPFilter::CurveInfoCollection infos = [] {
        CBaseCoreDSPFilter::CurveInfoCollection curves;
        const CParamInfo frequency(2, 20.0, 22000.0, 20.0, "Frequency", "Hz");
        const CParamInfo gain(2, 0.0, 2.0, 1.0, "Gain", "");
        const CParamInfo gainDb(2, -40.0, 40.0, 0.0, "Gain", "dB");
        curves.Add(CCurveInfo("Frequency Response (Gain)", "", frequency, gain, nullptr));
        curves.Add(CCurveInfo("Frequency Response (Gain dB)", "", frequency, gainDb, nullptr));
        return curves;
    }();
    return infos;
}
} // namespace

CCombFilterBase::CCombFilterBase(const Config& config, const char* gainName)
    : frameProcessor(config.channelsCount, config.channelsCount, 0),
      processInfo(MakeSymmetricProcessInfo(config.channelsCount)), lines(size_t(std::max(config.channelsCount, 0)))
{
    inputParamInfos.Resize(2);
    inputParamInfos[0] = CBiquadFilter::LogParam("Freq", "Hz", "", minFrequency, 22000.0, minFrequency);
    inputParamInfos[1] = CBiquadFilter::LinearParam(gainName, "%", "", -100.0, 100.0, 0.0, "%+.0f");
    AddOutputCurves(CombCurveInfos());
}

// The curve members are not copied, as their pointers would lead to the source's response. IFilter
// is a virtual base, so the most derived class initialises it.
CCombFilterBase::CCombFilterBase(const CCombFilterBase& source)
    : IFilter(source), CBaseCoreDSPFilter(source), frameProcessor(source.frameProcessor),
      processInfo(source.processInfo), lines(source.lines), dry(source.dry), wet(source.wet),
      fraction(source.fraction), wholeDelay(source.wholeDelay), smoothing(source.smoothing),
      currentDelay(source.currentDelay), targetDelay(source.targetDelay), invSampleRate(source.invSampleRate),
      maxDelay(source.maxDelay)
{
    std::copy(&source.controls[0][0], &source.controls[0][0] + sizeof controls / sizeof(double), &controls[0][0]);
}

// Only the address of the response is kept, so it must live as long as this object. The second
// curve feeds the response's result through TodB.
void CCombFilterBase::BindCurves(Math::IFunction& response)
{
    gainDbFunction.SetFunction(0, &response);
    gainDbFunction.SetFunction(1, Math::TFunction<&Math::FunctionsLibrary::TodB>::GetInstance());
    outputCurves.data[0] = &response;
    outputCurves.data[1] = &gainDbFunction;
}

void CCombFilterBase::SetCurvesDirty()
{
    outputCurveFlags[0].SetDirty();
    outputCurveFlags[1].SetDirty();
}

void CCombFilterBase::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    // Without a usable sample rate the division below would put infinity or NaN into the controls,
    // so the old ones stay.
    if (sampleRate == 0.0 || std::isnan(sampleRate) || values.GetCount() < 2)
        return;
    // At 44100 Hz, 441 Hz becomes 0.01 and so a delay of 100 samples; a gain of 50 % becomes 0.5.
    controls[0][0] = values.GetValue(0) / sampleRate;
    controls[0][1] = values.GetValue(1) * 0.01;
    ApplyControls();
}

void CCombFilterBase::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
    // Only channels with both an input and an output get a line.
    lines.resize(size_t(std::max(std::min(inputsCount, outputsCount), 0)));
    lines.shrink_to_fit();
    // One period of the lowest frequency, rounded, plus one: 48000 / 20 gives 2401.
    const int size = int(sampleRate / minFrequency + 0.5) + 1;
    for (Core::TCircularBuffer<double>& line : lines)
        line.SetCount(size);
    // Interpolation reads one sample beyond the whole delay; the margin of 2 keeps that read
    // inside the line.
    maxDelay = std::max(GetLineSize() - 2, 0);
    invSampleRate = sampleRate == 0.0 ? 0.0 : 1.0 / sampleRate;
    // The remaining distance shrinks by 10^(-20 / sampleRate) per sample, so at 48000 Hz it falls
    // tenfold in 2400 samples.
    smoothing = sampleRate == 0.0 ? 0.0 : 1.0 - std::exp(-20.0 / sampleRate * 2.302585092994046);
}

void CCombFilterBase::Reset()
{
    for (Core::TCircularBuffer<double>& line : lines)
        line.Clear();
    // Jumps to the target, as there is no old sound left to glide from; 100.25 splits into 100 and
    // 0.25.
    currentDelay = targetDelay;
    wholeDelay = int(currentDelay);
    fraction = currentDelay - double(wholeDelay);
}

} // namespace Velmo::Audio::DSP::Filters
