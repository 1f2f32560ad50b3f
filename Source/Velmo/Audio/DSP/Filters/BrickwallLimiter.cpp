#include "Velmo/Audio/DSP/Filters/BrickwallLimiter.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Math/FunctionsLibrary.h"
#include "Velmo/Math/LookupTable.h"
#include "Velmo/Math/LookupTableInterpolators.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CParamInfo;
namespace Library = Math::FunctionsLibrary;

namespace
{
using AttenuationTable = Core::TLookupTable<double, Core::TLinearInterpolator<double, double>>;

const CBaseCoreDSPFilter::ParamInfoCollection& LimiterParams()
{
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        collection.Add(CParamInfo(ContinuousParam, 0.0, 5000.0, 800.0, "Decay Time", "ms"));
        collection.Add(CParamInfo(ContinuousParam, 0.0, 30.0, 0.0, "Knee", "dB"));
        return collection;
    }();
    return params;
}

const CBaseCoreDSPFilter::ParamInfoCollection& AttenuationParams()
{
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        collection.Add(CParamInfo(ContinuousParam, -60.0, 0.0, 0.0, "Attenuation", "dB"));
        return collection;
    }();
    return params;
}

// Gain in dB over [-60 dB, 0 dB] of linear gain, 2048 intervals; read by the output refresh.
const AttenuationTable& Attenuation()
{
    static const AttenuationTable table(2048, &Library::TodB, Library::FromdB(-60.0), Library::FromdB(0.0));
    return table;
}
} // namespace

template <int Channels>
struct CBrickwallLimiter::SCore
{
    int LoadRamps(const RampOrders& paramRamps)
    {
        // The block's start set has just been applied.
        knee = owner.knee;
        return LoadStages(paramRamps, SlotsCount - 1, [this](const auto& order, int i) { owner.SetStage(order, i); });
    }
    void ProcessFrame(double* frame)
    {
        const int count = Channels > 0 ? Channels : channels;
        // Unflushed levels: one only a flush would zero is far below every knee, so it gives
        // the gain 1 either way; ProcessBlock flushes the levels after the block.
        const double peak = owner.template FollowFrame<false>(frame, count);
        const double k = knee;
        double g = 1.0;
        if (peak > 2.0 - k)
            g = 1.0 / peak;
        else if (peak > k)
            g = (peak - 0.25 / (1.0 - k) * (peak - k) * (peak - k)) / peak;
        owner.ScaleFrame(frame, count, g);
    }
    void AdvanceRamps(int orders)
    {
        for (int k = orders - 1; k >= 0; --k)
        {
            owner.slots[k].decayLength += owner.slots[k + 1].decayLength;
            owner.slots[k].kneeRatio *= owner.slots[k + 1].kneeRatio;
        }
    }
    void UpdateControlRate()
    {
        owner.Apply();
        knee = owner.knee;
    }

    CBrickwallLimiter& owner;
    int channels;
    // The owner's knee, read once per block and after each control-rate update.
    double knee;
};

CBrickwallLimiter::CBrickwallLimiter(const Create& create) : CPeakGainFilter(create.channelsCount)
{
    AddInputParams(LimiterParams());
    // Built here, so that the output refresh never builds it.
    Attenuation();
    SetOutputInfos(AttenuationParams(), create.secondary);
}

const IConstFilterProductInfo& CBrickwallLimiter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Brickwall Limiter");
    return info;
}

void CBrickwallLimiter::SetStage(const Containers::IConstValueVector<double>& stage, int slot)
{
    if (stage.GetCount() < 2)
        return;
    slots[slot].decayLength = stage.GetValue(0) * sampleRate * 0.001;
    slots[slot].kneeRatio = Library::FromdB(-stage.GetValue(1));
}

void CBrickwallLimiter::Apply()
{
    // A knee ratio outside (0, 1] would divide by zero in the knee law; 1 is the hard limit.
    knee = slots[0].kneeRatio > 0.0 && slots[0].kneeRatio <= 1.0 ? slots[0].kneeRatio : 1.0;
    const double decay = std::max(slots[0].decayLength, 0.0);
    follower.SetTimes(0.0, 0, decay);
}

void CBrickwallLimiter::OnInputParamsChanged(const Containers::IConstValueVector<double>& params)
{
    if (!(sampleRate > 0.0))
        return;
    SetStage(params, 0);
    Apply();
}

void CBrickwallLimiter::ProcessBlock(const CFilterProcessContext& context)
{
    const int channels = GetFollowedChannels();
    if (channels == 2)
    {
        SCore<2> core{*this, channels, knee};
        frameProcessor.Process(*this, context, core);
    }
    else
    {
        SCore<0> core{*this, channels, knee};
        frameProcessor.Process(*this, context, core);
    }
    follower.FlushLevels();
}

void CBrickwallLimiter::ComputeOutputParams()
{
    values.SetValue(0, Attenuation().Evaluate(gain));
}

int CBrickwallLimiter::GetTailSize() const
{
    return TruncateToInt(slots[0].decayLength * 4.0 + 0.5);
}

} // namespace Velmo::Audio::DSP::Filters
