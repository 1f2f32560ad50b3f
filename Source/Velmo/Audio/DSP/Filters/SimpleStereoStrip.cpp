/*
 * Combines crosstalk, stereo width, level and balance in one matrix step per frame. UpdateInputs
 * converts percentages into values[0], and UpdateGains folds level, balance and the width
 * normalisation into two gains. ProcessFrame reads crosstalk and width directly but level and
 * balance through those gains, so UpdateGains must follow a change to values[0]. Ramp increments
 * sit in the higher entries of the same array.
 */
#include "Velmo/Audio/DSP/Filters/SimpleStereoStrip.h"

#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"

namespace Velmo::Audio::DSP::Filters
{

namespace
{
const CBaseCoreDSPFilter::ParamInfoCollection& StripParams()
{
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        collection.Add(MakeFormattedParam(ContinuousParam, "Xtalk", "%", 0.0, 100.0, 0.0, "%.0f"));
        collection.Add(MakeFormattedParam(ContinuousParam, "Spread", "%", 0.0, 200.0, 100.0, "%.0f"));
        collection.Add(MakeFormattedParam(ContinuousParam, "Level", "%", 0.0, 100.0, 100.0, "%.0f"));
        collection.Add(MakeFormattedParam(ContinuousParam, "Pan", "%", -100.0, 100.0, 0.0, "%+.0f"));
        return collection;
    }();
    return params;
}
} // namespace

struct CSimpleStereoStrip::SCore
{
    int LoadRamps(const RampOrders& paramRamps)
    {
        const int orders = paramRamps.GetCount() < MaxRampOrders ? paramRamps.GetCount() : MaxRampOrders;
        for (int k = 1; k <= orders; ++k)
        {
            const Containers::IConstValueVector<double>* d = paramRamps.GetAt(k - 1);
            // The increments are scaled without the -1 offset that UpdateInputs gives the width,
            // since an offset drops out of a difference: a Spread step of 10 is 0.1.
            if (d && d->GetCount() == 4)
                owner.values[k] = {d->GetValue(0) * 0.01, d->GetValue(1) * 0.01, d->GetValue(2) * 0.01,
                                   d->GetValue(3) * 0.01};
        }
        return orders;
    }
    void ProcessFrame(double* frame) const
    {
        const double x = owner.values[0].crosstalk, k = owner.values[0].width;
        const double left = frame[0], right = frame[1];
        // Crosstalk 0 keeps the sides, 0.5 makes both their average and 1 swaps them.
        const double a = left + (right - left) * x;
        const double b = right + (left - right) * x;
        // With k = -1 both outputs become a + b, with 0 they stay a and b, and with 1 they are a -
        // b and b - a. For a = 1, b = 0.5 and k = -1 the sum is 1.5, which the gain's width
        // divisor halves to 0.75.
        frame[0] = FlushTiny((a - b * k) * owner.leftGain);
        frame[1] = FlushTiny((b - a * k) * owner.rightGain);
    }
    void AdvanceRamps(int orders)
    {
        // Runs from the highest order down, so each entry adds an increment that has already
        // advanced. Value 0, slope 1 and second order 1 give slope 2 first and then value 2; the
        // opposite direction would give value 1.
        for (int j = orders - 1; j >= 0; --j)
        {
            SValues& v = owner.values[j];
            const SValues& d = owner.values[j + 1];
            v.crosstalk += d.crosstalk;
            v.width += d.width;
            v.level += d.level;
            v.balance += d.balance;
        }
    }
    void UpdateControlRate() { owner.UpdateGains(); }

    CSimpleStereoStrip& owner;
};

CSimpleStereoStrip::CSimpleStereoStrip() : frameProcessor(2, 2, 0)
{
    AddInputParams(StripParams());
}

const IConstFilterProductInfo& CSimpleStereoStrip::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Stereo Strip");
    return info;
}

const IProcessInfo& CSimpleStereoStrip::GetProcessInfo() const
{
    return StereoProcessInfo();
}

void CSimpleStereoStrip::UpdateGains()
{
    const SValues& v = values[0];
    // Both divisors are at least 1. Level 0.5, width 0 and balance 0.5 give g = 0.25 / 1.5 =
    // 0.167, hence left 0.083 and right 0.25.
    const double g = v.level * v.level / ((1.0 + std::fabs(v.width)) * (1.0 + std::fabs(v.balance)));
    leftGain = (1.0 - v.balance) * g;
    rightGain = (1.0 + v.balance) * g;
}

void CSimpleStereoStrip::UpdateInputs(const IConstFilterProperties& properties)
{
    if (!HasPropertyChanges(properties, FilterObjectParams))
        return;
    const Containers::IConstValueVector<double>& p = properties.GetParamValues();
    // Spread 0, 100 and 200 become width -1, 0 and 1.
    if (p.GetCount() == 4)
        values[0] = {p.GetValue(0) * 0.01, p.GetValue(1) * 0.01 - 1.0, p.GetValue(2) * 0.01, p.GetValue(3) * 0.01};
    UpdateGains();
}

void CSimpleStereoStrip::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
}

void CSimpleStereoStrip::ProcessBlock(const CFilterProcessContext& context)
{
    // ProcessFrame reads and writes two samples without a check of its own, so this test must come
    // first.
    if (frameProcessor.GetFrameSize() < 2)
        return;
    SCore core{*this};
    frameProcessor.Process(*this, context, core);
}

} // namespace Velmo::Audio::DSP::Filters
