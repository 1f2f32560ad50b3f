/*
 * Runs one second-order recursion per channel, with a single set of coefficients shared by the
 * channels. Derived filters turn parameter values into rows of controls, row 0 holding the current
 * values and higher rows their increments, and then compute the coefficients from them. This
 * happens when parameters change and again at the control rate while they ramp. ProcessBlock
 * passes the frame processor a short-lived core that works directly on the filter's members. Each
 * recomputation sets a flag, which UpdateOutputObjects later uses to refresh the response curves.
 */
#include "Velmo/Audio/DSP/Filters/BiquadFilter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/DataModel/Objects/LogPositionMapper.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/Math/FunctionsLibrary.h"
#include "Velmo/Math/LibraryFunction.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CCurveInfo;
using DataModel::Objects::CParamInfo;

namespace
{
// Highest angle used for coefficients: just below half the sample rate.
constexpr double MaxAngle = CBiquadFilter::Pi * 0.998;
constexpr double MinAngle = 1e-6;
} // namespace

// Adapter between the frame processor and the filter for one block. It refers to the filter and
// its state vector without owning them, so that vector must not be resized while a core is in use.
// WithGain removes the output multiplication at compile time.
template <bool WithGain>
struct CBiquadFilter::SCore
{
    // Puts the increments of order k into control row k through the conversion that row 0 uses. A
    // missing or short row gives 0 orders, for which AdvanceControls changes nothing.
    int LoadRamps(const RampOrders& paramRamps)
    {
        const int orders = std::min(paramRamps.GetCount(), MaxRampOrders);
        for (int k = 1; k <= orders; ++k)
        {
            const Containers::IConstValueVector<double>* increments = paramRamps.GetAt(k - 1);
            if (!increments || increments->GetCount() < filter.inputParamInfos.GetCount())
                return 0;
            filter.SetControlValues(k, *increments);
        }
        return orders;
    }
    void ProcessFrame(double* frame)
    {
        const Algorithm::BiquadCoefficients c = filter.coefficients;
        for (int i = 0; i < channels; ++i)
        {
            const double y = Algorithm::ProcessBiquad<false>(c, states[i], frame[i]);
            frame[i] = WithGain ? y * filter.outputGain : y;
        }
    }
    void AdvanceRamps(int orders) { filter.AdvanceControls(orders); }
    // Ramps advance only the controls; the coefficients follow here, so between two calls the
    // recursion runs with constant ones.
    void UpdateControlRate()
    {
        filter.ComputeCoefficients();
        filter.responseChanged = true;
    }
    // Steady blocks of contiguous channels: the coefficients, gain and states live in locals
    // (registers) for the block, and the channels' recursions run side by side in one pass.
    // The same arithmetic as the frames, so the same samples. (Both run the recursion
    // unflushed; ProcessBlock flushes the states after the block.)
    template <int N, class Orders>
        requires std::is_same_v<Orders, std::integral_constant<int, 0>>
    void ProcessContiguous(const float* const* in, float* const* out, int samplesCount, Orders)
    {
        // The constraint admits only ramps of order 0, which is what allows the coefficients and
        // gain to be read once for the whole block.
        const Algorithm::BiquadCoefficients c = filter.coefficients;
        const double gain = filter.outputGain;
        // Channels from this count up to N have no state and pass through unfiltered and without
        // gain.
        const int filtered = std::min(channels, N);
        Algorithm::BiquadState s[N];
        for (int i = 0; i < filtered; ++i)
            s[i] = states[i];
        const float* source[N];
        float* target[N];
        for (int i = 0; i < N; ++i)
        {
            source[i] = in[i];
            target[i] = out[i];
        }
        for (int k = 0; k < samplesCount; ++k)
            for (int i = 0; i < N; ++i)
            {
                // Each input sample is read before the output at the same index is written, so a
                // channel may be processed in place.
                const double x = double(source[i][k]);
                double y = x;
                if (i < filtered)
                {
                    y = Algorithm::ProcessBiquad<false>(c, s[i], x);
                    if (WithGain)
                        y *= gain;
                }
                target[i][k] = FlushToZero(float(y));
            }
        // Without this write-back the next block would resume from stale history and click at the
        // boundary.
        for (int i = 0; i < filtered; ++i)
            states[i] = s[i];
    }

