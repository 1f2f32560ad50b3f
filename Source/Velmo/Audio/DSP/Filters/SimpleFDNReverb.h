#pragma once

// "Reverb": a feedback delay network of 4, 8, 16 or 32 lines ("Density") whose per-line gains
// set the decay time ("Length"), with a pre-delay, early reflections, high and low cuts in
// the feedback and a slow modulation of the line lengths. "Dry" and "Wet" set the levels;
// "Spillover" lets the tail keep sounding after the effect is bypassed.
//
// Threads: as CBaseCoreDSPFilter. InitCore allocates every line for the largest density;
// processing and density changes allocate nothing.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/Filters/FDNReverbEngine.h"
#include "Velmo/Audio/DSP/Filters/ParamSets.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

class CSimpleFDNReverb : public CBaseCoreDSPFilter
{
public:
    explicit CSimpleFDNReverb(int channels = 2);
    CSimpleFDNReverb(const CSimpleFDNReverb& source) = default;
    CSimpleFDNReverb& operator=(const CSimpleFDNReverb&) = delete;
    ~CSimpleFDNReverb() override = default;

    IFilter* Clone() const override { return new CSimpleFDNReverb(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    // "Spillover": the tail keeps sounding while the effect is bypassed.
    bool KeepsTailWhenBypassed() const override { return spillover; }

    const CFDNReverbEngine& GetEngine() const { return engine; }

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void InitCore() override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    struct SCore;
    enum
    {
        Density,
        PreDelay,
        Length,
        Reflectivity,
        LoCut,
        HiCut,
        Dry,
        Wet,
        Count
    };

    void StoreParams(const Containers::IConstValueVector<double>& values, int k);
    void UpdateDerived();

    TFrameProcessor<double> frameProcessor;
    CProcessInfo processInfo;
    TParamSets<Count> params;
    double angleFactor = 1.0;
    CFDNReverbEngine engine;
    bool spillover = false;
};

} // namespace Velmo::Audio::DSP::Filters
