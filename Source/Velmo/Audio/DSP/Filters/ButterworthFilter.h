#pragma once

// The base of the Butterworth effects: every channel runs a Butterworth cascade whose order
// is the "Slope" parameter (6 dB per octave per order). During a ramp the order takes values
// between integers and the cascade blends its last stage, so the steepness changes without
// clicks. Publishes the cascade's gain and gain in dB as curves. A derived class picks the
// design (low-pass, high-pass, all-pass).
//
// Threads: as IFilter. Processing allocates nothing: Init sizes every vector for maxOrder.

#include <vector>

#include "Velmo/Audio/DSP/Algorithm/ButterworthFilterProc.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/Functions/FilterCascadeGainResponse.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Containers/PointersValueVector.h"
#include "Velmo/Math/FunctionsComposition.h"

namespace Velmo::Audio::DSP::Filters
{

class CButterworthFilter : public CBaseCoreDSPFilter
{
public:
    struct Create
    {
        int channelsCount = 1;
        // Largest order, also the maximum of the slope parameter.
        int maxOrder = 8;
    };

    static constexpr int MaxRampOrders = 2;
    using Cascade = Algorithm::ButterworthFilterProc<double>;

    explicit CButterworthFilter(const Create& create);
    // Copies cascade, channel states and response; curves rebound to the copy, both dirty.
    CButterworthFilter(const CButterworthFilter& source);
    CButterworthFilter& operator=(const CButterworthFilter&) = delete;

    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    void UpdateOutputObjects() override;
    const OutputCurves& GetOutputCurves() const override { return outputCurves; }
    DirtyFlags& GetOutputCurveDirtyFlags() const override { return outputCurveFlags; }

    const Cascade& GetCascade() const { return cascade; }
    const Cascade::CChannelState& GetChannelState(int channel) const { return channelStates[size_t(channel)]; }

protected:
    // Writes the cascade's coefficients for angle w.
    virtual void Design(double w) = 0;

    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void SkipSamples(int samplesCount) override;
    void InitCore() override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

    Cascade cascade;

private:
    struct SCore;
    friend struct SCore;

    void UpdateCoefficients();
    void BindCurves();

    TFrameProcessor<double> frameProcessor;
    CProcessInfo processInfo;
    std::vector<Cascade::CChannelState> channelStates;
    double angularFactor = 0.0;
    // controls[order] = {angle, order}: values at order 0, per-sample increments above.
    double controls[MaxRampOrders + 1][2] = {};
    int maxOrder;
    Functions::CFilterCascadeGainResponse response;
    Math::CFunctionsComposition gainDbFunction{2};
    bool responseChanged = false;
    mutable TDynamicCollection<Core::CDirty, Core::IDirty> outputCurveFlags{2};
    Containers::TPointersValueVector<const Math::IFunction, const Math::IFunction&> outputCurves{2};
};

} // namespace Velmo::Audio::DSP::Filters
