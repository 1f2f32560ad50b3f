/*
 * Applies one squared gain to every output channel, kept as a 0..1 fraction in fractions[0] and
 * its square in gain. UpdateInputs sets both from the percent value. ProcessBlock then hands an
 * SCore to the frame processor, through which ramps move the fraction and the gain is squared
 * anew. SCore holds a reference to the filter, so a ramp's end value stays in the filter after the
 * block.
 */
#include "Velmo/Audio/DSP/Filters/Level.h"

#include <type_traits>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"

namespace Velmo::Audio::DSP::Filters
{

namespace
{
const CBaseCoreDSPFilter::ParamInfoCollection& LevelParams()
{
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        DataModel::Objects::CMTSharedMetadata metadata;
        metadata.AddMaxSlopeAttribute(1250.0);
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        collection.Add(DataModel::Objects::CParamInfo(
            ContinuousParam, 0.0, 100.0, 100.0, "Level", "%", nullptr,
            new DataModel::Objects::CParamValueToText("%.0f", false, "{value}"), nullptr, &metadata));
        return collection;
    }();
    return params;
}
} // namespace

struct CLevel::SCore
{
    int LoadRamps(const RampOrders& paramRamps)
    {
        // The ramps arrive in percent, so they need the same factor 0.01 as UpdateInputs to match
        // fractions[0].
        return LoadSingleRamps(paramRamps, owner.fractions, MaxRampOrders, [](double d) { return d * 0.01; });
    }
    void ProcessFrame(double* frame) const
    {
        for (int j = 0; j < outputs; ++j)
            frame[j] *= owner.gain;
    }
    void AdvanceRamps(int orders) { AdvanceAdditive(owner.fractions, orders); }
    // The ramp is linear in the fraction, not in the gain: halfway from 0 to 1 the gain is 0.25.
    void UpdateControlRate() { owner.gain = owner.fractions[0] * owner.fractions[0]; }
    // Steady blocks of contiguous channels: the gain's scaling kernel in double precision,
    // the same samples as the frames give.
    template <int N, class Orders>
        requires std::is_same_v<Orders, std::integral_constant<int, 0>>
    void ProcessContiguous(const float* const* in, float* const* out, int samplesCount, Orders)
    {
        double factors[N];
        // N may exceed the output count; the extra channels get 1.0 because ProcessFrame leaves
        // them unscaled too.
        for (int c = 0; c < N; ++c)
            factors[c] = c < outputs ? owner.gain : 1.0;
        ScaleSamplesInDouble(in, out, N, factors, samplesCount);
    }

    CLevel& owner;
    int outputs;
};

CLevel::CLevel(int channelsCount)
    : frameProcessor(channelsCount, channelsCount, 0), processInfo(MakeSymmetricProcessInfo(channelsCount))
{
    AddInputParams(LevelParams());
}

const IConstFilterProductInfo& CLevel::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Level");
    return info;
}

void CLevel::UpdateInputs(const IConstFilterProperties& properties)
{
    const Containers::IConstValueVector<double>& values = properties.GetParamValues();
    // With any other count the last fraction stays in force.
    if (values.GetCount() == 1)
        fractions[0] = values.GetValue(0) * 0.01;
    gain = fractions[0] * fractions[0];
}

void CLevel::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
}

void CLevel::ProcessBlock(const CFilterProcessContext& context)
{
    // A ramp may start at exactly 1.0 and move away within the block, so the copy also needs the
    // absence of variations.
    if (!context.variations && fractions[0] == 1.0)
    {
        CopyOrSilence(context);
        return;
    }
    SCore core{*this, frameProcessor.GetOutputsCount()};
    frameProcessor.Process(*this, context, core);
}

} // namespace Velmo::Audio::DSP::Filters
