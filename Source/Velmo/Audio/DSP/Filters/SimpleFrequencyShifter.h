#pragma once

// "Freq Shifter": in "Shift" mode every frequency moves by the same number of hertz (Weaver
// single-sideband modulation: a quadrature carrier at a quarter of the processing rate, a
// half-band low-pass, a second quadrature carrier offset by the shift); in "Ring" mode the
// low-pass is bypassed, giving a ring modulator. Steep high-passes following the shift clear
// the low end, before the shifter for downward shifts and after it for upward ones. "Spread"
// spreads the shifts from +shift to -shift across the channels. Runs at twice the host rate
// below 88 kHz.
//
// Threads: as CBaseCoreDSPFilter. InitCore allocates; processing allocates nothing.

#include <vector>

#include "Velmo/Audio/DSP/Algorithm/ButterworthFilterProc.h"
#include "Velmo/Audio/DSP/Algorithm/HalfBandFilter.h"
#include "Velmo/Audio/DSP/Algorithm/Oversampler.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/Filters/ParamSets.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

class CSimpleFrequencyShifter : public CBaseCoreDSPFilter
{
public:
    struct ShifterChannel
    {
        using HighPass = Algorithm::ButterworthFilterProc<double>;

        ShifterChannel();

        Algorithm::CHalfBandFilter halfBand;
        HighPass preHighPass;
        HighPass postHighPass;
        double carrierIncrement = 0.0;
        double shiftIncrement = 0.0;
        double mode = 0.0;
        double preTarget = 0.0;
        double postTarget = 0.0;
        Algorithm::CHalfBandFilter::SChannelState sinePath;
        Algorithm::CHalfBandFilter::SChannelState cosinePath;
        HighPass::CChannelState preState;
        HighPass::CChannelState postState;
        double theta = 0.0;
        double phi = 0.0;
        double preAmount = 0.0;
        double postAmount = 0.0;
    };

    explicit CSimpleFrequencyShifter(int channels = 2);
    CSimpleFrequencyShifter(const CSimpleFrequencyShifter& source) = default;
    CSimpleFrequencyShifter& operator=(const CSimpleFrequencyShifter&) = delete;
    ~CSimpleFrequencyShifter() override = default;

    IFilter* Clone() const override { return new CSimpleFrequencyShifter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }

    const std::vector<ShifterChannel>& GetChannels() const { return channels; }
    double GetOversamplingFactor() const { return oversamplingFactor; }

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void InitCore() override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    struct SCore;
    enum
    {
        Mode,
        Shift,
        Spread,
        Mix,
        Gain,
        Count
    };

    void StoreParams(const Containers::IConstValueVector<double>& values, int k);
    void UpdateDerived();
    void ProcessFrame(double* frame);
    static double ShiftSample(ShifterChannel& channel, double x);

    TFrameProcessor<double> frameProcessor;
    Algorithm::COversampler oversampler;
    CProcessInfo processInfo;
    TParamSets<Count> params;
    std::vector<ShifterChannel> channels;
    double smoothing = 1.0;
    double spreadTarget = 0.0;
    double spreadAmount = 0.0;
    double oversamplingFactor = 1.0;
};

} // namespace Velmo::Audio::DSP::Filters
