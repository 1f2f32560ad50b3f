#pragma once

// Analysis only: N inputs, no outputs. Follows the peak level of every input channel and
// publishes four output parameters per channel: "Peak", "Peak Hold", "Peak Max" and
// "Clipped" (names suffixed "(c)" from channel 1 on when N > 1). Created "on request", it
// meters only blocks whose context asks for analysis and drops the levels otherwise.
// Maxima and clip flags survive Reset and Init; a change of "Max Peak Reset" or "Clip Reset"
// (either direction) clears them.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/Filters/PeakFollower.h"
#include "Velmo/Audio/DSP/ParamsValues.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

class CPeakMeter : public CBaseCoreDSPFilter
{
public:
    struct Create
    {
        // User-provided: the effect's default argument needs it before the class is complete.
        Create() {}

        int channelsCount = 1;
        // Lowest reported level and the tops of "Peak"/"Peak Hold" and of "Peak Max", dB.
        double floor = -60.0;
        double ceiling = 0.0;
        double maxCeiling = 0.0;
        // The output descriptors go to the secondary output parameters.
        bool secondary = true;
        bool meteringOnRequest = true;
    };

    explicit CPeakMeter(const Create& create = Create());
    CPeakMeter(const CPeakMeter& source) = default;
    CPeakMeter& operator=(const CPeakMeter&) = delete;
    ~CPeakMeter() override = default;

    IFilter* Clone() const override { return new CPeakMeter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    // Long enough for the level to fall to the floor and the held level after it, at most
    // ten seconds.
    int GetTailSize() const override;
    void UpdateOutputParams() override;
    const OutputParamValues& GetOutputParamValues() const override;
    const OutputParamValues& GetSecondaryOutputParamValues() const override;
    // A block that asks for no analysis, on request, once the levels are dropped changes
    // nothing.
    bool IsIdleFor(const CFilterProcessContext& context) const override
    {
        return meteringOnRequest && context.analysisRequested == 0 && levelsDropped;
    }
    bool IdleFollowsRequest() const override { return true; }

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    CProcessInfo processInfo;
    CPeakFollowerWithMax main;
    CPeakFollower held;
    bool clipReset = false;
    bool maxPeakReset = false;
    double floor;
    double ceiling;
    double maxCeiling;
    bool meteringOnRequest;
    // Set by a block that dropped the levels, cleared by one that metered and by Reset.
    bool levelsDropped = false;
    CParamsValues values;
};

} // namespace Velmo::Audio::DSP::Filters
