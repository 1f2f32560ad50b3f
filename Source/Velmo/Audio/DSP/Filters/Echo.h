#pragma once

// "Echo": every channel runs through one feedback delay line whose delay is set in ms or,
// with "Sync" on, as a note value locked to the host tempo. The delayed signal is scaled by
// "Feedback" both on its way back into the line and to the output, so the first repeat has
// the level "Feedback"; "Mix" blends dry and delayed signal and "Gain" scales the result.
// Delay changes glide (tenfold closer every 0.1 s). "Spillover" lets the tail keep sounding
// after the effect is bypassed.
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

class CEcho : public CBaseCoreDSPFilter
{
public:
    struct Create
    {
        Create() {}
        Create(int channels, double maxDelayMs) : channels(channels), maxDelayMs(maxDelayMs) {}

        int channels = 2;
        double maxDelayMs = 8000.0;
    };

    explicit CEcho(const Create& create = Create());
    CEcho(const CEcho& source) = default;
    CEcho& operator=(const CEcho&) = delete;
    ~CEcho() override = default;

    IFilter* Clone() const override { return new CEcho(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    // -1 above 99 % feedback; else the time the longest delay's repeats need to fall by e^4.5.
    int GetTailSize() const override;
    // "Spillover": the tail keeps sounding while the effect is bypassed.
    bool KeepsTailWhenBypassed() const override { return spillover; }

    double GetTargetDelay() const { return targetDelay; }
    double GetCurrentDelay() const { return currentDelay; }
    int GetLineSize() const { return lines.empty() ? 0 : lines[0].GetCount(); }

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
        Delay,
        SyncIndex,
        Feedback,
        Mix,
        Sync,
        Gain,
        Count
    };

    void StoreParams(const Containers::IConstValueVector<double>& values, int k);
    void UpdateDerived();
    void ProcessFrame(double* frame);

    TParamSets<Count> params;
    // The comb stage.
    double dry = 1.0, wet = 0.0, feedback = 0.0, fraction = 0.0;
    int wholeDelay = 0;
    std::vector<Core::TCircularBuffer<double>> lines;
    double maxDelayMs;
    double smoothing = 1.0;
    double currentDelay = 0.0;
    double targetDelay = 0.0;
    double beatRate = 0.0;
    bool syncOn = false;
    int channelsCount;
    TFrameProcessor<double> frameProcessor;
    CProcessInfo processInfo;
    bool spillover = false;
    bool started = false;
};

} // namespace Velmo::Audio::DSP::Filters
