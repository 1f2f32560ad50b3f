/*
 * Sweeps a second-order filter with one LFO per channel and redesigns its coefficients for every
 * sample. StoreEffectParams converts the units, UpdateDerived picks the type and derives the
 * shared quality and output gain, and ProcessFrame combines these with the LFO value. The meaning
 * of quality depends on the type, so UpdateDerived and ProcessFrame must be changed together.
 */
#include "Velmo/Audio/DSP/Filters/SimpleAutoFilter.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/Filters/BiquadFilter.h"
#include "Velmo/DataModel/Objects/EnumToText.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CParamInfo;

namespace
{
const CBaseCoreDSPFilter::ParamInfoCollection& AutoFilterParams()
{
    using namespace LFOEffectParams;
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection c;
        c.Add(CParamInfo(IntegerParam, 0, 3, 0, "Type", "", "",
                         new DataModel::Objects::CEnumToText("LP;HP;BP;Notch", 0, false)));
        c.Add(CBiquadFilter::LogParam("Freq", "Hz", "", 20, 10000, 1000));
        c.Add(MakePercentParam("Resonance", 50));
        c.Add(MakePercentParam("Depth", 50));
        c.Add(MakeRateParam(20, double(0.4f), ""));
        c.Add(MakeSyncRateParam());
        c.Add(MakePercentParam("Spread", 0));
        c.Add(MakeSwitchParam("Sync"));
        c.Add(MakePercentParam("Dephase", 0));
        c.Add(MakeGainParam(true));
        return c;
    }();
    return params;
}
} // namespace

CSimpleAutoFilter::CSimpleAutoFilter(const Config& config) : TLFOEffect(config.channels, AutoFilterParams()) {}

CSimpleAutoFilter::CSimpleAutoFilter() : CSimpleAutoFilter(Config()) {}

const IConstFilterProductInfo& CSimpleAutoFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Sweep Filter");
    return info;
}

void CSimpleAutoFilter::StoreEffectParams(const Containers::IConstValueVector<double>& values, double* set)
{
    set[Type] = values.GetValue(Type);
    // Hertz become radians per sample: 1000 Hz at 48 kHz is about 0.131.
    set[Freq] = values.GetValue(Freq) * 2.0 * M_PI / sampleRate;
    set[Resonance] = values.GetValue(Resonance) * 0.01;
    set[Depth] = values.GetValue(Depth) * 0.01;
}

void CSimpleAutoFilter::UpdateDerived()
{
    const double* set = params[0];
    // Rounds to the nearest type, so 1.6 selects 2, and clamps the result to the four choices.
    filterType = std::clamp(TruncateToInt(set[Type] + 0.5), 0, 3);
    if (!channels.empty())
        UpdateLFOs(false);
    // Keeps the square roots below from receiving a negative number.
    const double r = std::max(set[Resonance], 0.0);
    switch (filterType)
    {
    case BandPass:
        // Here quality multiplies the sine directly, so a smaller value means a narrower band: it
        // falls from 2 at no resonance to 0.04 at full.
        quality = (4.0 - 3.92 * std::sqrt(r)) * 0.5;
        outputGain = std::pow(10.0, r * 0.5) * set[Gain];
        break;
    case Notch:
        quality = 4.0 - 3.92 * std::sqrt(r);
        outputGain = set[Gain];
        break;
    default:
        // For low-pass and high-pass a larger value means more resonance, from about 0.708 to 10.
        // The gain falls with its square root, to roughly 0.27 at full resonance, to offset the
        // louder peak.
        quality = std::pow(10.0, 1.15 * r - 0.15);
        outputGain = set[Gain] / std::sqrt(quality * std::sqrt(2.0));
        break;
    }
}

void CSimpleAutoFilter::ProcessFrame(double* frame)
{
    const double* set = params[0];
    const double correction = TickCorrection();
    const double q = quality;
    const int n = int(channels.size());
    for (int i = 0; i < n; ++i)
    {
        SAutoFilterChannel& channel = channels[size_t(i)];
        Algorithm::BiquadCoefficients& ch = channel.coefficients;
        const double x = frame[i];
        const double e = channel.lfo.Tick(correction) * set[Depth];
        // Upward and downward sweeps use different curves: e = 0.5 multiplies the cutoff by 1.25,
        // and e = -0.5 by about 0.707. The inner max protects the square root when e is below -1.
        const double h = e >= 0.0 ? 1.0 + e * e : std::sqrt(std::max(1.0 + e, 0.0));
        const double w = std::min(h * set[Freq], MaxAngle);
        const double s = std::sin(w), k = std::cos(w);
        double alpha, g;
        switch (filterType)
        {
        case LowPass:
            alpha = s / (2.0 * q);
            g = 1.0 / (1.0 + alpha);
            ch.b0 = (1.0 - k) * 0.5 * g;
            ch.b1 = (1.0 - k) * g;
            ch.b2 = ch.b0;
            break;
        case HighPass:
            alpha = s / (2.0 * q);
            g = 1.0 / (1.0 + alpha);
            ch.b0 = (1.0 + k) * 0.5 * g;
            ch.b1 = -(1.0 + k) * g;
            ch.b2 = ch.b0;
            break;
        case BandPass:
            alpha = s * q;
            g = 1.0 / (1.0 + alpha);
            // These terms give unity gain at the centre frequency before outputGain is applied.
            ch.b0 = alpha * g;
            ch.b1 = 0.0;
            ch.b2 = -alpha * g;
            break;
        default:
            alpha = s * q;
            g = 1.0 / (1.0 + alpha);
            // The numerator has its zeros at angle w, which cancels that frequency.
            ch.b0 = g;
            ch.b1 = -2.0 * k * g;
            ch.b2 = g;
            break;
        }
        // The four shapes share this feedback part, stored negated so that it can be added.
        ch.a1 = 2.0 * k * g;
        ch.a2 = -(1.0 - alpha) * g;
        frame[i] = Algorithm::ProcessBiquad(ch, channel.state, x) * outputGain;
    }
    EndFrame();
}

// Only the filter histories need clearing, since ProcessFrame rewrites the coefficients before
// using them.
void CSimpleAutoFilter::ClearMemories()
{
    for (SAutoFilterChannel& channel : channels)
        channel.state = Algorithm::BiquadState();
}

} // namespace Velmo::Audio::DSP::Filters
