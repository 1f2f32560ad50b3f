#pragma once

// "Warble Wah", a wah pedal: one peaking biquad per channel whose frequency, bandwidth, peak
// and output gain move geometrically between a "Lo" (pedal up, position 0) and a "Hi"
// setting (pedal down, position 1). The pedal is set by hand ("Position") or moved by an
// envelope follower on the input ("Auto Wah") or by a warped LFO ("LFO Wah") whose rate is
// free or locked to the host tempo. Outputs: the effective "Pedal Position" and the
// response curves at both ends and at the current position.
//
// Threads: as CBaseCoreDSPFilter. InitCore allocates; processing allocates nothing. The
// curves are updated where the plug-in refreshes its outputs.

#include <vector>

#include "Velmo/Audio/DSP/Algorithm/Biquad.h"
#include "Velmo/Audio/DSP/Algorithm/LFOTempoSync.h"
#include "Velmo/Audio/DSP/Algorithm/WarpedLFO.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/DSP/Filters/ParamSets.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/Functions/BiquadFrequencyResponse.h"
#include "Velmo/Audio/DSP/ParamsValues.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Containers/PointersValueVector.h"
#include "Velmo/Core/Dirty.h"
#include "Velmo/Math/FunctionsComposition.h"

namespace Velmo::Audio::DSP::Filters
{

class CWarbleWah : public CBaseCoreDSPFilter
{
public:
    enum
    {
        InGain,
        OutGain,
        Position,
        AutoMode,
        Depth,
        Sensitivity,
        Attack,
        Release,
        LoFreq,
        LoBW,
        LoPeak,
        LoGain,
        HiFreq,
        HiBW,
        HiPeak,
        HiGain,
        AutoType,
        Rate,
        SyncRate,
        Swing,
        Sync,
        Phase,
        Count
    };

    struct EnvelopeFollower
    {
        double releaseCoefficient = 0.0;
        double attackCoefficient = 0.0;
        int holdLength = 0;
        int releaseLength = 0;
        int holdCounter = 0;
        double envelope = 0.0;
    };

    // The peaking section between its two end points, shared by all channels.
    struct CWahFilter
    {
        // p in 0..1: every end-point pair interpolated geometrically, then the peak design.
        void SetPosition(double p) { coefficients = DesignAt(p, g); }
        // The section and output gain at p, changing nothing.
        Algorithm::BiquadCoefficients DesignAt(double p, double& gain) const;
        // Every channel of the frame through the section, times the output gain.
        void Process(double* frame);
        // The peaking design at angle w, bandwidth factor k, peak amplitude A.
        static Algorithm::BiquadCoefficients Design(double w, double k, double A);

        Algorithm::BiquadCoefficients coefficients;
        double g = 1.0;
        double gLo = 1.0, gHi = 1.0, wLo = 0.1, wHi = 0.5, kLo = 0.1, kHi = 0.5, ALo = 1.0, AHi = 1.0;
        std::vector<Algorithm::BiquadState> states;
    };

    explicit CWarbleWah(int channels = 2);
    CWarbleWah(const CWarbleWah& source) = default;
    CWarbleWah& operator=(const CWarbleWah&) = delete;

    IFilter* Clone() const override { return new CWarbleWah(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    int GetTailSize() const override;
    const OutputParamValues& GetSecondaryOutputParamValues() const override { return outputValues; }
    // The response curves: the end points when parameters changed, the current position
    // when it moved.
    void UpdateOutputObjects() override { UpdateCurves(); }
    const OutputCurves& GetOutputCurves() const override { return curves.functions; }
    DirtyFlags& GetOutputCurveDirtyFlags() const override { return curves.flags; }

    // The pedal position the next frame would use, without changing any state.
    double ComputePedalPosition() const;
    const CWahFilter& GetFilter() const { return filter; }
    const EnvelopeFollower& GetEnvelope() const { return envelopeFollower; }
    const Algorithm::CWarpedLFO& GetLFO() const { return lfo; }

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void SkipSamples(int samplesCount) override;
    void ComputeOutputParams() override;
    void InitCore() override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    struct SCore;

    // The three response functions, their dB compositions and the vector the outputs hand out;
    // a copy binds to its own functions.
    struct SCurves
    {
        SCurves() { Bind(); }
        SCurves(const SCurves& source) : responses{source.responses[0], source.responses[1], source.responses[2]}
        {
            Bind();
        }
        SCurves& operator=(const SCurves&) = delete;
        void Bind();

        Functions::CBiquadGain responses[3];
        Math::CFunctionsComposition compositions[3] = {Math::CFunctionsComposition(2), Math::CFunctionsComposition(2),
                                                       Math::CFunctionsComposition(2)};
        mutable TDynamicCollection<Core::CDirty, Core::IDirty> flags{3};
        Containers::TPointersValueVector<const Math::IFunction, const Math::IFunction&> functions{3};
    };

    void StoreParams(const Containers::IConstValueVector<double>& values, int k);
    void UpdateDerived();
    void ProcessFrame(double* frame);
    void UpdateCurves();
    double PedalFrom(double a) const;
    double EnvelopeAmount(double envelope) const;

    TFrameProcessor<double> frameProcessor;
    CProcessInfo processInfo;
    EnvelopeFollower envelopeFollower;
    CWahFilter filter;
    double inverseSampleRate = 0.0;
    TParamSets<Count> params;
    bool autoMode = false;
    bool lfoMode = false;
    Algorithm::CWarpedLFO lfo;
    Algorithm::CLFOTempoSync tempoSync;
    SCurves curves;
    bool curvesDirty = true;
    CParamsValues outputValues;
};

} // namespace Velmo::Audio::DSP::Filters
