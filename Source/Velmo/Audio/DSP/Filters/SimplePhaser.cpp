/*
 * Sends each channel through a chain of first-order all-pass stages and mixes the result with the
 * input. StoreEffectParams scales the parameters into a set, UpdateDerived splits the stage amount
 * into a whole count and a fraction for every channel, and ProcessFrame runs one sample per
 * channel through them. Stage memories and the feedback sample live in the channel and carry over
 * between frames.
 */
#include "Velmo/Audio/DSP/Filters/SimplePhaser.h"

#include <algorithm>

#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

namespace
{
// The order must match the class's enum, whose entries index both the incoming values and the
// stored set.
const CBaseCoreDSPFilter::ParamInfoCollection& PhaserParams()
{
    using namespace LFOEffectParams;
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection c;
        c.Add(MakePercentParam("Intensity", 50));
        c.Add(MakePercentParam("Depth", 50));
        c.Add(MakeRateParam(20, 5, ""));
        c.Add(MakeSyncRateParam());
        c.Add(MakePercentParam("Spread", 0));
        c.Add(MakePercentParam("Feedback", 0));
        c.Add(MakePercentParam("Dry-Wet", 50));
        c.Add(MakeSwitchParam("Sync"));
        c.Add(MakePercentParam("Dephase", 0));
        c.Add(MakeGainParam(true));
        return c;
    }();
    return params;
}
} // namespace

CSimplePhaser::CSimplePhaser(const Config& config) : TLFOEffect(config.channels, PhaserParams()) {}

CSimplePhaser::CSimplePhaser() : CSimplePhaser(Config()) {}

const IConstFilterProductInfo& CSimplePhaser::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Phaser");
    return info;
}

void CSimplePhaser::StoreEffectParams(const Containers::IConstValueVector<double>& values, double* set)
{
    // Intensity becomes a stage amount: 50 % gives 16 of the 32 stages.
    set[Intensity] = values.GetValue(Intensity) * 0.01 * SPhaserChannel::MaxStages;
    set[Depth] = values.GetValue(Depth) * 0.01;
    set[Feedback] = values.GetValue(Feedback) * 0.01;
    set[DryWet] = values.GetValue(DryWet) * 0.01;
}

void CSimplePhaser::UpdateDerived()
{
    if (channels.empty())
        return;
    UpdateLFOs(true);
    const double amount = params[0][Intensity];
    // Out-of-range amounts (a hostile preset) stay within the 32 stages.
    const int stages = std::clamp(TruncateToInt(amount), 0, SPhaserChannel::MaxStages);
    // Intensity 52 % gives 16.64, so 16 full stages and a fraction of 0.64. At 32 the fraction
    // must be 0, since ProcessFrame would otherwise use stage index 32, past the arrays. A
    // negative amount also gets 0, or the cross-fade would extrapolate.
    const double fraction = stages >= SPhaserChannel::MaxStages || amount < 0.0 ? 0.0 : amount - stages;
    for (SPhaserChannel& channel : channels)
    {
        channel.stages = stages;
        channel.fraction = fraction;
    }
}

void CSimplePhaser::ProcessFrame(double* frame)
{
    const double* set = params[0];
    const double correction = TickCorrection();
    const int n = int(channels.size());
    for (int i = 0; i < n; ++i)
    {
        SPhaserChannel& channel = channels[size_t(i)];
        const double x = frame[i];
        const double c = channel.lfo.Tick(correction) * set[Depth];
        // The feedback is the chain output of the previous frame; this one-sample delay is what
        // makes the loop computable.
        double u = FlushTiny(x + set[Feedback] * channel.feedbackMemory);
        auto stage = [&channel, c](int j, double in)
        {
            // Computes y[n] = c (y[n-1] - x[n]) + x[n-1], so both memories must be read before the
            // next two lines overwrite them.
            const double w = FlushTiny((channel.outputs[j] - in) * c + channel.inputs[j]);
            channel.outputs[j] = w;
            channel.inputs[j] = in;
            return w;
        };
        for (int j = 0; j < channel.stages; ++j)
            u = stage(j, u);
        // The extra stage is fed the output of the last full one; a fraction of 0.64 moves u 64 %
        // of the way to its result.
        if (channel.fraction != 0.0)
            u += (stage(channel.stages, u) - u) * channel.fraction;
        // Taken before mix and gain, so neither of them changes the loop's feedback.
        channel.feedbackMemory = u;
        frame[i] = ((u - x) * set[DryWet] + x) * set[Gain];
    }
    EndFrame();
}

void CSimplePhaser::ClearMemories()
{
    // Clears all 32 stages rather than the active ones, so a stage that a higher Intensity brings
    // in later starts from zero.
    for (SPhaserChannel& channel : channels)
    {
        std::fill_n(channel.inputs, SPhaserChannel::MaxStages, 0.0);
        std::fill_n(channel.outputs, SPhaserChannel::MaxStages, 0.0);
        channel.feedbackMemory = 0.0;
    }
}

} // namespace Velmo::Audio::DSP::Filters
