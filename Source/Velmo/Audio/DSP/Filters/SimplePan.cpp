/*
 * Applies a balance to a stereo pair through two float gains derived from values[0]. A parameter
 * change stores the balance and recomputes the gains; ProcessBlock then copies the block or passes
 * a temporary SCore to the frame processor. SCore refers back to the filter, so ramp progress and
 * the gains updated during a block stay there for the next one.
 */
#include "Velmo/Audio/DSP/Filters/SimplePan.h"

#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"

#include <type_traits>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"

namespace Velmo::Audio::DSP::Filters
{

namespace
{
const CBaseCoreDSPFilter::ParamInfoCollection& PanParams()
{
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        collection.Add(MakeFormattedParam(ContinuousParam, "Pan", "%", -100.0, 100.0, 0.0, "%+.0f"));
        return collection;
    }();
    return params;
}
} // namespace

struct CSimplePan::SCore
{
    int LoadRamps(const RampOrders& paramRamps)
    {
        // Value 0 of each order, whatever the vector's length.
        const int orders = paramRamps.GetCount() < MaxRampOrders ? paramRamps.GetCount() : MaxRampOrders;
        // Order k goes to values[k], because slot 0 holds the balance itself; the cap keeps k
        // inside the array.
        for (int k = 1; k <= orders; ++k)
        {
            const Containers::IConstValueVector<double>* increments = paramRamps.GetAt(k - 1);
            if (increments && increments->GetCount() > 0)
                owner.values[k] = increments->GetValue(0) * PercentStep;
        }
        return orders;
    }
    void ProcessFrame(float* frame) const
    {
        if (outputs > 1)
        {
            frame[0] *= owner.leftGain;
            frame[1] *= owner.rightGain;
        }
    }
    void AdvanceRamps(int orders) { AdvanceAdditive(owner.values, orders); }
    void UpdateControlRate() { owner.UpdateGains(); }
    // Steady blocks of contiguous channels: the gain's scaling kernel, a factor per channel;
    // the same samples as the frames give.
    template <int N, class Orders>
        requires std::is_same_v<Orders, std::integral_constant<int, 0>>
    void ProcessContiguous(const float* const* in, float* const* out, int samplesCount, Orders)
    {
        // Accepts just the zero-order case, where the gains stay constant for the block. Channels
        // from the third on, and a single output, get factor 1, matching ProcessFrame.
        for (int c = 0; c < N; ++c)
        {
            const float gain = outputs > 1 && c < 2 ? (c == 0 ? owner.leftGain : owner.rightGain) : 1.0f;
            ScaleSamples(in + c, out + c, 1, gain, samplesCount);
        }
    }

    CSimplePan& owner;
    int outputs;
};

CSimplePan::CSimplePan() : frameProcessor(2, 2, 0)
{
    AddInputParams(PanParams());
}

const IConstFilterProductInfo& CSimplePan::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Pan");
    return info;
}

const IProcessInfo& CSimplePan::GetProcessInfo() const
{
    static const CProcessInfo info(2, 2);
    return info;
}

void CSimplePan::UpdateGains()
{
    const double p = values[0];
    // The divisor is at least 1, so no balance can divide by zero. Pan 50 gives p = 0.5 and e =
    // 0.667, hence left 0.333 and right 1; Pan -100 gives left 1 and right 0.
    const double e = 1.0 / (1.0 + std::fabs(p));
    leftGain = FlushToZero(float((1.0 - p) * e));
    rightGain = FlushToZero(float((1.0 + p) * e));
}

void CSimplePan::OnInputParamsChanged(const Containers::IConstValueVector<double>& params)
{
    // Without a sample rate or a value, the previous balance and gains stay in force.
    if (sampleRate == 0.0 || params.GetCount() < 1)
        return;
    values[0] = params.GetValue(0) * PercentStep;
    UpdateGains();
}

void CSimplePan::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
}

void CSimplePan::ProcessBlock(const CFilterProcessContext& context)
{
    // Being centred is not enough to take the copy: a block with variations may start at 0 and
    // ramp away from it, so it needs the frame path.
    if (!context.variations && values[0] == 0.0)
    {
        CopyOrSilence(context);
        return;
    }
    // ProcessFrame works on frame[0] and frame[1], so a narrower frame leaves before any
    // processing.
    if (frameProcessor.GetFrameSize() < 2)
        return;
    SCore core{*this, frameProcessor.GetOutputsCount()};
    frameProcessor.Process(*this, context, core);
}

} // namespace Velmo::Audio::DSP::Filters
