#pragma once

// "Chorus": every channel goes through a short delay line whose delay is modulated around
// an average by the channel's LFO (sine or triangle), mixed with the dry signal. Changes of
// "Delay" glide; a change of "Shape" continues the new table from the old one's phase.
//
// Threads: as CBaseCoreDSPFilter. InitCore allocates; processing allocates nothing.

#include "Velmo/Audio/DSP/Filters/LFOEffect.h"
#include "Velmo/Core/CircularBuffer.h"

namespace Velmo::Audio::DSP::Filters
{

struct SChorusChannel
{
    SChorusChannel() : lfos{Algorithm::CLFO(LFOEffectParams::TableSize), Algorithm::CLFO(LFOEffectParams::TableSize)} {}

    // 0 the sine, 1 the triangle.
    Algorithm::CLFO lfos[2];
    double dryGain = 1.0;
    double wetGain = 0.0;
    double fractionalDelay = 0.0;
    int integerDelay = 0;
    Core::TCircularBuffer<double> line;
};

class CSimpleChorus : public TLFOEffect<CSimpleChorus, SChorusChannel, 10>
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
        Shape,
        Spread,
        DryWet,
        Sync,
        Dephase,
        Gain
    };
    static constexpr int RateIndex = Rate, SyncRateIndex = SyncRate, SpreadIndex = Spread, SyncIndex = Sync,
                         DephaseIndex = Dephase, GainIndex = Gain;
    static constexpr double OutputSign = 1.0;

    explicit CSimpleChorus(const Config& config);
    // Two channels.
    CSimpleChorus();
    CSimpleChorus(const CSimpleChorus& source) = default;
    CSimpleChorus& operator=(const CSimpleChorus&) = delete;

    IFilter* Clone() const override { return new CSimpleChorus(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    // Enough for the longest modulated delay.
    int GetTailSize() const override { return int(2.0 * currentDelay + 0.5); }

    double GetCurrentDelay() const { return currentDelay; }
    int GetActiveShape() const { return activeShape; }

private:
    friend class TLFOEffect<CSimpleChorus, SChorusChannel, 10>;

    void StoreEffectParams(const Containers::IConstValueVector<double>& values, double* set);
    void UpdateDerived();
    void ProcessFrame(double* frame);
    double PhaseTerm() const { return (params[0][Dephase] + 0.25) * params[0][Sync]; }
    Algorithm::CLFO& ActiveLFO(SChorusChannel& channel) { return channel.lfos[activeShape]; }
    void InitChannel(SChorusChannel& channel);
    void InitEffect();
    void ResetEffect();
    void SkipEffect(int) { primed = false; }
    void BeforeFrames();
    void SetDelays(double delay);

    double delayCoefficient = 1.0;
    double currentDelay = 0.0;
    double targetDelay = 0.0;
    bool primed = false;
    int activeShape = 0;
};

} // namespace Velmo::Audio::DSP::Filters
