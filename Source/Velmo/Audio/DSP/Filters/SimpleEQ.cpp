/*
 * Assembles the equalizer as a chain of filter stages and derives one overall response curve from
 * them. Both constructors create the stages first and then call Build, which adds them in chain
 * order, exposes their parameters and lists the curves that make up the response. From then on
 * each output refresh updates the chain, points the product at the stages' current curves again
 * and passes their dirty flags on to the equalizer's own curve. The product holds plain pointers
 * into the stages, so it depends on the chain keeping them alive.
 */
#include "Velmo/Audio/DSP/Filters/SimpleEQ.h"

#include <cmath>
#include <string>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/Filters/BiquadFilter.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Math/LibraryFunction.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CCurveInfo;
using DataModel::Objects::CParamInfo;

namespace
{
CGain::Create GainStage(int channels)
{
    CGain::Create create;
    create.channelsCount = channels;
    create.minGain = -40.0;
    create.maxGain = 40.0;
    create.valueFormat = "%+.1f";
    return create;
}

CButterworthFilter::Create Cut(int channels)
{
    CButterworthFilter::Create create;
    create.channelsCount = channels;
    create.maxOrder = 20;
    return create;
}

CBiquadFilter::Create Biquad(int channels)
{
    CBiquadFilter::Create create;
    create.channelsCount = channels;
    return create;
}

CSpectrumAnalyzer::Create Analyzer(int channels)
{
    CSpectrumAnalyzer::Create create;
    create.channelsCount = channels;
    create.minFrequency = 20.0;
    create.maxFrequency = 22000.0;
    create.minGain = -120.0;
    create.mergeChannels = true;
    create.startOffset = -1.0;
    create.analyzeOnRequest = true;
    return create;
}

CParamInfo Frequency(const char* name, double defaultValue)
{
    return CBiquadFilter::LogParam(name, "Hz", "", 20.0, 22000.0, defaultValue);
}

// The enable test for the stages mapped by MapPrefixed: exactly 0 switches a stage off, while a
// negative gain such as -3 still counts as on.
bool IsOn(double value) { return value != 0.0; }

// Two significant digits.
double RoundTwoDigits(double x)
{
    // For x = 447.2 the logarithm's floor is 2, so s = 10^-1; 44.72 rounds to 45 and the result is
    // 450. x must be positive for the logarithm to exist.
    const double s = std::pow(10.0, 2.0 - (std::floor(std::log10(x)) + 1.0));
    return std::floor(s * x + 0.5) / s;
}
} // namespace

double CSimpleEQ::DefaultBandFrequency(int i, int count)
{
    // Spaces the bands evenly on a logarithmic scale strictly between 100 and 2000 Hz, the
    // defaults of the two shelves. Three bands give p = 0.25, 0.5 and 0.75, hence 210, 450 and 950
    // Hz after rounding.
    const double p = double(i) / double(count + 1);
    return RoundTwoDigits(std::pow(100.0, 1.0 - p) * std::pow(2000.0, p));
}

// The chain gets room for the bands plus seven fixed stages, the product for the bands plus six
// factors, since the analyzer adds no gain curve. A negative band count acts as 0: the sizes are
// clamped and the loop does not run.
CSimpleEQ::CSimpleEQ(const Create& create)
    : CFilterChain(std::max(create.peakBandsCount, 0) + 7), gain(new CGain(GainStage(create.channelsCount))),
      lowCut(new CButterworthHighPassFilter(Cut(create.channelsCount))),
      lowShelf(new CLowShelfFilter(Biquad(create.channelsCount))),
      highShelf(new CHighShelfFilter(Biquad(create.channelsCount))),
      highCut(new CButterworthLowPassFilter(Cut(create.channelsCount))), convolver(new CConvolver(create.channelsCount)),
      analyzer(new CSpectrumAnalyzer(Analyzer(create.channelsCount))),
      product(std::max(create.peakBandsCount, 0) + 6, 0), responseInDecibels(2, 0)
{
    const CPeakFilter prototype(Biquad(create.channelsCount));
    for (int i = 0; i < create.peakBandsCount; ++i)
        bands.push_back(new CPeakFilter(prototype));
    Build(create.channelsCount);
}

// Copies the stages one by one and runs Build again, because the mappings and curve pointers must
// refer to the new stages and not to those of the source.
CSimpleEQ::CSimpleEQ(const CSimpleEQ& source)
    : IFilter(), CFilterChain(int(source.bands.size()) + 7), gain(new CGain(*source.gain)),
      lowCut(new CButterworthHighPassFilter(*source.lowCut)), lowShelf(new CLowShelfFilter(*source.lowShelf)),
      highShelf(new CHighShelfFilter(*source.highShelf)), highCut(new CButterworthLowPassFilter(*source.highCut)),
      convolver(new CConvolver(*source.convolver)), analyzer(new CSpectrumAnalyzer(*source.analyzer)),
      product(int(source.bands.size()) + 6, 0), responseInDecibels(2, 0)
{
    for (const CPeakFilter* band : source.bands)
        bands.push_back(new CPeakFilter(*band));
    Build(source.GetProcessInfo().GetInputs().GetCount());
}

CSimpleEQ::~CSimpleEQ() = default;

// Works on the stage added last, so it must follow that stage's AddFilter before another one is
// added. If the stage has no parameter from `first` on, nothing is mapped, no enable switch is set
// and -1 is returned.
int CSimpleEQ::MapPrefixed(const char* prefix, int first)
{
    const IFilter& stage = *GetFilter(GetItemsCount() - 1);
    int last = -1;
    for (int i = first; i < stage.GetInputParamInfos().GetCount(); ++i)
    {
        CParamInfo copy(*stage.GetInputParamInfos().GetAt(i));
        copy.SetName((std::string(prefix) + stage.GetInputParamInfos().GetAt(i)->GetName()).c_str());
        last = MapInputParamAs(i, &copy);
    }
    if (last >= 0)
        SetEnableParam(last, IsOn);
    return last;
}

