#pragma once

// "Flanger": every channel runs through a feedback comb whose short delay is modulated
// around an average by the channel's sine LFO. Output = Gain / 2 x (input + Feedback x
// delayed); the line holds input + Feedback x delayed. Changes of "Delay" glide.
//
// Threads: as CBaseCoreDSPFilter. InitCore allocates; processing allocates nothing.

#include "Velmo/Audio/DSP/Filters/LFOEffect.h"
#include "Velmo/Core/CircularBuffer.h"

namespace Velmo::Audio::DSP::Filters
{

struct SFlangerChannel
{
    Algorithm::CLFO lfo{LFOEffectParams::TableSize};
    double dryGain = 1.0;
    double wetGain = 0.0;
    double feedback = 0.0;
    double fractionalDelay = 0.0;
    int integerDelay = 0;
    Core::TCircularBuffer<double> line;
};

class CSimpleFlanger : public TLFOEffect<CSimpleFlanger, SFlangerChannel, 9>
{
public:
    struct Config
    {
        int channels = 2;
    };
    enum
    {
        Delay,
        Depth,
        Rate,
        SyncRate,
        Spread,
        Feedback,
        Sync,
        Dephase,
        Gain
    };
    static constexpr int RateIndex = Rate, SyncRateIndex = SyncRate, SpreadIndex = Spread, SyncIndex = Sync,
                         DephaseIndex = Dephase, GainIndex = Gain;
    static constexpr double OutputSign = -1.0;

    explicit CSimpleFlanger(const Config& config);
    // Two channels.
    CSimpleFlanger();
    CSimpleFlanger(const CSimpleFlanger& source) = default;
    CSimpleFlanger& operator=(const CSimpleFlanger&) = delete;

    IFilter* Clone() const override { return new CSimpleFlanger(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    int GetTailSize() const override { return int(4.0 * currentDelay + 0.5); }

    double GetCurrentDelay() const { return currentDelay; }

private:
    friend class TLFOEffect<CSimpleFlanger, SFlangerChannel, 9>;

    void StoreEffectParams(const Containers::IConstValueVector<double>& values, double* set);
    void UpdateDerived();
    void ProcessFrame(double* frame);
    double PhaseTerm() const { return (params[0][Dephase] - 0.25) * params[0][Sync]; }
    Algorithm::CLFO& ActiveLFO(SFlangerChannel& channel) { return channel.lfo; }
    void InitChannel(SFlangerChannel& channel);
    void InitEffect();
    void ResetEffect();
    void SkipEffect(int);
    void BeforeFrames();
    void ClearLines();

    double delayCoefficient = 1.0;
    double currentDelay = 0.0;
    double targetDelay = 0.0;
    bool primed = false;
};

} // namespace Velmo::Audio::DSP::Filters