    CBiquadFilter& filter;
    Algorithm::BiquadState* states;
    int channels;
};

CBiquadFilter::CBiquadFilter(const Create& create)
    : frameProcessor(create.channelsCount, create.channelsCount, 0),
      processInfo(MakeSymmetricProcessInfo(create.channelsCount)),
      states(size_t(std::max(create.channelsCount, 0)))
{
    AddOutputCurves(ResponseCurveInfos());
    BindCurves();
}

CBiquadFilter::CBiquadFilter(const CBiquadFilter& source)
    : IFilter(source), CBaseCoreDSPFilter(source), multiplicativeControls(source.multiplicativeControls),
      coefficients(source.coefficients), outputGain(source.outputGain), invSampleRate(source.invSampleRate),
      frameProcessor(source.frameProcessor), processInfo(source.processInfo), states(source.states),
      gainFunction(source.gainFunction), phaseFunction(source.phaseFunction)
{
    // Copies every row as one flat run of doubles, so a ramp's increments come along with the
    // values.
    std::copy(&source.controls[0][0], &source.controls[0][0] + sizeof controls / sizeof(double), &controls[0][0]);
    // The bindings are addresses of this object's own members; copied ones would point into the
    // source.
    BindCurves();
}

// The slot order gain, gain in dB, phase must match ResponseCurveInfos and the dirty flags set in
// UpdateOutputObjects.
void CBiquadFilter::BindCurves()
{
    gainDbFunction.SetFunction(0, &gainFunction);
    gainDbFunction.SetFunction(1, Math::TFunction<&Math::FunctionsLibrary::TodB>::GetInstance());
    outputCurves.data[0] = &gainFunction;
    outputCurves.data[1] = &gainDbFunction;
    outputCurves.data[2] = &phaseFunction;
}

const CBaseCoreDSPFilter::CurveInfoCollection& CBiquadFilter::ResponseCurveInfos()
{
    static const CurveInfoCollection infos = [] {
        CurveInfoCollection curves;
        const CParamInfo frequency(ContinuousParam, 20.0, 22000.0, 20.0, "Frequency", "Hz");
        // Linear gains of -40, +40 and 0 dB.
        const CParamInfo gain(ContinuousParam, 0.01, 100.0, 1.0, "Gain", "dB");
        const CParamInfo gainDb(ContinuousParam, -40.0, 40.0, 0.0, "Gain", "dB");
        const CParamInfo phase(ContinuousParam, 0.0, 1.0, 0.0, "Phase", "");
        curves.Add(CCurveInfo("Frequency Response (Gain)", "", frequency, gain, nullptr));
        curves.Add(CCurveInfo("Frequency Response (Gain dB)", "", frequency, gainDb, nullptr));
        curves.Add(CCurveInfo("Frequency Response (Phase)", "", frequency, phase, nullptr));
        return curves;
    }();
    return infos;
}

// The range must start above zero, because a logarithmic scale has no position for zero.
CParamInfo CBiquadFilter::LogParam(const char* name, const char* unit, const char* comment, double min, double max,
                                   double defaultValue)
{
    auto* valueToText = new DataModel::Objects::CParamValueToText("%.2f", true, "{value}");
    valueToText->SetSignificantDigits(3);
    valueToText->SetTrimZeros(true);
    valueToText->SetPrefixSpace(true);
    return CParamInfo(ContinuousParam, min, max, defaultValue, name, unit, comment, valueToText,
                      new DataModel::Objects::CLogPositionMapper(ContinuousParam, min, max));
}

CParamInfo CBiquadFilter::LinearParam(const char* name, const char* unit, const char* comment, double min,
                                      double max, double defaultValue, const char* format)
{
    return CParamInfo(ContinuousParam, min, max, defaultValue, name, unit, comment,
                      new DataModel::Objects::CParamValueToText(format, false, "{value}"));
}