void CSimpleEQ::Build(int channelsCount)
{
    SetProductInfo(MakeEffectProductInfo("EQ"));
    SetProcessInfo(MakeSymmetricProcessInfo(channelsCount));
    ReserveInputParams(18);
    responseInDecibels.SetFunction(0, &product);
    responseInDecibels.SetFunction(1, Math::TFunction<&Math::FunctionsLibrary::TodB>::GetInstance());
    responseInfo = std::make_unique<CCurveInfo>("Input SimpleEQ", "", CParamInfo(2, 20, 22000, 0, "Freq", "Hz"),
                                                CParamInfo(2, -40, 40, 0, "Gain", "dB"), nullptr);
    // The index is kept because CCurvesView answers it with responseInDecibels, and
    // UpdateOutputObjects marks this slot dirty.
    ownCurveIndex = AddOutputCurve(*responseInfo);

    AddFilter(lowCut, true);
    MapPrefixed("LC ", 0);
    MapOutputCurveAs(1, nullptr);

    AddFilter(lowShelf, true);
    const CParamInfo lowShelfFrequency = Frequency("LS Frequency", 100.0);
    MapInputParamAs(0, &lowShelfFrequency);
    // Parameter 0 has just been mapped with its own name and range, so the prefixed copies start
    // at 1. The peak bands start at 2 for the same reason, having frequency and bandwidth mapped
    // by hand.
    MapPrefixed("LS ", 1);
    MapOutputCurveAs(1, nullptr);

    const int count = int(bands.size());
    for (int i = 1; i <= count; ++i)
    {
        const std::string prefix = "P" + std::to_string(i) + " ";
        AddFilter(bands[size_t(i - 1)], true);
        const CParamInfo frequency = Frequency((prefix + "Frequency").c_str(), DefaultBandFrequency(i, count));
        MapInputParamAs(0, &frequency);
        const CParamInfo bandwidth = CBiquadFilter::LogParam((prefix + "Bandwidth").c_str(), "Oct", "", 0.01, 10.0, 1.0);
        MapInputParamAs(1, &bandwidth);
        MapPrefixed(prefix.c_str(), 2);
        MapOutputCurveAs(1, nullptr);
    }

    AddFilter(highShelf, true);
    const CParamInfo highShelfFrequency = Frequency("HS Frequency", 2000.0);
    MapInputParamAs(0, &highShelfFrequency);
    MapPrefixed("HS ", 1);
    MapOutputCurveAs(1, nullptr);

    AddFilter(highCut, true);
    MapPrefixed("HC ", 0);
    MapOutputCurveAs(1, nullptr);

    AddFilter(gain, true);
    MapInputParams(nullptr, nullptr, nullptr);

    const int convolverItem = AddFilter(convolver, true);
    MapInputCustomProperties(nullptr, nullptr);

    AddFilter(analyzer, true);
    AddEnableParam("Analysis", false, nullptr);
    MapOutputCurveAs(0, nullptr);

    // The convolver's parameters come after the analyzer's switch in the list. It is no longer the
    // last stage here, so they are mapped through its saved item index.
    MapItemInputParamAs(convolverItem, 0, nullptr);
    MapItemInputParamAs(convolverItem, 1, nullptr);
    // The list must exist before PointFactors, which walks it to fill the product.
    ListResponseCurves();
    PointFactors();
}

void CSimpleEQ::ListResponseCurves()
{
    // The entry count must equal the product's size: three bands give 4 + 3 + 2 = 9. The convolver
    // takes part with its curve 1, the other stages with curve 0.
    responseCurves = {{gain, 0}, {lowCut, 0}, {lowShelf, 0}, {convolver, 1}};
    for (CPeakFilter* band : bands)
        responseCurves.emplace_back(band, 0);
    responseCurves.emplace_back(highShelf, 0);
    responseCurves.emplace_back(highCut, 0);
}

void CSimpleEQ::PointFactors()
{
    const auto& curves = responseCurves;
    for (size_t k = 0; k < curves.size(); ++k)
    {
        const auto& values = curves[k].first->GetOutputCurves();
        // Entry k of the list becomes factor k. A stage without a curve at the listed index gets a
        // null factor, which avoids reading past its curves.
        product.SetFunction(int(k), curves[k].second < values.GetCount()
                                        ? const_cast<Math::IFunction*>(&values.GetValue(curves[k].second))
                                        : nullptr);
    }
}

void CSimpleEQ::UpdateOutputObjects()
{
    // The chain goes first so that the stages' curves and flags are up to date before they are
    // read below.
    CFilterChain::UpdateOutputObjects();
    // A stage may have replaced a curve function.
    PointFactors();
    bool dirty = false;
    for (const auto& [stage, index] : responseCurves)
    {
        Core::IDirty* flag = stage->GetOutputCurveDirtyFlags().GetAt(index);
        if (flag && flag->IsDirty())
            dirty = true;
    }
    // One changed factor changes the whole product, so a single dirty stage is enough. The stage
    // flags are then cleared, or the same change would mark the response dirty again at the next
    // refresh.
    if (dirty)
    {
        GetOutputCurveDirtyFlags().GetAt(ownCurveIndex)->SetDirty();
        for (const auto& [stage, index] : responseCurves)
            if (Core::IDirty* flag = stage->GetOutputCurveDirtyFlags().GetAt(index))
                flag->ClearDirty();
    }
}

} // namespace Velmo::Audio::DSP::Filters
