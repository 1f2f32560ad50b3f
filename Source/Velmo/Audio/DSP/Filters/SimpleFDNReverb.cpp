/*
 * Turns the reverb's user parameters into the line lengths, line gains and filter coefficients
 * that its delay network engine runs on. Parameter values are first stored in sample-based units
 * in a set of ramped slots, and UpdateDerived then computes the engine's fields from slot 0. A
 * parameter change does both at once and also picks the line count, while during a block the frame
 * processor drives the same steps through SCore. The sample rate must be known before parameters
 * are taken in, as the units and the engine's buffers depend on it.
 */
#include "Velmo/Audio/DSP/Filters/SimpleFDNReverb.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/Filters/DelaySync.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/LogPositionMapper.h"
#include "Velmo/DataModel/Objects/ParamValueToTextWithOffCeiling.h"
#include "Velmo/DataModel/Objects/ParamValueToTextWithOffThreshold.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CLogPositionMapper;
using DataModel::Objects::CParamInfo;

namespace SimpleFDNReverbParams
{
constexpr double TwoPi = 6.283185307179586;
constexpr double MaxAngle = 0.98 * 3.141592653589793;

// 0 and 1, then the primes from 2 to 113.
const int ReverbLineRatios[CFDNReverbEngine::MaxLines] = {0,  1,  2,  3,  5,  7,  11, 13, 17, 19, 23,
                                                          29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71,
                                                          73, 79, 83, 89, 97, 101, 103, 107, 109, 113};

// The limits given to these texts recur as plain numbers in UpdateDerived, such as 60.01 for the
// length and 10.01 for the low cut. Change both places together, or the text and the engine will
// disagree about when a setting is off or endless.
template <class Text>
Text* MakeOffText(double limit, const char* offText, bool prefixes, int digits)
{
    auto* text = new Text(limit, "%.2f", offText, prefixes, "{value}");
    text->SetSignificantDigits(digits);
    text->SetTrimZeros(true);
    text->SetPrefixSpace(prefixes);
    return text;
}

const CBaseCoreDSPFilter::ParamInfoCollection& Get()
{
    using DataModel::Objects::CParamValueToTextWithOffCeiling;
    using DataModel::Objects::CParamValueToTextWithOffThreshold;
    // Built once on the first call and then shared by the reverb instances. The order of the Add
    // calls fixes the value indices that StoreParams reads.
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        collection.Add(CParamInfo(IntegerParam, 0, 3, 2, "Density", "", "",
                                  new DataModel::Objects::CEnumToText("Very Low;Low;High;Very High", 0, false)));
        collection.Add(MakeFormattedParam(ContinuousParam, "Pre-Delay", "ms", 0, 200, 0, "%.0f", ""));
        collection.Add(CParamInfo(ContinuousParam, 0.5, 61, 1, "Length", "s", "",
                                  MakeOffText<CParamValueToTextWithOffCeiling>(60.01, "oo", false, 2),
                                  new CLogPositionMapper(ContinuousParam, 0.5, 61)));
        collection.Add(MakeFormattedParam(ContinuousParam, "Reflectivity", "%", 0, 100, 0, "%.0f", ""));
        collection.Add(CParamInfo(ContinuousParam, 10, 1000, 10, "Lo-Cut", "Hz", "",
                                  MakeOffText<CParamValueToTextWithOffThreshold>(10.01, "--", true, 3),
                                  new CLogPositionMapper(ContinuousParam, 10, 1000)));
        collection.Add(CParamInfo(ContinuousParam, 500, 22000, 22000, "Hi-Cut", "Hz", "",
                                  MakeOffText<CParamValueToTextWithOffCeiling>(21999.99, "--", true, 3),
                                  new CLogPositionMapper(ContinuousParam, 500, 22000)));
        collection.Add(MakeFormattedParam(ContinuousParam, "Dry", "%", 0, 100, 100, "%.0f", ""));
        collection.Add(MakeFormattedParam(ContinuousParam, "Wet", "%", 0, 100, 100, "%.0f", ""));
        collection.Add(DelaySync::MakeSpilloverParam());
        return collection;
    }();
    return params;
}
} // namespace SimpleFDNReverbParams

// The callbacks for the frame processor. Advancing the ramps only moves the stored parameters; the
// engine hears of it when UpdateControlRate recomputes the derived fields.
struct CSimpleFDNReverb::SCore
{
    int LoadRamps(const RampOrders& ramps)
    {
        return TParamSets<Count>::LoadRamps(ramps, [this](const auto& v, int k) { owner.StoreParams(v, k); });
    }
    void ProcessFrame(double* frame) { owner.engine.Process(frame); }
    void AdvanceRamps(int orders) { owner.params.Advance(orders); }
    void UpdateControlRate() { owner.UpdateDerived(); }

    CSimpleFDNReverb& owner;
};

CSimpleFDNReverb::CSimpleFDNReverb(int channels)
    : frameProcessor(channels, channels), processInfo(MakeSymmetricProcessInfo(std::max(channels, 1)))
{
    AddInputParams(SimpleFDNReverbParams::Get());
}

const IConstFilterProductInfo& CSimpleFDNReverb::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Reverb");
    return info;
}

