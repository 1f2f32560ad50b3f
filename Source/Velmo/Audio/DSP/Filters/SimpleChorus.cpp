/*
 * Mixes each channel with a delayed copy of itself whose delay swings with the channel's LFO.
 * StoreEffectParams turns control values into samples and fractions, UpdateDerived takes gains,
 * shape and target delay from set 0, and ProcessFrame glides currentDelay towards that target and
 * reads the line. ProcessChannels in the header does the same arithmetic for whole blocks, so a
 * change to ProcessFrame has to be made there too.
 */
#include "Velmo/Audio/DSP/Filters/SimpleChorus.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/DataModel/Objects/EnumToText.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CParamInfo;

namespace
{
const CBaseCoreDSPFilter::ParamInfoCollection& ChorusParams()
{
    using namespace LFOEffectParams;
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        // The order of the Add calls must match the enum in the header, whose members serve as
        // indices into the values. The 30 ms maximum of "Delay" also fixes the line length in
        // InitChannel.
        CBaseCoreDSPFilter::ParamInfoCollection c;
        c.Add(MakeFormattedParam(ContinuousParam, "Delay", "ms", 0, 30, 20, "%.2f",
                                 "Average delay applied to the input signal."));
        c.Add(MakePercentParam("Depth", 50,
                               "Depth of the chorus effect: amount of delay variation around the average delay."));
        c.Add(MakeRateParam(20, double(0.4f), "Rate of the LFO."));
        c.Add(MakeSyncRateParam());
        c.Add(CParamInfo(IntegerParam, 0, 1, 0, "Shape", "",
                         "Selects one of the two available shapes for the LFO: sine (0) or triangle (1) waveform.",
                         new DataModel::Objects::CEnumToText("Sine;Triangle", 0, false)));
        c.Add(MakePercentParam("Spread", 0, "Stereo spread of the chorus effect"));
        c.Add(MakePercentParam("Dry-Wet", 50));
        c.Add(MakeSwitchParam("Sync"));
        c.Add(MakePercentParam("Dephase", 0));
        c.Add(MakeGainParam(true));
        return c;
    }();
    return params;
}
} // namespace

CSimpleChorus::CSimpleChorus(const Config& config) : TLFOEffect(config.channels, ChorusParams()) {}

CSimpleChorus::CSimpleChorus() : CSimpleChorus(Config()) {}

const IConstFilterProductInfo& CSimpleChorus::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Chorus");
    return info;
}

void CSimpleChorus::StoreEffectParams(const Containers::IConstValueVector<double>& values, double* set)
{
    // Milliseconds become samples: 20 ms at 48 kHz are 960.
    set[Delay] = values.GetValue(Delay) * sampleRate * 0.001;
    set[Depth] = values.GetValue(Depth) * 0.01;
    set[Shape] = values.GetValue(Shape);
    set[DryWet] = values.GetValue(DryWet) * 0.01;
}

void CSimpleChorus::SetDelays(double delay)
{
    for (SChorusChannel& channel : channels)
    {
        channel.integerDelay = TruncateToInt(delay);
        channel.fractionalDelay = delay - channel.integerDelay;
    }
}

void CSimpleChorus::UpdateDerived()
{
    const double* set = params[0];
    targetDelay = set[Delay];
    const int shape = std::clamp(TruncateToInt(set[Shape] + 0.5), 0, 1);
    if (shape != activeShape)
    {
        // The phase has to be copied while activeShape still names the old table.
        for (SChorusChannel& channel : channels)
            channel.lfos[shape].phase = channel.lfos[activeShape].phase;
        activeShape = shape;
    }
    if (channels.empty())
        return;
    UpdateLFOs(false);
    SetDelays(targetDelay);
    // Wet and dry gain add up to the output gain: gain 1 at 30 % wet gives 0.3 and 0.7.
    const double wet = set[Gain] * set[DryWet];
    for (SChorusChannel& channel : channels)
    {
        channel.wetGain = wet;
        channel.dryGain = set[Gain] - wet;
    }
}

void CSimpleChorus::ProcessFrame(double* frame)
{
    currentDelay = FlushTiny(currentDelay + (targetDelay - currentDelay) * delayCoefficient);
    const double correction = TickCorrection();
    const double depth = params[0][Depth];
    const int n = int(channels.size());
    for (int i = 0; i < n; ++i)
    {
        SChorusChannel& channel = channels[size_t(i)];
        const double x = frame[i];
        const double v = channel.lfos[activeShape].Tick(correction);
        // With the sine in -1..1, a delay of 960 samples at 50 % depth swings between 480 and
        // 1440; at full depth it spans 0 to twice the average.
        const double d = (v * depth + 1.0) * currentDelay;
        channel.integerDelay = TruncateToInt(d);
        channel.fractionalDelay = d - channel.integerDelay;
        Core::TCircularBuffer<double>& line = channel.line;
        // The input is written before the line is read, so a delay of 0 returns the current
        // sample.
        line.writeIndex = (line.writeIndex + 1) & line.mask;
        line.samples[line.writeIndex] = x;
        const double y = ReadDelayed(line, channel.integerDelay, channel.fractionalDelay);
        frame[i] = y * channel.wetGain + x * channel.dryGain;
    }
    EndFrame();
}

void CSimpleChorus::InitChannel(SChorusChannel& channel)
{
    // Holds twice the 30 ms maximum plus the newest sample: 2881 entries at 48 kHz.
    channel.line.SetCount(int(sampleRate * 0.06000000284984708 + 0.5) + 1);
    channel.line.Clear();
    channel.lfos[0].FillSine(-1.0f, 1.0f);
    channel.lfos[1].FillTriangle();
}

void CSimpleChorus::InitEffect()
{
    // The gap to the target shrinks to a tenth every sampleRate / 20 samples, which is 50 ms.
    // Without a sample rate the coefficient 1 jumps straight to the target.
    delayCoefficient = sampleRate > 0.0 ? 1.0 - std::pow(10.0, -20.0 / sampleRate) : 1.0;
}

void CSimpleChorus::BeforeFrames()
{
    // After a reset or a skip the delay starts at its target instead of gliding there from an
    // outdated value.
    if (!primed)
    {
        currentDelay = targetDelay;
        primed = true;
    }
}

void CSimpleChorus::ResetEffect()
{
    currentDelay = targetDelay;
    primed = false;
    for (SChorusChannel& channel : channels)
        channel.line.Clear();
    SetDelays(currentDelay);
}

} // namespace Velmo::Audio::DSP::Filters
