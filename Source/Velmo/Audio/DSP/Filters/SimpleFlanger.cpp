/*
 * Implements the flanger as one feedback delay line per channel, whose read position an LFO moves
 * around a smoothed average delay. Parameter changes set a target delay and the gains, and each
 * frame glides the current delay towards that target before the channels are processed. The flag
 * `primed` decides whether the glide applies: after a reset or a skipped stretch the next block
 * starts directly at the target.
 */
#include "Velmo/Audio/DSP/Filters/SimpleFlanger.h"

#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

namespace
{
const CBaseCoreDSPFilter::ParamInfoCollection& FlangerParams()
{
    using namespace LFOEffectParams;
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        // The Add order must match the indices in LFOEffectParams, since StoreEffectParams uses
        // the same constant to read a value and to choose its slot.
        CBaseCoreDSPFilter::ParamInfoCollection c;
        c.Add(MakeFormattedParam(ContinuousParam, "Delay", "ms", 0, 10, 5, "%.2f",
                                 "Average delay applied to the input signal."));
        c.Add(MakePercentParam("Depth", 50,
                               "Depth of the flanger effect: amount of delay variation around the average delay."));
        c.Add(MakeRateParam(20, double(0.4f), "Rate of the LFO."));
        c.Add(MakeSyncRateParam());
        c.Add(MakePercentParam("Spread", 0, "Stereo spread of the flanger effect"));
        c.Add(MakePercentParam("Feedback", 0));
        c.Add(MakeSwitchParam("Sync"));
        c.Add(MakePercentParam("Dephase", 0));
        c.Add(MakeGainParam(true));
        return c;
    }();
    return params;
}
} // namespace

CSimpleFlanger::CSimpleFlanger(const Config& config) : TLFOEffect(config.channels, FlangerParams()) {}

CSimpleFlanger::CSimpleFlanger() : CSimpleFlanger(Config()) {}

const IConstFilterProductInfo& CSimpleFlanger::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Flanger");
    return info;
}

void CSimpleFlanger::StoreEffectParams(const Containers::IConstValueVector<double>& values, double* set)
{
    // Milliseconds become samples: 5 ms at 48 kHz is 240.
    set[Delay] = values.GetValue(Delay) * sampleRate * 0.001;
    set[Depth] = values.GetValue(Depth) * 0.01;
    set[Feedback] = values.GetValue(Feedback) * 0.01;
}

void CSimpleFlanger::UpdateDerived()
{
    const double* set = params[0];
    targetDelay = set[Delay];
    if (channels.empty())
        return;
    UpdateLFOs(false);
    for (SFlangerChannel& channel : channels)
    {
        channel.integerDelay = TruncateToInt(targetDelay);
        channel.fractionalDelay = targetDelay - channel.integerDelay;
        channel.feedback = set[Feedback];
        // Half the gain goes to each path, so dry and delayed signal are mixed in equal parts.
        channel.dryGain = channel.wetGain = set[Gain] * 0.5;
    }
}

void CSimpleFlanger::ProcessFrame(double* frame)
{
    // Done once per frame, ahead of the loop, so the channels share one average delay. Jumping
    // straight to the target would make the read position leap and click.
    currentDelay = FlushTiny(currentDelay + (targetDelay - currentDelay) * delayCoefficient);
    const double correction = TickCorrection();
    const double depth = params[0][Depth];
    const int n = int(channels.size());
    for (int i = 0; i < n; ++i)
    {
        SFlangerChannel& channel = channels[size_t(i)];
        const double x = frame[i];
        const double v = channel.lfo.Tick(correction);
        // For v from -1 to 1 the delay swings around the average: 240 samples at depth 0.5 range
        // from 120 to 360, and at full depth from 0 to 480.
        const double d = (v * depth + 1.0) * currentDelay;
        channel.integerDelay = TruncateToInt(d);
        channel.fractionalDelay = d - channel.integerDelay;
        // The comb step reads before it writes, so a delay of 0 reads the previous sample.
        Core::TCircularBuffer<double>& line = channel.line;
        // The scaled sample r is used twice: it goes back into the line with the input and also
        // forms the wet output.
        const double r = FlushTiny(ReadDelayed(line, channel.integerDelay, channel.fractionalDelay) * channel.feedback);
        line.writeIndex = (line.writeIndex + 1) & line.mask;
        line.samples[line.writeIndex] = r + x;
        frame[i] = FlushTiny(x * channel.dryGain + r * channel.wetGain);
    }
    EndFrame();
}

void CSimpleFlanger::InitChannel(SFlangerChannel& channel)
{
    // About 60 ms, 2881 samples at 48 kHz. The largest delay, 10 ms at full depth, reaches 20 ms
    // and so fits.
    channel.line.SetCount(int(sampleRate * 0.06000000284984708 + 0.5) + 1);
    channel.line.Clear();
    channel.lfo.FillSine(-1.0f, 1.0f);
    channel.dryGain = channel.wetGain = 0.5;
}

void CSimpleFlanger::InitEffect()
{
    // The remaining distance shrinks to a tenth every sampleRate / 20 samples, which is 50 ms.
    // Without a sample rate the factor 1 reaches the target in one step.
    delayCoefficient = sampleRate > 0.0 ? 1.0 - std::pow(10.0, -20.0 / sampleRate) : 1.0;
}

void CSimpleFlanger::BeforeFrames()
{
    if (!primed)
    {
        currentDelay = targetDelay;
        primed = true;
    }
}

void CSimpleFlanger::ClearLines()
{
    for (SFlangerChannel& channel : channels)
        channel.line.Clear();
}

// Old audio would otherwise sound again after the gap, and the delay would glide from an outdated
// value.
void CSimpleFlanger::SkipEffect(int)
{
    ClearLines();
    primed = false;
}

void CSimpleFlanger::ResetEffect()
{
    currentDelay = targetDelay;
    // Left false although the delay was just set, so a target changed before the next block is
    // still taken over without a glide.
    primed = false;
    ClearLines();
    for (SFlangerChannel& channel : channels)
    {
        channel.integerDelay = TruncateToInt(currentDelay);
        channel.fractionalDelay = currentDelay - channel.integerDelay;
    }
}

} // namespace Velmo::Audio::DSP::Filters
