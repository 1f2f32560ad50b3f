/*
 * Computes one gain per frame from the followed peak and applies it to the channels, for the
 * compressor, gate and ducker laws alike. SetStage converts control values into slots, slot 0
 * holding the current values and the higher ones the ramp steps. Apply then passes slot 0 on to
 * the follower, threshold and exponent that SCore reads for each frame, so it must run after every
 * change of slot 0.
 */
#include "Velmo/Audio/DSP/Filters/SimpleDynamics.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/DataModel/Objects/FunctionPositionMapper.h"
#include "Velmo/Math/FunctionsLibrary.h"
#include "Velmo/Math/LibraryFunction.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CParamInfo;
namespace Library = Math::FunctionsLibrary;

namespace
{
const CBaseCoreDSPFilter::ParamInfoCollection& GainReductionParams()
{
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        collection.Add(CParamInfo(ContinuousParam, -60.0, 0.0, 0.0, "GR", "dB"));
        return collection;
    }();
    return params;
}
} // namespace

struct CSimpleDynamics::SCore
{
    int LoadRamps(const RampOrders& paramRamps)
    {
        return LoadStages(paramRamps, SlotsCount - 1, [this](const auto& order, int i) { owner.SetStage(order, i); });
    }
    void ProcessFrame(double* frame)
    {
        const double peak = owner.FollowFrame(frame, channels);
        const double t = owner.threshold;
        const bool reduce = owner.law == ELaw::Gate ? peak < t : peak > t;
        // The gain is a power of the distance from the threshold: at exponent -0.75 a peak of 4
        // times the threshold gives 0.354, so it comes out at 1.41 times the threshold. A peak
        // equal to the threshold keeps gain 1.
        const double g = reduce ? std::pow(peak / t, owner.exponent) : 1.0;
        owner.ScaleFrame(frame, channels, g);
    }
    void AdvanceRamps(int orders)
    {
        // Highest order first, so each slot takes the already advanced step above it: ratios 0, 1,
        // 2 with two orders become 3, 3, 2. The threshold is multiplied because its steps are dB
        // differences turned into factors.
        for (int k = orders - 1; k >= 0; --k)
        {
            SSlot& slot = owner.slots[k];
            const SSlot& step = owner.slots[k + 1];
            slot.threshold *= step.threshold;
            slot.ratio += step.ratio;
            slot.attack += step.attack;
            slot.release += step.release;
        }
    }
    void UpdateControlRate() { owner.Apply(); }

    CSimpleDynamics& owner;
    int channels;
};

CSimpleDynamics::CSimpleDynamics(int channelsCount, ELaw law, const ParamInfoCollection& params)
    : CPeakGainFilter(channelsCount), law(law)
{
    AddInputParams(params);
    SetOutputInfos(GainReductionParams(), true);
}

CBaseCoreDSPFilter::ParamInfoCollection CSimpleDynamics::MakeParams(const CParamInfo& threshold,
                                                                    const CParamInfo& ratio)
{
    const auto time = [](const char* name, double defaultValue)
    {
        // Each call creates its own mapper, so "Attack" and "Release" share none.
        auto* mapper = new DataModel::Objects::CFunctionPositionMapper(ContinuousParam, 0.0, 1000.0,
                                                                       new Math::TFunction<&Library::NormExp3>,
                                                                       new Math::TFunction<&Library::NormLog3>);
        return MakeFormattedParam(ContinuousParam, name, "ms", 0.0, 1000.0, defaultValue, "%.1f", nullptr, mapper);
    };
    // SetStage reads the values by this order: 0 threshold, 1 ratio, 2 attack, 3 release.
    ParamInfoCollection params;
    params.Add(threshold);
    params.Add(ratio);
    params.Add(time("Attack", 10.0));
    params.Add(time("Release", 400.0));
    return params;
}

void CSimpleDynamics::SetStage(const Containers::IConstValueVector<double>& stage, int slot)
{
    if (stage.GetCount() < 4)
        return;
    const double msToSamples = sampleRate * 0.001;
    SSlot& target = slots[slot];
    target.attack = stage.GetValue(2) * msToSamples;
    target.release = stage.GetValue(3) * msToSamples;
    target.threshold = Library::FromdB(stage.GetValue(0));
    const double ratio = stage.GetValue(1);
    // The ducker's constant 1 belongs to the value alone; added to a ramp step it would raise the
    // ratio by 1 at every advance.
    target.ratio = law == ELaw::Ducker ? ratio * -0.01 + (slot == 0 ? 1.0 : 0.0) : ratio;
}

void CSimpleDynamics::Apply()
{
    // Negative lengths (a hostile value or an overshooting ramp) would make the follower
    // diverge: they count as 0.
    follower.SetTimes(std::max(slots[0].attack, 0.0), 0, std::max(slots[0].release, 0.0));
    threshold = slots[0].threshold;
    exponent = slots[0].ratio - 1.0;
}

void CSimpleDynamics::OnInputParamsChanged(const Containers::IConstValueVector<double>& params)
{
    if (!(sampleRate > 0.0))
        return;
    SetStage(params, 0);
    Apply();
}

void CSimpleDynamics::ProcessBlock(const CFilterProcessContext& context)
{
    SCore core{*this, GetFollowedChannels()};
    frameProcessor.Process(*this, context, core);
}

void CSimpleDynamics::ComputeOutputParams()
{
    double reduction = 0.0;
    // An exponent of 0 means gain 1, hence 0 dB. Otherwise the result is held in -60..0, the range
    // of "GR", and a gain of 0 never reaches the logarithm.
    if (exponent != 0.0)
        reduction = std::min(gain > 0.0 ? std::max(20.0 * std::log10(gain), -60.0) : -60.0, 0.0);
    values.SetValue(0, reduction);
}

int CSimpleDynamics::GetTailSize() const
{
    // The tail is the hold length plus four release lengths: 19200 samples of release add 76800.
    return follower.GetHoldLength() + TruncateToInt(80.0 * 0.05 * follower.GetReleaseLength());
}

} // namespace Velmo::Audio::DSP::Filters
