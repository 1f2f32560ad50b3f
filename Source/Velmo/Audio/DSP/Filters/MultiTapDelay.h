#pragma once

// "MultiTap Delay": a feed-forward delay whose "Repeats" taps read each channel's line at 1,
// 2, 3 ... times one delay time (ms, or a note value locked to the host tempo with "Sync"),
// gliding on changes. "Decay" fades the taps out (positive) or in (negative), "Spread" deals
// them out over the channels in turn, "Mix" blends dry and delayed signal and "Gain" scales
// the result. "Spillover" lets the tail keep sounding after the effect is bypassed.
//
// Threads: as CBaseCoreDSPFilter. InitCore sizes the lines; processing allocates nothing.

#include <vector>

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/Filters/DelaySync.h"
#include "Velmo/Audio/DSP/Filters/ParamSets.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Core/CircularBuffer.h"

namespace Velmo::Audio::DSP::Filters
{

class CMultiTapDelay : public CBaseCoreDSPFilter
{
public:
    struct Create
    {
        Create() {}
        Create(int channels, int maxTaps, double maxDelayMs) : channels(channels), maxTaps(maxTaps), maxDelayMs(maxDelayMs)
        {
        }

        int channels = 2;
        int maxTaps = 8;
        double maxDelayMs = 5000.0;
    };

    explicit CMultiTapDelay(const Create& create = Create());
    CMultiTapDelay(const CMultiTapDelay& source) = default;
    CMultiTapDelay& operator=(const CMultiTapDelay&) = delete;
    ~CMultiTapDelay() override = default;

    IFilter* Clone() const override { return new CMultiTapDelay(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    // 2 x maxTaps x the longer of the current and the target delay.
    int GetTailSize() const override;
    // "Spillover": the tail keeps sounding while the effect is bypassed.
    bool KeepsTailWhenBypassed() const override { return spillover; }

    double GetTargetDelay() const { return targetDelay; }
    int GetActiveTaps() const { return activeTaps; }

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void SkipSamples(int samplesCount) override;
    void InitCore() override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    template <class Effect>
    friend void DelaySync::BeginBlock(Effect& effect, const CFilterProcessContext& context);
    struct SCore;
    enum
    {
        Repeats,
        Delay,
        SyncIndex,
        Decay,
        Spread,
        Mix,
        Sync,
        Gain,
        Count
    };
    // One tap's delay; its read cursors (one per channel) are in `cursors`.
    struct CTapState
    {
        int wholeDelay = 0;
        double fraction = 0.0;
    };
    struct SCursor
    {
        double previous = 0.0;
        int position = 0;
    };

    void StoreParams(const Containers::IConstValueVector<double>& values, int k);
    void UpdateDerived();
    void ResyncTaps(int from, int to);
    void ProcessFrame(double* frame);
    SCursor& Cursor(int tap, int channel) { return cursors[size_t(tap * int(lines.size()) + channel)]; }

    TParamSets<Count> params;
    int maxTaps;
    std::vector<CTapState> taps;
    // Tap-major: the cursor of tap t on channel c is at t * channels + c.
    std::vector<SCursor> cursors;
    std::vector<Core::TCircularBuffer<double>> lines;
    // Channel-major: the gain of tap t on channel c is at c * maxTaps + t.
    std::vector<double> gains;
    double maxDelayMs;
    double smoothing = 1.0;
    double currentDelay = 0.0;
    double targetDelay = 0.0;
    double beatRate = 0.0;
    bool syncOn = false;
    int activeTaps = 1;
    TFrameProcessor<double> frameProcessor;
    CProcessInfo processInfo;
    bool spillover = false;
    bool started = false;
};

} // namespace Velmo::Audio::DSP::Filters
