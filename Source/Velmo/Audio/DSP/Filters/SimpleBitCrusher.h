#pragma once

// "Bit Crusher": every sample is quantized to "Bit Depth" bits, then the channel's rate is
// reduced by a chain of 2:1 stages ("Decimation") and brought back to the host rate. Without
// anti-aliasing a stage keeps every second sample and holds it; with "Anti Alias" each stage
// filters with half-band filters whose order follows the setting. At rates above 48 kHz more
// stages are used so that the reduced rate stays about the same.
//
// Threads: as CBaseCoreDSPFilter. InitCore allocates the chains; processing allocates nothing.

#include <vector>

#include "Velmo/Audio/DSP/Algorithm/HalfBandFilter.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/Filters/ParamSets.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Core/CircularBuffer.h"

namespace Velmo::Audio::DSP::Filters
{

class CSimpleBitCrusher : public CBaseCoreDSPFilter
{
public:
    static constexpr int MaxStages = 10;
    // The factor that switches quantization off ("Bit Depth" 32).
    static constexpr double NoQuantization = -2147483648.0;

    // One channel's chain of 2:1 stages.
    class CDecimatorChain
    {
    public:
        CDecimatorChain();
        // States, lines, queues and counters cleared.
        void Reset();
        // Activates `stages` stages (0..10); the counters of stages dropped are cleared.
        void SetStages(int stages);
        void SetFiltered(bool on, int count);
        int GetStagesCount() const { return stagesCount; }
        // x is read and replaced.
        void Process(double& x);

    private:
        void Append(int s, double w);

        int stagesCount = 0;
        bool filtered = false;
        Algorithm::COversamplingStage stages[MaxStages];
        Core::TCircularBuffer<double> pairs[MaxStages];
        Core::TCircularBuffer<double> queues[MaxStages];
        int phases[MaxStages] = {};
        int pending[MaxStages] = {};
    };

    explicit CSimpleBitCrusher(int channels = 2);
    CSimpleBitCrusher(const CSimpleBitCrusher& source) = default;
    CSimpleBitCrusher& operator=(const CSimpleBitCrusher&) = delete;
    ~CSimpleBitCrusher() override = default;

    IFilter* Clone() const override { return new CSimpleBitCrusher(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }

    double GetQuantizationFactor() const { return factor; }
    const std::vector<CDecimatorChain>& GetChains() const { return chains; }

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void InitCore() override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    struct SCore;

    void StoreParams(const Containers::IConstValueVector<double>& values, int k);
    void UpdateFactor();
    void ProcessFrame(double* frame);

    TFrameProcessor<double> frameProcessor;
    CProcessInfo processInfo;
    TParamSets<3> params;
    double factor = 1.0;
    std::vector<CDecimatorChain> chains;
    int rateOffset = 0;
};

} // namespace Velmo::Audio::DSP::Filters
