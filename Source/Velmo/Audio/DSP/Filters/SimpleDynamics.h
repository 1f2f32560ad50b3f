#pragma once

// The shared design of the compressor, the ducker and the gate: a peak follower per channel
// with attack and release, the loudest channel's level P, one gain from a threshold T and an
// exponent E = ratio value - 1 applied to all channels, and the gain reduction published as
// the secondary output "GR". The effects differ only in their descriptors, the mapping of
// "Ratio" and the side of the threshold the law works on.

#include "Velmo/Audio/DSP/Filters/PeakGainFilter.h"

namespace Velmo::Audio::DSP::Filters
{

class CSimpleDynamics : public CPeakGainFilter
{
public:
    // Which levels the law reduces.
    enum class ELaw
    {
        // Above the threshold; "Ratio" is the ratio value.
        Compressor,
        // Above the threshold; "Ratio" is a percentage: ratio value 1 - Ratio / 100.
        Ducker,
        // Below the threshold; "Ratio" is the ratio value.
        Gate
    };

    CSimpleDynamics(const CSimpleDynamics& source) = default;
    CSimpleDynamics& operator=(const CSimpleDynamics&) = delete;
    ~CSimpleDynamics() override = default;

    // Four times the release length: the time for 80 dB of release.
    int GetTailSize() const override;

    // An effect's input descriptors: its "Threshold" and "Ratio", then the "Attack" (10 ms)
    // and "Release" (400 ms) shared by the three, over 0..1000 ms with skewed travel.
    static ParamInfoCollection MakeParams(const DataModel::Objects::CParamInfo& threshold,
                                          const DataModel::Objects::CParamInfo& ratio);

    // The threshold and exponent in force.
    double GetThreshold() const { return threshold; }

protected:
    // `params` are the effect's shared input descriptors (Threshold, Ratio, Attack, Release).
    CSimpleDynamics(int channelsCount, ELaw law, const ParamInfoCollection& params);

    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void ComputeOutputParams() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    struct SCore;
    // Slot 0 holds the values in force, slots 1 and 2 the ramp orders' increments.
    struct SSlot
    {
        double threshold = 1.0;
        double ratio = 1.0;
        double attack = 0.0;
        double release = 0.0;
    };
    static constexpr int SlotsCount = 3;

    void SetStage(const Containers::IConstValueVector<double>& stage, int slot);
    void Apply();

    ELaw law;
    SSlot slots[SlotsCount];
    double exponent = 1.0;
    double threshold = 1.0;
};

} // namespace Velmo::Audio::DSP::Filters
