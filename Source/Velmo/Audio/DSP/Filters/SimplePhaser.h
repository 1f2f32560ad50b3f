#pragma once

// "Phaser": every channel passes through up to 32 first-order all-pass stages sharing one
// coefficient that the channel's sine LFO sets per sample, with feedback from the chain's
// output to its input and a dry/wet mix. The stage count is continuous: a fractional last
// stage is cross-faded in.
//
// Threads: as CBaseCoreDSPFilter. InitCore allocates; processing allocates nothing.

#include "Velmo/Audio/DSP/Filters/LFOEffect.h"

namespace Velmo::Audio::DSP::Filters
{

struct SPhaserChannel
{
    static constexpr int MaxStages = 32;

    Algorithm::CLFO lfo{LFOEffectParams::TableSize};
    int stages = 0;
    double fraction = 0.0;
    double feedbackMemory = 0.0;
    double inputs[MaxStages] = {};
    double outputs[MaxStages] = {};
};

class CSimplePhaser : public TLFOEffect<CSimplePhaser, SPhaserChannel, 10>
{
public:
    struct Config
    {
        int channels = 2;
    };
    enum
    {
        Intensity,
        Depth,
        Rate,
        SyncRate,
        Spread,
        Feedback,
        DryWet,
        Sync,
        Dephase,
        Gain
    };
    static constexpr int RateIndex = Rate, SyncRateIndex = SyncRate, SpreadIndex = Spread, SyncIndex = Sync,
                         DephaseIndex = Dephase, GainIndex = Gain;
    static constexpr double OutputSign = -1.0;

    explicit CSimplePhaser(const Config& config);
    // Two channels.
    CSimplePhaser();
    CSimplePhaser(const CSimplePhaser& source) = default;
    CSimplePhaser& operator=(const CSimplePhaser&) = delete;

    IFilter* Clone() const override { return new CSimplePhaser(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;

private:
    friend class TLFOEffect<CSimplePhaser, SPhaserChannel, 10>;

    void StoreEffectParams(const Containers::IConstValueVector<double>& values, double* set);
    void UpdateDerived();
    void ProcessFrame(double* frame);
    double PhaseTerm() const { return (params[0][Dephase] - 0.25) * params[0][Sync]; }
    Algorithm::CLFO& ActiveLFO(SPhaserChannel& channel) { return channel.lfo; }
    void InitChannel(SPhaserChannel& channel) { channel.lfo.FillSine(-1.0f, 1.0f); }
    void ResetEffect() { ClearMemories(); }
    void SkipEffect(int) { ClearMemories(); }
    void ClearMemories();
};

} // namespace Velmo::Audio::DSP::Filters
