#pragma once

// "Pitch Bender": bends every channel between two transpositions with one control:
// "Position" moves the shift linearly from "Lo Shift" (0 %) to "Hi Shift" (100 %). One voice
// serves all channels, always at four times the rate; the shifted signal fades out while the
// bend rests at zero semitones, so an unbent signal passes dry.
//
// Threads: as CBaseCoreDSPFilter. InitCore allocates; processing allocates nothing.

#include <vector>

#include "Velmo/Audio/DSP/Algorithm/Oversampler.h"
#include "Velmo/Audio/DSP/Algorithm/PitchShiftVoice.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/Filters/ParamSets.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

class CPitchBender : public CBaseCoreDSPFilter
{
public:
    explicit CPitchBender(int channels = 2);
    CPitchBender(const CPitchBender& source) = default;
    CPitchBender& operator=(const CPitchBender&) = delete;
    ~CPitchBender() override = default;

    IFilter* Clone() const override { return new CPitchBender(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }

    const Algorithm::CPitchShiftVoice& GetVoice() const { return voice; }
    double GetWetFade() const { return fade; }

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void InitCore() override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    struct SCore;
    enum
    {
        Position,
        LowShift,
        HighShift,
        Mix,
        Lookahead,
        Mode,
        Count
    };

    void StoreParams(const Containers::IConstValueVector<double>& values, int k);
    void UpdatePeriod();
    // Clears every channel's delay line, write indexes and delay.
    void ResetChannels();
    void ProcessFrame(double* frame);

    TFrameProcessor<double> frameProcessor;
    CProcessInfo processInfo;
    Algorithm::COversampler oversampler;
    Algorithm::CPitchShiftVoice voice;
    std::vector<Algorithm::CPitchShiftChannel> channels;
    double fadeCoefficient = 0.0;
    double fade = 0.0;
    TParamSets<Count> params;
};

} // namespace Velmo::Audio::DSP::Filters
