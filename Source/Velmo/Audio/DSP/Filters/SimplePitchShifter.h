#pragma once

// "Pitch Shifter": transposes every channel by "Shift" semitones with the delay-line engine,
// one voice per channel. "Spread" detunes the channels against each other (the last one by
// Shift x (1 - 2 x Spread)), "Mix" blends with the dry signal, "Compensate" delays the dry
// signal by the lookahead and reports it as latency, "Antialias" runs the engine at twice
// the rate and "Gain" sets the output level.
//
// Threads: as CBaseCoreDSPFilter. InitCore allocates; processing allocates nothing.

#include <vector>

#include "Velmo/Audio/DSP/Algorithm/Oversampler.h"
#include "Velmo/Audio/DSP/Algorithm/PitchShiftVoice.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/Filters/ParamSets.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Core/CircularBuffer.h"

namespace Velmo::Audio::DSP::Filters
{

class CSimplePitchShifter : public CBaseCoreDSPFilter
{
public:
    explicit CSimplePitchShifter(int channels = 2);
    CSimplePitchShifter(const CSimplePitchShifter& source) = default;
    CSimplePitchShifter& operator=(const CSimplePitchShifter&) = delete;
    ~CSimplePitchShifter() override = default;

    IFilter* Clone() const override { return new CSimplePitchShifter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }

    const std::vector<Algorithm::CPitchShiftRecord>& GetRecords() const { return records; }
    int GetOversamplingFactor() const { return factor; }

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void InitCore() override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    struct SCore;
    enum
    {
        Shift,
        Lookahead,
        Spread,
        Mix,
        Compensate,
        Gain,
        Count
    };

    void StoreParams(const Containers::IConstValueVector<double>& values, int k);
    void UpdateDerived();
    void ResetChannels();
    void ProcessFrame(double* frame);

    TFrameProcessor<double> frameProcessor;
    CProcessInfo processInfo;
    Algorithm::COversampler oversampler;
    TParamSets<Count> params;
    std::vector<Algorithm::CPitchShiftRecord> records;
    int dryDistance = 0;
    std::vector<Core::TCircularBuffer<double>> dryLines;
    int factor = 1;
};

} // namespace Velmo::Audio::DSP::Filters
