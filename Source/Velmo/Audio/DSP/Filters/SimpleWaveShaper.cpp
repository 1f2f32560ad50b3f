/*
 * Runs a static transfer curve over audio frames inside an oversampler. Parameter pushes and ramps
 * both go through SetRampLevel, which turns user values into a parameter set; UpdateCurve then
 * derives the curve, the negative gain and the blend from set 0. InitCore picks the oversampling
 * level, and ProcessBlock gives the frame processor an SCore whose calls lead back to these
 * methods.
 */
#include "Velmo/Audio/DSP/Filters/SimpleWaveShaper.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/DataModel/Objects/EnumToText.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CParamInfo;

namespace SimpleWaveShaperPresets
{
// xDown, yDown, xUp, yUp, yEnd per shape.
const double Shapes[3][5] = {
    {0.0, 0.0, 0.75, 0.8, 1.0},  // Saturate
    {0.0, 0.0, 0.75, 1.0, 1.0},  // Clip
    {0.25, 1.0, 0.75, 0.0, 1.0}, // Freak Out
};

// The order must match the index enum in the class, because SetRampLevel reads the values by
// position.
const CBaseCoreDSPFilter::ParamInfoCollection& Params()
{
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        collection.Add(CParamInfo(IntegerParam, 0, 2, 1, "Shape", nullptr, nullptr,
                                  new DataModel::Objects::CEnumToText("Saturate;Clip;Freak Out", 0, false)));
        collection.Add(MakeFormattedParam(ContinuousParam, "Softness", "%", 0, 100, 100, "%.0f"));
        collection.Add(MakeFormattedParam(ContinuousParam, "Rectify", "%", 0, 100, 0, "%.0f"));
        collection.Add(MakeFormattedParam(ContinuousParam, "Drive", nullptr, 0, 11, 0, "%.1f"));
        collection.Add(MakeFormattedParam(ContinuousParam, "Mix", "%", 0, 100, 100, "%.0f"));
        return collection;
    }();
    return params;
}
} // namespace SimpleWaveShaperPresets

double CSimpleWaveShaper::CTransferFunction::Evaluate(double x) const
{
    double c = x >= 0.0 ? curve.Evaluate(x) : -curve.Evaluate(-x);
    if (!(c >= 0.0))
        c *= negativeGain;
    const double sx = x >= 0.0 ? 1.0 : -1.0;
    const double sc = c >= 0.0 ? 1.0 : -1.0;
    return std::pow(std::fabs(x), 1.0 - mix) * std::pow(std::fabs(c), mix) * (sx + (sc - sx) * mix);
}

struct CSimpleWaveShaper::SCore
{
    int LoadRamps(const RampOrders& ramps)
    {
        return TParamSets<Count>::LoadRamps(ramps, [this](const auto& v, int k) { owner.SetRampLevel(v, k); });
    }
    void ProcessFrame(double* frame)
    {
        owner.oversampler.Process(owner.transfer, frame, owner.level, owner.channelsCount);
    }
    void AdvanceRamps(int orders) { owner.params.Advance(orders, 1u << DriveGain); }
    void UpdateControlRate() { owner.UpdateCurve(); }

    CSimpleWaveShaper& owner;
};

CSimpleWaveShaper::CSimpleWaveShaper(int channels)
    : frameProcessor(channels, channels), processInfo(MakeSymmetricProcessInfo(std::max(channels, 1))),
      oversampler(std::max(channels, 1), 2)
{
    AddInputParams(SimpleWaveShaperPresets::Params());
}

const IConstFilterProductInfo& CSimpleWaveShaper::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Wave Shaper");
    return info;
}

// The conversions add no constants, so the same formulas serve values (k = 0) and ramp steps (k >
// 0). UpdateCurve adds the 1 that Rectify needs: 50 % is stored as -1 and gives a negativeGain of
// 0.
void CSimpleWaveShaper::SetRampLevel(const Containers::IConstValueVector<double>& values, int k)
{
    // A vector of another size leaves the set as it was.
    if (values.GetCount() != Count)
        return;
    double* set = params[k];
    set[Shape] = values.GetValue(0);
    set[Softness] = values.GetValue(1) * 0.01;
    set[Rectify] = values.GetValue(2) * -0.02;
    // Each unit of Drive takes off 6 dB: 2 gives 10^-0.6, about 0.25. The exponential turns a ramp
    // step into a factor, which is why AdvanceRamps flags this entry.
    set[DriveGain] = std::pow(10.0, 0.05 * (-6.0 * values.GetValue(3)));
    set[Mix] = values.GetValue(4) * 0.01;
}

void CSimpleWaveShaper::UpdateCurve()
{
    const double* set = params[0];
    transfer.mix = set[Mix];
    transfer.negativeGain = 1.0 + set[Rectify];
    // Adding 0.5 rounds a fractional Shape to the nearest preset, and the clamp keeps the index
    // inside the table.
    const int shape = std::clamp(TruncateToInt(set[Shape] + 0.5), 0, 2);
    const double* p = SimpleWaveShaperPresets::Shapes[shape];
    transfer.curve.SetCurve(p[0], p[1], p[2], p[3], set[Softness], set[DriveGain], p[4]);
}

void CSimpleWaveShaper::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    if (sampleRate == 0.0)
        return;
    SetRampLevel(values, 0);
    UpdateCurve();
}

void CSimpleWaveShaper::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
    channelsCount = outputsCount;
    oversampler.Setup(outputsCount, 2);
    level = 0;
    // 48000 Hz gives log2(2) + 0.5 = 1.5, so level 1 (2x). From 96000 Hz up, max holds the ratio
    // at 1 and the level at 0.
    if (sampleRate > 0.0)
        level = std::clamp(int(std::log2(std::max(96000.0 / sampleRate, 1.0)) + 0.5), 0, 2);
    oversampler.SetLevel(level, 3, true);
}

void CSimpleWaveShaper::Reset()
{
    oversampler.Reset();
}

void CSimpleWaveShaper::ProcessBlock(const CFilterProcessContext& context)
{
    SCore core{*this};
    frameProcessor.Process(*this, context, core);
}

} // namespace Velmo::Audio::DSP::Filters
