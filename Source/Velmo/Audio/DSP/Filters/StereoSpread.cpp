/*
 * Applies a two-by-two width matrix to stereo frames. UpdateInputs turns the percentage into the
 * cross coefficient in values[0] and its norm; during ramps the SCore advances the coefficient and
 * refreshes the norm at control rate. ProcessBlock skips the matrix when the coefficient is zero
 * and nothing varies within the block.
 */
#include "Velmo/Audio/DSP/Filters/StereoSpread.h"

#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"

namespace Velmo::Audio::DSP::Filters
{

namespace
{
const CBaseCoreDSPFilter::ParamInfoCollection& SpreadParams()
{
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        collection.Add(MakeFormattedParam(ContinuousParam, "Spread", "%", 0.0, 100.0, 100.0, "%.0f"));
        return collection;
    }();
    return params;
}
} // namespace

struct CStereoSpread::SCore
{
    // Ramps carry increments, so they take the percent scale but not the -100 offset that
    // UpdateInputs applies to the value.
    int LoadRamps(const RampOrders& paramRamps)
    {
        return LoadSingleRamps(paramRamps, owner.values, MaxRampOrders, [](double d) { return d * PercentStep; });
    }
    void ProcessFrame(double* frame) const
    {
        const double k = owner.values[0], n = owner.norm;
        // Both inputs are read before frame[0] is overwritten, since the right output needs the
        // original left. At Spread 0 %, k = -1 and n = 0.5, so both outputs become (left + right)
        // / 2.
        const double left = frame[0], right = frame[1];
        frame[0] = FlushTiny((left - k * right) * n);
        frame[1] = FlushTiny((right - k * left) * n);
    }
    void AdvanceRamps(int orders) { AdvanceAdditive(owner.values, orders); }
    void UpdateControlRate() { owner.norm = 1.0 / (std::fabs(owner.values[0]) + 1.0); }

    CStereoSpread& owner;
};

CStereoSpread::CStereoSpread() : frameProcessor(2, 2, 0)
{
    AddInputParams(SpreadParams());
}

// IFilter is a virtual base, so this most derived class has to pass it the source itself.
CStereoSpread::CStereoSpread(const CStereoSpread& source)
    : IFilter(source), CBaseCoreDSPFilter(source), frameProcessor(source.frameProcessor), norm(source.norm)
{
}

const IConstFilterProductInfo& CStereoSpread::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Stereo Spread");
    return info;
}

const IProcessInfo& CStereoSpread::GetProcessInfo() const
{
    return StereoProcessInfo();
}

void CStereoSpread::UpdateInputs(const IConstFilterProperties& properties)
{
    NoteIdleStateChanged();
    if (!HasPropertyChanges(properties, FilterObjectParams))
        return;
    const Containers::IConstValueVector<double>& params = properties.GetParamValues();
    // Spread 50 % gives k = -0.5 and a norm of 1 / 1.5. With another parameter count k stays as it
    // is.
    if (params.GetCount() == 1)
        values[0] = (params.GetValue(0) - 100.0) * PercentStep;
    norm = 1.0 / (std::fabs(values[0]) + 1.0);
}

void CStereoSpread::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
}

void CStereoSpread::ProcessBlock(const CFilterProcessContext& context)
{
    // A zero k at the start is not enough: with variations it may move away from zero inside the
    // block.
    if (!context.variations && values[0] == 0.0)
    {
        CopyOrSilence(context);
        return;
    }
    if (frameProcessor.GetFrameSize() < 2)
        return;
    SCore core{*this};
    frameProcessor.Process(*this, context, core);
}

} // namespace Velmo::Audio::DSP::Filters
