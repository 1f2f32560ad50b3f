#pragma once

// The base of the effects that follow the peak level of every channel and apply one gain,
// computed from the loudest level, to all channels (brickwall limiter, compressor, ducker,
// gate): their frame processor, follower bank, last gain and single published output value.

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/Filters/PeakFollower.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ParamsValues.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

class CPeakGainFilter : public CBaseCoreDSPFilter
{
public:
    CPeakGainFilter(const CPeakGainFilter& source) = default;
    CPeakGainFilter& operator=(const CPeakGainFilter&) = delete;
    ~CPeakGainFilter() override = default;

    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    // The output value, from whichever collection holds its descriptor.
    const OutputParamValues& GetOutputParamValues() const override;
    const OutputParamValues& GetSecondaryOutputParamValues() const override;

    // The gain applied to the last frame.
    double GetGain() const { return gain; }
    // The level followers (one per followed channel).
    const CPeakFollower& GetFollower() const { return follower; }

protected:
    explicit CPeakGainFilter(int channelsCount);

    // Copies the output descriptors into the output or the secondary output params.
    void SetOutputInfos(const ParamInfoCollection& infos, bool secondary);
    // Sizes the frame processor and the follower bank for the current channels.
    void InitCore() override;
    // Levels and hold counters to 0, gain 1.
    void Reset() override;

    // Channels the frame cores follow and scale.
    int GetFollowedChannels() const { return std::min(frameProcessor.GetFrameSize(), follower.GetChannelsCount()); }
    // One follower step per channel; the loudest level. (Flush: as CPeakFollower::Update.)
    template <bool Flush = true>
    double FollowFrame(const double* frame, int channels)
    {
        double peak = 0.0;
        for (int c = 0; c < channels; ++c)
            peak = std::max(peak, follower.Update<Flush>(c, std::fabs(frame[c])));
        return peak;
    }
    // Every channel times g; g becomes the last gain. Not flushed here: the frame only goes
    // to the outputs, whose conversion to float flushes (a double this small becomes +0 there
    // either way).
    void ScaleFrame(double* frame, int channels, double g)
    {
        gain = g;
        for (int c = 0; c < channels; ++c)
            frame[c] *= g;
    }
    // Maps ramp orders 1..maxOrders with the effect's `setStage(order values, i)`.
    template <class SetStage>
    static int LoadStages(const RampOrders& ramps, int maxOrders, SetStage setStage)
    {
        const int orders = std::min(ramps.GetCount(), maxOrders);
        for (int i = 1; i <= orders; ++i)
            if (const Containers::IConstValueVector<double>* order = ramps.GetAt(i - 1))
                setStage(*order, i);
        return orders;
    }

    TFrameProcessor<double> frameProcessor;
    CPeakFollower follower;
    double gain = 1.0;
    CParamsValues values{1};
    CProcessInfo processInfo;
};

} // namespace Velmo::Audio::DSP::Filters