void CSimpleFDNReverb::StoreParams(const Containers::IConstValueVector<double>& values, int k)
{
    // A list of the wrong size is ignored as a whole, which leaves the previous settings in force.
    if (values.GetCount() != 9)
        return;
    double* set = params[k];
    // Each conversion is a bare scale factor without offset or clamp, so the same lines serve both
    // values and ramp increments. Limits are therefore applied later, in UpdateDerived. At 48 kHz
    // a pre-delay of 10 ms becomes 480 samples.
    set[Dry] = values.GetValue(6) * 0.01;
    set[Wet] = values.GetValue(7) * 0.01;
    set[PreDelay] = values.GetValue(1) * sampleRate * 0.001;
    set[Density] = values.GetValue(0);
    set[Reflectivity] = values.GetValue(3) * 0.01;
    set[Length] = values.GetValue(2) * sampleRate;
    set[LoCut] = values.GetValue(4) * angleFactor;
    set[HiCut] = values.GetValue(5) * angleFactor;
    // The switch and the tail size follow the values in force only; ramp increments must not touch
    // them.
    if (k != 0)
        return;
    spillover = values.GetValue(8) > 0.5;
    // The network loses about 60 dB per length, so three lengths cover 180 dB: 1 s at 48 kHz
    // without pre-delay gives 144000 samples. Lengths above 60 s store -1, which the comparison
    // below leaves out.
    const int tail = values.GetValue(2) > 60.0 ? -1 : RoundToInt(3.0 * set[Length] + set[PreDelay]);
    // A shorter tail counts from now, so the network still rings out.
    if (tail >= 0 && tail < tailSize)
        samplesSinceInput = 0;
    tailSize = tail;
}

void CSimpleFDNReverb::UpdateDerived()
{
    const double* set = params[0];
    const double fs = sampleRate;
    const int N = engine.GetLinesCount();
    // The pre-delay line holds 0.2 s.
    const double preDelay = std::clamp(set[PreDelay], 0.0, 0.2 * fs);
    // The delay is split for reading between two samples: 480.25 gives 480 whole and 0.25 as the
    // fraction.
    engine.preDelayWhole = int(preDelay);
    engine.preDelayFraction = preDelay - engine.preDelayWhole;
    // sqrt(N) keeps the unnormalised transform lossless, so line gains of 1 ring endlessly.
    const double norm = std::sqrt(double(N));
    // A length of 0 from a broken preset would divide by zero.
    const double L = std::max(set[Length], 1.0);
    const bool endless = L >= 60.01 * fs;
    const double shortest = 0.015 * fs;
    // The longest line is a tenth of the decay length, but at least 15 ms plus 0.25 ms per line
    // and at most 0.2 s. At 48 kHz a length of 1 s gives 4800 samples.
    const double longest = std::min(std::max(L * 0.1, fs * (0.015 + 0.00025 * N)), 0.2 * fs);
    const int last = SimpleFDNReverbParams::ReverbLineRatios[N - 1];
    for (int i = 0; i < N; ++i)
    {
        // r runs from 0 for the first line to 1 for the last, so the lengths rise geometrically
        // from shortest to longest. Four lines at 48 kHz and 1 s get about 720, 1355, 2550 and
        // 4800 samples.
        const double r = double(SimpleFDNReverbParams::ReverbLineRatios[i]) / last;
        const double length = std::pow(shortest, 1.0 - r) * std::pow(longest, r);
        engine.lineLengths[i] = length;
        // With Reflectivity 1 the exponent is -3 * length / L, so each line loses 60 dB in L
        // samples. With 0 all lines get the longest line's gain, 10^-0.3 or about 0.5 in the
        // example above, and the shorter ones decay faster.
        const double g =
            endless ? 1.0 : std::pow(10.0, (-3.0 * longest - 3.0 * set[Reflectivity] * (length - longest)) / L);
        engine.lineGains[i] = g / norm;
    }
    const double offAngle = SimpleFDNReverbParams::TwoPi / fs;
    {
        // Cut angles are kept below half the rate, where the first-order designs stay stable.
        const double w = std::clamp(set[HiCut], 0.0, SimpleFDNReverbParams::MaxAngle);
        const double k = (1.0 - std::sin(w)) / std::cos(w);
        // The two input weights and k add up to 1, which keeps the gain at 0 Hz at 1.
        engine.hiCut = {offAngle * 21999.99 > w, (1.0 - k) / 2.0, (1.0 - k) / 2.0, k};
    }
    {
        const double w = std::clamp(set[LoCut], 0.0, SimpleFDNReverbParams::MaxAngle);
        const double k = (1.0 - std::sin(w)) / std::cos(w);
        // The input weights cancel each other, so a constant signal is blocked. The filter is off
        // at the default of 10 Hz, which lies below the 10.01 Hz limit.
        engine.loCut = {w > offAngle * 10.01, (1.0 + k) / 2.0, -(1.0 + k) / 2.0, k};
    }
    engine.dry = set[Dry];
    engine.wet = set[Wet];
}

void CSimpleFDNReverb::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    // Without a sample rate the divisions below would fail.
    if (sampleRate == 0.0)
        return;
    StoreParams(values, 0);
    const int density = std::clamp(TruncateToInt(params[0][Density]), 0, 3);
    // Densities 0 to 3 give 4, 8, 16 and 32 lines. The count must be set before UpdateDerived,
    // which reads it back for the lengths and gains. Ramps do not change it.
    engine.SetLinesCount(1 << (density + 2));
    // At this step SineSize table entries take 100 s at density 0 and 50 s at density 3.
    engine.increment = CFDNReverbEngine::SineSize * (0.01 + density / 300.0) / sampleRate;
    engine.phaseOffset = 0.0;
    UpdateDerived();
}

void CSimpleFDNReverb::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
    angleFactor = sampleRate > 0.0 ? SimpleFDNReverbParams::TwoPi / sampleRate : 1.0;
    engine.Allocate(sampleRate, outputsCount);
}

void CSimpleFDNReverb::Reset()
{
    engine.Clear();
}

void CSimpleFDNReverb::ProcessBlock(const CFilterProcessContext& context)
{
    SCore core{*this};
    frameProcessor.Process(*this, context, core);
}

} // namespace Velmo::Audio::DSP::Filters
