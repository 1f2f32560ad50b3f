#pragma once

// "Sweep Filter": every channel runs through one resonant biquad (low-pass, high-pass,
// band-pass or notch) whose frequency the channel's sine LFO sweeps around "Freq"; the
// coefficients are recomputed every sample, so parameter changes act at the next sample.
//
// Threads: as CBaseCoreDSPFilter. InitCore allocates; processing allocates nothing.

#include "Velmo/Audio/DSP/Algorithm/Biquad.h"
#include "Velmo/Audio/DSP/Filters/LFOEffect.h"

namespace Velmo::Audio::DSP::Filters
{

struct SAutoFilterChannel
{
    Algorithm::CLFO lfo{LFOEffectParams::TableSize};
    // Feedback terms carry their sign (a1 = -a1 of the normalised form).
    Algorithm::BiquadCoefficients coefficients;
    Algorithm::BiquadState state;
};

class CSimpleAutoFilter : public TLFOEffect<CSimpleAutoFilter, SAutoFilterChannel, 10>
{
public:
    struct Config
    {
        int channels = 2;
    };
    enum
    {
        Type,
        Freq,
        Resonance,
        Depth,
        Rate,
        SyncRate,
        Spread,
        Sync,
        Dephase,
        Gain
    };
    enum FilterType
    {
        LowPass,
        HighPass,
        BandPass,
        Notch
    };
    static constexpr int RateIndex = Rate, SyncRateIndex = SyncRate, SpreadIndex = Spread, SyncIndex = Sync,
                         DephaseIndex = Dephase, GainIndex = Gain;
    static constexpr double OutputSign = 1.0;
    // The swept angle never exceeds this many radians per sample.
    static constexpr double MaxAngle = 0.9;

    explicit CSimpleAutoFilter(const Config& config);
    // Two channels.
    CSimpleAutoFilter();
    CSimpleAutoFilter(const CSimpleAutoFilter& source) = default;
    CSimpleAutoFilter& operator=(const CSimpleAutoFilter&) = delete;

    IFilter* Clone() const override { return new CSimpleAutoFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;

    int GetFilterType() const { return filterType; }
    double GetQuality() const { return quality; }
    double GetOutputGain() const { return outputGain; }

private:
    friend class TLFOEffect<CSimpleAutoFilter, SAutoFilterChannel, 10>;

    void StoreEffectParams(const Containers::IConstValueVector<double>& values, double* set);
    void UpdateDerived();
    void ProcessFrame(double* frame);
    double PhaseTerm() const { return params[0][Dephase] * params[0][Sync]; }
    Algorithm::CLFO& ActiveLFO(SAutoFilterChannel& channel) { return channel.lfo; }
    void InitChannel(SAutoFilterChannel& channel) { channel.lfo.FillSine(-1.0f, 1.0f); }
    void ResetEffect() { ClearMemories(); }
    void SkipEffect(int) {}
    void ClearMemories();

    int filterType = LowPass;
    double quality = 1.0;
    double outputGain = 1.0;
};

} // namespace Velmo::Audio::DSP::Filters
