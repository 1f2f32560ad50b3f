#pragma once

// "Harmonizer": adds up to two harmony voices that follow the pitch of the input (all
// channels summed) and stay on a diatonic interval of the chosen key as the melody moves.
// Dry signal and voices have their own level and pan. The voices lag the dry signal by their
// taps' delays; no latency is reported.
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

class CSimpleHarmonizer : public CBaseCoreDSPFilter
{
public:
    explicit CSimpleHarmonizer(int channels = 2);
    CSimpleHarmonizer(const CSimpleHarmonizer& source) = default;
    CSimpleHarmonizer& operator=(const CSimpleHarmonizer&) = delete;
    ~CSimpleHarmonizer() override = default;

    IFilter* Clone() const override { return new CSimpleHarmonizer(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }

    const Algorithm::CPitchShiftVoice& GetVoice(int index) const { return voices[index]; }
    const std::vector<HarmonizerParams::SChannelGains>& GetGains() const { return gains; }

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
    Algorithm::CPitchDecimator decimator;
    Algorithm::CPitchTrackerSettings settings;
    Algorithm::CPitchTrackerState state;
    double trackerRate = 0.0;
    int key = 0;
    TParamSets<HarmonizerParams::Count> params;
    Algorithm::COversampler oversampler;
    Algorithm::CPitchShiftVoice voices[2];
    std::vector<Algorithm::CPitchShiftChannel> channels[2];
    bool voiceOn[2] = {true, false};
    int factor = 1;
    std::vector<HarmonizerParams::SChannelGains> gains;
};

} // namespace Velmo::Audio::DSP::Filters
