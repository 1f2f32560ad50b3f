#pragma once

// The parametric equalizer "EQ": a filter chain of a low cut, a low shelf, N peak bands, a
// high shelf, a high cut, a gain, a convolver and a spectrum analyzer, with band-prefixed
// parameters. A band, shelf or cut is bypassed while its gain (or slope) is 0. Its own curve
// "Input SimpleEQ" is the product of the stages' linear gain curves, in dB.
//
// Threads: as the chain's. The chain owns the stages; the equalizer keeps pointers to them.
// Not assignable; a copy builds a new chain over copies of the stages.

#include <memory>
#include <vector>

#include "Velmo/Audio/DSP/FilterChain.h"
#include "Velmo/Audio/DSP/Filters/ButterworthHighPassFilter.h"
#include "Velmo/Audio/DSP/Filters/ButterworthLowPassFilter.h"
#include "Velmo/Audio/DSP/Filters/Convolver.h"
#include "Velmo/Audio/DSP/Filters/FrequencyAnalyzer.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"
#include "Velmo/Audio/DSP/Filters/HighShelfFilter.h"
#include "Velmo/Audio/DSP/Filters/LowShelfFilter.h"
#include "Velmo/Audio/DSP/Filters/PeakFilter.h"
#include "Velmo/DataModel/Objects/CurveInfo.h"
#include "Velmo/Math/FunctionsComposition.h"
#include "Velmo/Math/FunctionsOperation.h"

namespace Velmo::Audio::DSP::Filters
{

class CSimpleEQ : public CFilterChain
{
public:
    struct Create
    {
        Create() {}
        Create(int channels, int peakBands) : channelsCount(channels), peakBandsCount(peakBands) {}

        int32_t channelsCount = 2;
        int32_t peakBandsCount = 3;
    };

    explicit CSimpleEQ(const Create& create = Create());
    CSimpleEQ(const CSimpleEQ& source);
    CSimpleEQ& operator=(const CSimpleEQ&) = delete;
    ~CSimpleEQ() override;

    IFilter* Clone() const override { return new CSimpleEQ(*this); }
    void UpdateOutputObjects() override;
    // The chain's curves with the equalizer's own response in its slot.
    const OutputCurves& GetOutputCurves() const override { return curvesView; }

    // Default frequency of band i (1-based) of `bands`, two significant digits.
    static double DefaultBandFrequency(int i, int bands);
    int GetOwnCurveIndex() const { return ownCurveIndex; }
    int GetBandsCount() const { return int(bands.size()); }

private:
    class CCurvesView : public OutputCurves
    {
    public:
        explicit CCurvesView(const CSimpleEQ& owner) : owner(owner) {}
        int GetCount() const override { return owner.CFilterChain::GetOutputCurves().GetCount(); }
        const Math::IFunction& GetValue(int index) const override
        {
            return index == owner.ownCurveIndex ? owner.responseInDecibels
                                                : owner.CFilterChain::GetOutputCurves().GetValue(index);
        }

    private:
        const CSimpleEQ& owner;
    };

    void Build(int channelsCount);
    // Maps parameters from `first` on of the last stage as copies named prefix + name; the
    // last one becomes the stage's enable switch. Returns the enable param's index.
    int MapPrefixed(const char* prefix, int first);
    void PointFactors();
    // Lists the stage curves the response multiplies, in the product's order (once, at
    // construction: the output refresh runs on the audio thread and must not allocate).
    void ListResponseCurves();

    // Built by the constructors, owned by the chain from Build on.
    CGain* gain;
    CButterworthHighPassFilter* lowCut;
    CLowShelfFilter* lowShelf;
    std::vector<CPeakFilter*> bands;
    CHighShelfFilter* highShelf;
    CButterworthLowPassFilter* highCut;
    CConvolver* convolver;
    CSpectrumAnalyzer* analyzer;
    std::vector<std::pair<IFilter*, int>> responseCurves;
    Math::TFunctionsOperation<&Math::FunctionsLibrary::Product> product;
    Math::CFunctionsComposition responseInDecibels;
    std::unique_ptr<DataModel::Objects::CCurveInfo> responseInfo;
    int ownCurveIndex = -1;
    CCurvesView curvesView{*this};
};

} // namespace Velmo::Audio::DSP::Filters
