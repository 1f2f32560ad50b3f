#pragma once

// Keeps every output sample within [-1, 1] with one gain for all channels: an instant-attack
// peak follower per channel, the loudest level P, and g = 1 / P above 2 - K, a soft knee
// between K and 2 - K (K = 10^(-Knee / 20)), 1 below. No look-ahead, no latency. Publishes
// the gain as "Attenuation" in dB.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/Filters/PeakFollower.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ParamsValues.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

class CBrickwallLimiter : public CBaseCoreDSPFilter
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
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    // The time the level needs to fall 80 dB.
    int GetTailSize() const override;
    const OutputParamValues& GetOutputParamValues() const override;
    const OutputParamValues& GetSecondaryOutputParamValues() const override;

    // The gain applied to the last frame.
    double GetGain() const { return gain; }

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void ComputeOutputParams() override;
    void InitCore() override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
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

    TFrameProcessor<double> frameProcessor;
    SSlot slots[SlotsCount];
    CPeakFollower follower;
    double knee = 1.0;
    double gain = 1.0;
    CParamsValues values{1};
    CProcessInfo processInfo;
};

} // namespace Velmo::Audio::DSP::Filters
