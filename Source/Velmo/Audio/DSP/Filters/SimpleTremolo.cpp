/*
 * Modulates each channel's amplitude with that channel's own LFO. ProcessFrame takes depth and
 * gain from parameter set 0, ticks each LFO once and scales the sample by a squared modulation
 * factor. EndFrame closes the frame after the last channel.
 */
#include "Velmo/Audio/DSP/Filters/SimpleTremolo.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"

namespace Velmo::Audio::DSP::Filters
{

namespace
{
const CBaseCoreDSPFilter::ParamInfoCollection& TremoloParams()
{
    using namespace LFOEffectParams;
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection c;
        c.Add(MakePercentParam("Depth", 50));
        c.Add(MakeRateParam(20, 5, ""));
        c.Add(MakeSyncRateParam());
        c.Add(MakePercentParam("Spread", 0));
        c.Add(MakeSwitchParam("Sync"));
        c.Add(MakePercentParam("Dephase", 0));
        c.Add(MakeGainParam(false));
        return c;
    }();
    return params;
}
} // namespace

CSimpleTremolo::CSimpleTremolo(const Config& config) : TLFOEffect(config.channels, TremoloParams()) {}

CSimpleTremolo::CSimpleTremolo() : CSimpleTremolo(Config()) {}

const IConstFilterProductInfo& CSimpleTremolo::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Tremolo");
    return info;
}

void CSimpleTremolo::ProcessFrame(double* frame)
{
    const double depth = params[0][Depth];
    const double gain = params[0][Gain];
    const double correction = TickCorrection();
    const int n = int(channels.size());
    for (int i = 0; i < n; ++i)
    {
        // Ticked whatever the depth, so the LFO keeps moving even at depth 0.
        const double v = channels[size_t(i)].lfo.Tick(correction);
        // Depth 0 gives m = 1 for any v, and v = 1 gives 1 at any depth. With v = 0 and depth 0.5,
        // m is 0.5 and the squared factor 0.25.
        const double m = double(float(v - 1.0)) * depth + 1.0;
        frame[i] = m * m * gain * frame[i];
    }
    EndFrame();
}

} // namespace Velmo::Audio::DSP::Filters
