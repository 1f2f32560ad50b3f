#pragma once

// "Harmonizer MC": the multi-mono Harmonizer. Every channel has its own pitch tracker and
// its own pair of voices, so each channel is harmonized after its own melody; parameters,
// scale logic, levels and pans are the Harmonizer's. A mode change rescales the periods
// without clearing the lines.
//
// Threads: as CBaseCoreDSPFilter. InitCore allocates; processing allocates nothing.

#include <vector>

#include "Velmo/Audio/DSP/Algorithm/Oversampler.h"
#include "Velmo/Audio/DSP/Algorithm/PitchShiftVoice.h"
#include "Velmo/Audio/DSP/Algorithm/PitchTracker.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/Filters/HarmonizerParams.h"
#include "Velmo/Audio/DSP/Filters/ParamSets.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

class CSimpleHarmonizerMultiMono : public CBaseCoreDSPFilter
{
public:
    explicit CSimpleHarmonizerMultiMono(int channels = 2);
    CSimpleHarmonizerMultiMono(const CSimpleHarmonizerMultiMono& source) = default;
    CSimpleHarmonizerMultiMono& operator=(const CSimpleHarmonizerMultiMono&) = delete;
    ~CSimpleHarmonizerMultiMono() override = default;

    IFilter* Clone() const override { return new CSimpleHarmonizerMultiMono(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }

    const Algorithm::CPitchShiftRecord& GetRecord(int voice, int channel) const
    {
        return records[voice][size_t(channel)];
    }

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void InitCore() override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    struct SCore;

    void UpdateDerived();
    // Clears the delay lines, write indexes and delays of one voice's channels.
    void ResetChannels(int voice);
    void ProcessFrame(double* frame);

    TFrameProcessor<double> frameProcessor;
    CProcessInfo processInfo;
    std::vector<Algorithm::CPitchDecimator> decimators;
    Algorithm::CPitchTrackerSettings settings;
    std::vector<Algorithm::CPitchTrackerState> states;
    double trackerRate = 0.0;
    int key = 0;
    TParamSets<HarmonizerParams::Count> params;
    Algorithm::COversampler oversampler;
    std::vector<Algorithm::CPitchShiftRecord> records[2];
    bool voiceOn[2] = {true, false};
    int factor = 1;
    std::vector<HarmonizerParams::SChannelGains> gains;
};

} // namespace Velmo::Audio::DSP::Filters