double CBiquadFilter::SafeAngle(double w)
{
    // NaN is tested first because clamp would let it through. At a 32000 Hz rate, 22000 Hz gives
    // 1.375 Pi and is held at 0.998 Pi, the angle of 15968 Hz.
    return std::isnan(w) ? MinAngle : std::clamp(w, MinAngle, MaxAngle);
}

void CBiquadFilter::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    // Angles need a sample rate, and a short value list would be read past its end, so in either
    // case the previous coefficients stay.
    if (sampleRate == 0.0 || std::isnan(sampleRate) || values.GetCount() < inputParamInfos.GetCount())
        return;
    SetControlValues(0, values);
    ComputeCoefficients();
    responseChanged = true;
}

void CBiquadFilter::SkipSamples(int samplesCount)
{
    // The states describe the samples just before the gap, so they do not fit what follows it.
    if (samplesCount > 0)
        Reset();
}

void CBiquadFilter::InitCore()
{
    // An unknown rate becomes 0 here, which avoids a division by zero.
    invSampleRate = (sampleRate == 0.0 || std::isnan(sampleRate)) ? 0.0 : 1.0 / sampleRate;
    frameProcessor.Resize(inputsCount, outputsCount);
    // Only channels with both an input and an output are filtered: 2 inputs and 6 outputs give 2
    // states. Channels that remain keep their history.
    states.resize(size_t(std::max(std::min(inputsCount, outputsCount), 0)));
    states.shrink_to_fit();
}

void CBiquadFilter::Reset()
{
    std::fill(states.begin(), states.end(), Algorithm::BiquadState{});
}

void CBiquadFilter::AdvanceControls(int orders)
{
    // Goes from the highest order down, so each row takes in the already advanced row above it.
    // With value 10, increment 2 and second increment 1, the increment becomes 3 and the value 13.
    for (int n = orders - 1; n >= 0; --n)
        for (int i = 0; i < 3; ++i)
        {
            // A set bit makes control i grow by ratios instead of differences: 100 with a ratio of
            // 1.01 becomes 101.
            if (multiplicativeControls & (1u << i))
                controls[n][i] *= controls[n + 1][i];
            else
                controls[n][i] += controls[n + 1][i];
        }
}

void CBiquadFilter::ProcessBlock(const CFilterProcessContext& context)
{
    // The smaller count keeps ProcessFrame inside both the states and the frame.
    const int channels = std::min(int(states.size()), frameProcessor.GetFrameSize());
    // Blocks with variations use the gain core even at gain 1, since outputGain is read again for
    // each frame and may change within the block.
    if (outputGain != 1.0 || context.variations)
    {
        SCore<true> core{*this, states.data(), channels};
        frameProcessor.Process(*this, context, core);
    }
    else
    {
        SCore<false> core{*this, states.data(), channels};
        frameProcessor.Process(*this, context, core);
    }
    // Tiny values stay out of the recursion's critical path within the block and end with it.
    for (Algorithm::BiquadState& state : states)
        Algorithm::FlushTiny(state);
}

void CBiquadFilter::UpdateOutputObjects()
{
    if (!responseChanged)
        return;
    responseChanged = false;
    gainFunction.invSampleRate = invSampleRate;
    phaseFunction.invSampleRate = invSampleRate;
    // The gain curves include the output gain; a positive factor leaves the phase as it is.
    Algorithm::BiquadCoefficients shown = coefficients;
    // Scaling only the numerator multiplies the response by the gain at every frequency; scaling
    // the feedback terms would change the filter's shape.
    shown.b0 *= outputGain;
    shown.b1 *= outputGain;
    shown.b2 *= outputGain;
    // The dB curve is built on gainFunction, so a change there marks both curves.
    if (gainFunction.SetCoefficients(shown))
    {
        outputCurveFlags[0].SetDirty();
        outputCurveFlags[1].SetDirty();
    }
    if (phaseFunction.SetCoefficients(coefficients))
        outputCurveFlags[2].SetDirty();
}

} // namespace Velmo::Audio::DSP::Filters
