#pragma once

// The base of the effects that run one second-order section on every channel (low-, high-,
// band-pass, multi-mode, peak, shelves). It holds the section, one state per channel, the
// ramp state (up to three control values per ramp order 0..2) and three response curves
// (gain, gain in dB, phase). A derived effect supplies its parameters, turns parameter values
// into control values (SetControlValues) and control values of order 0 into coefficients
// (ComputeCoefficients).
//
// Threads: as IFilter; everything runs on the thread that drives the filter. Processing
// allocates nothing.

#include "Velmo/Audio/DSP/Algorithm/Biquad.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/Functions/BiquadFrequencyResponse.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Containers/PointersValueVector.h"
#include "Velmo/Math/FunctionsComposition.h"

#include <vector>

namespace Velmo::Audio::DSP::Filters
{

class CBiquadFilter : public CBaseCoreDSPFilter
{
public:
    struct Create
    {
        // Largest channel count (the same in and out).
        int channelsCount = 1;
    };

    // Ramp orders followed per block; further orders are ignored.
    static constexpr int MaxRampOrders = 2;
    static constexpr double Pi = 3.141592653589793;

    explicit CBiquadFilter(const Create& create);
    // Copies coefficients, states and response functions; curves are rebound to the copy and
    // its flags start clear.
    CBiquadFilter(const CBiquadFilter& source);
    CBiquadFilter& operator=(const CBiquadFilter&) = delete;

    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    void UpdateOutputObjects() override;
    const OutputCurves& GetOutputCurves() const override { return outputCurves; }
    DirtyFlags& GetOutputCurveDirtyFlags() const override { return outputCurveFlags; }

    const Algorithm::BiquadCoefficients& GetCoefficients() const { return coefficients; }
    const Algorithm::BiquadState& GetState(int channel) const { return states[size_t(channel)]; }
    double GetOutputGain() const { return outputGain; }

    // The three response curves shared by every biquad effect.
    static const CurveInfoCollection& ResponseCurveInfos();
    // A frequency or bandwidth parameter: log mapping, "%.2f" with SI prefixes.
    static DataModel::Objects::CParamInfo LogParam(const char* name, const char* unit, const char* comment,
                                                   double min, double max, double defaultValue);
    // A parameter shown with `format`, no SI prefixes, linear mapping.
    static DataModel::Objects::CParamInfo LinearParam(const char* name, const char* unit, const char* comment,
                                                      double min, double max, double defaultValue,
                                                      const char* format);

protected:
    // Fills the control values of `order` from parameter values (order 0) or from the ramp
    // increments of that order.
    virtual void SetControlValues(int order, const Containers::IConstValueVector<double>& values) = 0;
    // Writes `coefficients` (and `outputGain`) from the control values of order 0.
    virtual void ComputeCoefficients() = 0;

    // An angle kept inside (0, pi): coefficients stay stable at any sample rate.
    static double SafeAngle(double w);

    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void SkipSamples(int samplesCount) override;
    void InitCore() override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

    // controls[order][i]: value i at order 0, its per-sample increment (or factor) above.
    double controls[MaxRampOrders + 1][3] = {};
    // Bit i set: control value i ramps by multiplication, else by addition.
    unsigned multiplicativeControls = 0;
    Algorithm::BiquadCoefficients coefficients;
    // Applied to the section's output (the multi-mode filter's level compensation).
    double outputGain = 1.0;
    bool responseChanged = false;
    double invSampleRate = 0.0;

private:
    template <bool WithGain>
    struct SCore;
    friend struct SCore<true>;
    friend struct SCore<false>;

    void AdvanceControls(int orders);
    void BindCurves();

    TFrameProcessor<double> frameProcessor;
    CProcessInfo processInfo;
    std::vector<Algorithm::BiquadState> states;
    Functions::CBiquadGain gainFunction;
    Math::CFunctionsComposition gainDbFunction{2};
    Functions::CBiquadPhaseShift phaseFunction;
    mutable TDynamicCollection<Core::CDirty, Core::IDirty> outputCurveFlags{3};
    Containers::TPointersValueVector<const Math::IFunction, const Math::IFunction&> outputCurves{3};
};

} // namespace Velmo::Audio::DSP::Filters
