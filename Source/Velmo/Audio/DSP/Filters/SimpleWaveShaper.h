#pragma once

// "Wave Shaper": every sample goes through a static transfer curve chosen from three presets
// ("Saturate", "Clip", "Freak Out") whose break points move with "Drive" and whose corners
// are rounded by "Softness"; "Rectify" scales the negative half (1 at 0 %, 0 at 50 %, -1 at
// 100 %) and "Mix" blends geometrically with the dry sample. The curve runs oversampled 1x,
// 2x or 4x, so that it runs near 96 kHz.
//
// Threads: as CBaseCoreDSPFilter. InitCore allocates; processing allocates nothing.

#include "Velmo/Audio/DSP/Algorithm/Oversampler.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/Filters/ParamSets.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/Functions/WaveShapingFunction.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

class CSimpleWaveShaper : public CBaseCoreDSPFilter
{
public:
    // The curve applied to |x| with the sign restored, the negative half scaled, and the
    // geometric blend with the dry sample.
    class CTransferFunction
    {
    public:
        virtual ~CTransferFunction() = default;
        virtual double Evaluate(double x) const;

        Functions::CWaveShapingFunction curve;
        double negativeGain = 1.0;
        double mix = 1.0;
    };

    explicit CSimpleWaveShaper(int channels = 2);
    CSimpleWaveShaper(const CSimpleWaveShaper& source) = default;
    CSimpleWaveShaper& operator=(const CSimpleWaveShaper&) = delete;
    ~CSimpleWaveShaper() override = default;

    IFilter* Clone() const override { return new CSimpleWaveShaper(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }

    const CTransferFunction& GetTransferFunction() const { return transfer; }
    int GetOversamplingLevel() const { return level; }

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void InitCore() override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    struct SCore;
    enum
    {
        Shape,
        Softness,
        Rectify,
        DriveGain,
        Mix,
        Count
    };

    void SetRampLevel(const Containers::IConstValueVector<double>& values, int k);
    void UpdateCurve();

    TFrameProcessor<double> frameProcessor;
    CProcessInfo processInfo;
    Algorithm::COversampler oversampler;
    TParamSets<Count> params;
    CTransferFunction transfer;
    int channelsCount = 0;
    int level = 0;
};

} // namespace Velmo::Audio::DSP::Filters
