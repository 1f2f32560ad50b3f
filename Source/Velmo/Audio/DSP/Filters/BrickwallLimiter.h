#pragma once

// Keeps every output sample within [-1, 1] with one gain for all channels: an instant-attack
// peak follower per channel, the loudest level P, and g = 1 / P above 2 - K, a soft knee
// between K and 2 - K (K = 10^(-Knee / 20)), 1 below. No look-ahead, no latency. Publishes
// the gain as "Attenuation" in dB.

#include "Velmo/Audio/DSP/Filters/PeakGainFilter.h"

namespace Velmo::Audio::DSP::Filters
{

class CBrickwallLimiter : public CPeakGainFilter
{
public:
    struct Create
    {
        // User-provided: the effect's default argument needs it before the class is complete.
        Create() {}

        int channelsCount = 1;
        // "Attenuation" goes to the secondary output parameters.
        bool secondary = false;
    };

    explicit CBrickwallLimiter(const Create& create = Create());
    CBrickwallLimiter(const CBrickwallLimiter& source) = default;
    CBrickwallLimiter& operator=(const CBrickwallLimiter&) = delete;
    ~CBrickwallLimiter() override = default;

    IFilter* Clone() const override { return new CBrickwallLimiter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    // The time the level needs to fall 80 dB.
    int GetTailSize() const override;

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void ComputeOutputParams() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    // Channels > 0 fixes the followed channel count at compile time.
    template <int Channels>
    struct SCore;
    // Slot 0 holds the values in force, slots 1 and 2 the ramp orders' increments.
    struct SSlot
    {
        double decayLength = 0.0;
        double kneeRatio = 1.0;
    };
    static constexpr int SlotsCount = 3;

    void SetStage(const Containers::IConstValueVector<double>& values, int slot);
    void Apply();

    SSlot slots[SlotsCount];
    double knee = 1.0;
};

} // namespace Velmo::Audio::DSP::Filters
