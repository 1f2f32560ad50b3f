/*
 * Turns a frequency and an order into one set of cascade coefficients shared by all channels, and
 * runs each channel's own state through it. Parameter changes and control-rate ramp updates both
 * end in UpdateCoefficients, which sets the order, fits the states to it, calls the derived Design
 * and raises responseChanged. ProcessBlock hands an SCore to the frame processor for the actual
 * filtering. UpdateOutputObjects later copies the coefficients into the response and marks the
 * curves dirty if anything differs.
 */
#include "Velmo/Audio/DSP/Filters/ButterworthFilter.h"

#include <algorithm>
#include <type_traits>
#include <cmath>
#include <string>

#include "Velmo/Audio/DSP/Filters/BiquadFilter.h"
#include "Velmo/Audio/DSP/FlushToZero.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/Math/FunctionsLibrary.h"
#include "Velmo/Math/LibraryFunction.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CCurveInfo;
using DataModel::Objects::CParamInfo;

namespace
{
const CBaseCoreDSPFilter::CurveInfoCollection& CascadeCurveInfos()
{
    // Takes the first two biquad curves, gain and gain in dB; the cascade publishes no phase.
    static const CBaseCoreDSPFilter::CurveInfoCollection infos = [] {
        CBaseCoreDSPFilter::CurveInfoCollection curves;
        const CBaseCoreDSPFilter::CurveInfoCollection& biquad = CBiquadFilter::ResponseCurveInfos();
        curves.Resize(2);
        for (int i = 0; i < 2; ++i)
            curves[i].CopyFrom(biquad.GetAt(i));
        return curves;
    }();
    return infos;
}
} // namespace

// Callbacks for the frame processor. It points into channelStates, so it must not outlive the
// block it was made for.
struct CButterworthFilter::SCore
{
    int LoadRamps(const RampOrders& paramRamps)
    {
        const int orders = std::min(paramRamps.GetCount(), MaxRampOrders);
        for (int k = 1; k <= orders; ++k)
        {
            const Containers::IConstValueVector<double>* increments = paramRamps.GetAt(k - 1);
            // Returning 0 drops the whole ramp, including an order already loaded, so a block
            // never runs with part of one.
            if (!increments || increments->GetCount() < 2)
                return 0;
            // Scaled like the frequency itself, so that AdvanceRamps can add it straight to the
            // angle.
            filter.controls[k][0] = increments->GetValue(0) * filter.angularFactor;
            filter.controls[k][1] = increments->GetValue(1);
        }
        return orders;
    }
    void ProcessFrame(double* frame)
    {
        for (int i = 0; i < channels; ++i)
            filter.cascade.ProcessSampleBlended(states[i], frame[i]);
    }
    void AdvanceRamps(int orders)
    {
        // Runs from the highest order down, so each value receives an increment that has already
        // advanced. With value 0, increment 1 and second order 0.5, the first step gives increment
        // 1.5 and value 1.5, the next 2 and 3.5.
        for (int n = orders - 1; n >= 0; --n)
        {
            filter.controls[n][0] += filter.controls[n + 1][0];
            filter.controls[n][1] += filter.controls[n + 1][1];
        }
    }
    void UpdateControlRate() { filter.UpdateCoefficients(); }
    // Steady blocks of contiguous channels: the cascade's block form, the channels side by
    // side with coefficients and states in locals; the same arithmetic as the frames.
    template <int N, class Orders>
        requires std::is_same_v<Orders, std::integral_constant<int, 0>>
    void ProcessContiguous(const float* const* in, float* const* out, int samplesCount, Orders)
    {
        // The outputs' flush is a pass of its own after the block, which vectorizes.
        const auto output = [](double x) { return float(x); };
        // If the block form declines, the samples go through one by one. Channels without a state
        // pass their input through, so all N outputs get written.
        if (!filter.cascade.template ProcessBlendedBlock<N>(states, std::min(channels, N), in, out, samplesCount,
                                                            output))
            for (int k = 0; k < samplesCount; ++k)
                for (int i = 0; i < N; ++i)
                {
                    double x = double(in[i][k]);
                    if (i < channels)
                        filter.cascade.ProcessSampleBlended(states[i], x);
                    out[i][k] = output(x);
                }
        for (int i = 0; i < N; ++i)
            FlushToZero(out[i], samplesCount);
    }

    CButterworthFilter& filter;
    Cascade::CChannelState* states;
    int channels;
};

CButterworthFilter::CButterworthFilter(const Create& create)
    : cascade(create.maxOrder), frameProcessor(create.channelsCount, create.channelsCount, 0),
      processInfo(MakeSymmetricProcessInfo(create.channelsCount)),
      channelStates(size_t(std::max(create.channelsCount, 0)), Cascade::CChannelState(create.maxOrder)),
      maxOrder(std::max(create.maxOrder, 0))
{
    // Entry i names order i, so the parameter value is also the text's index: a maxOrder of 2
    // gives "0;6;12".
    std::string slopes;
    for (int i = 0; i <= maxOrder; ++i)
        slopes += (i ? ";" : "") + std::to_string(6 * i);
    inputParamInfos.Resize(2);
    inputParamInfos[0] = CBiquadFilter::LogParam("Frequency", "Hz", "", 20.0, 22000.0, 20.0);
    inputParamInfos[1] = CParamInfo(1, 0.0, double(maxOrder), 0.0, "Slope", "dB/oct", "",
                                    new DataModel::Objects::CEnumToText(slopes.c_str(), 0, false));
    auto* metadata = new DataModel::Objects::CMTSharedMetadata();
    // For maxOrder 8 the first term is 30 and the lower bound wins; the term takes over from order
    // 20 up.
    metadata->AddMaxSlopeAttribute(std::max((maxOrder + 1) * 3.3333333333333335, 66.66666666666667));
    inputParamInfos[1].TakeMetadata(metadata, 1);
    AddOutputCurves(CascadeCurveInfos());
    BindCurves();
}

CButterworthFilter::CButterworthFilter(const CButterworthFilter& source)
    : IFilter(source), CBaseCoreDSPFilter(source), cascade(source.cascade), frameProcessor(source.frameProcessor),
      processInfo(source.processInfo), channelStates(source.channelStates), angularFactor(source.angularFactor),
      maxOrder(source.maxOrder), response(source.response)
{
    std::copy(&source.controls[0][0], &source.controls[0][0] + sizeof controls / sizeof(double), &controls[0][0]);
    // The curves hold the address of a response, so they are bound anew; copied pointers would
    // lead into the source object.
    BindCurves();
}

void CButterworthFilter::BindCurves()
{
    gainDbFunction.SetFunction(0, &response);
    gainDbFunction.SetFunction(1, Math::TFunction<&Math::FunctionsLibrary::TodB>::GetInstance());
    outputCurves.data[0] = &response;
    outputCurves.data[1] = &gainDbFunction;
    outputCurveFlags[0].SetDirty();
    outputCurveFlags[1].SetDirty();
}

void CButterworthFilter::UpdateCoefficients()
{
    // The order stays within the reserved storage and the angle below half the sample rate,
    // whatever a ramp or a low sample rate makes of them.
    const double order = std::isnan(controls[0][1]) ? 0.0 : std::clamp(controls[0][1], 0.0, double(maxOrder));
    // The order comes first: it settles the sections and the odd stage, which the next line counts
    // and Design fills. Two sections and an odd stage need 2 * 2 + 1 = 5 state values.
    cascade.SetOrder(order);
    const int adapted = 2 * int(cascade.sections.size()) + (cascade.useOddStage ? 1 : 0);
    for (Cascade::CChannelState& state : channelStates)
        state.Adapt(adapted);
    const double w = controls[0][0];
    // NaN is tested separately because std::clamp would let it through. At 32 kHz the upper limit
    // corresponds to 15968 Hz, so a setting of 22000 Hz is held there.
    Design(std::isnan(w) ? 1e-6 : std::clamp(w, 1e-6, 3.141592653589793 * 0.998));
    responseChanged = true;
}

void CButterworthFilter::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    // Until InitCore has seen a sample rate angularFactor is 0, and any frequency would collapse
    // to the lowest angle.
    if (sampleRate == 0.0 || std::isnan(sampleRate) || values.GetCount() < 2)
        return;
    // Hz become radians per sample: 1000 Hz at 48 kHz gives about 0.131.
    controls[0][0] = values.GetValue(0) * angularFactor;
    controls[0][1] = values.GetValue(1);
    UpdateCoefficients();
}

void CButterworthFilter::SkipSamples(int samplesCount)
{
    // Skipped samples are not filtered; the states are cleared instead, so filtering resumes as if
    // from silence.
    if (samplesCount > 0)
        Reset();
}

void CButterworthFilter::InitCore()
{
    if (sampleRate != 0.0)
        angularFactor = 6.283185307179586 / sampleRate;
    frameProcessor.Resize(inputsCount, outputsCount);
    // A state is kept for each channel that has both an input and an output; Prepare below sizes
    // them, new ones included.
    channelStates.resize(size_t(std::max(std::min(inputsCount, outputsCount), 0)));
    channelStates.shrink_to_fit();
    cascade.ReserveForMaxOrder(maxOrder);
    const int prepared = 2 * (maxOrder / 2) + (cascade.useOddStage ? 1 : 0);
    for (Cascade::CChannelState& state : channelStates)
        state.Prepare(prepared);
}

void CButterworthFilter::Reset()
{
    for (Cascade::CChannelState& state : channelStates)
        state.Clear();
}

void CButterworthFilter::ProcessBlock(const CFilterProcessContext& context)
{
    // The smaller of the two counts keeps ProcessFrame inside both the states and the frame.
    SCore core{*this, channelStates.data(), std::min(int(channelStates.size()), frameProcessor.GetFrameSize())};
    frameProcessor.Process(*this, context, core);
    // The cascade runs unflushed within the block; tiny values in the states end with it.
    for (Cascade::CChannelState& state : channelStates)
        Cascade::FlushState(state);
}

void CButterworthFilter::UpdateOutputObjects()
{
    if (!responseChanged)
        return;
    responseChanged = false;
    const double inv = response.SetSampleRate(sampleRate);
    const int count = int(cascade.sections.size());
    bool changed = false;
    if (int(response.biquads.GetSize()) != count)
    {
        response.biquads.SetSize(count);
        changed = true;
    }
    for (int i = 0; i < count; ++i)
    {
        Functions::CBiquadGain& element = response.biquads[i];
        element.invSampleRate = inv;
        // SetCoefficients must stay on the left of the ||. On the right it would be skipped once
        // changed is true, leaving later sections with old coefficients.
        changed = element.SetCoefficients(cascade.sections[size_t(i)]) || changed;
    }
    if (response.useOddStage != cascade.useOddStage)
    {
        response.useOddStage = cascade.useOddStage;
        changed = true;
    }
    // An unused odd stage is not compared, so its leftover values cannot mark the curves dirty;
    // when it is switched on, the values are copied here.
    if (cascade.useOddStage)
    {
        Functions::CMonoQuadGain& odd = response.oddFilter;
        if (odd.inputCoeff0 != cascade.oddB0 || odd.inputCoeff1 != cascade.oddB1 || odd.outputCoeff1 != cascade.oddA1)
        {
            odd.inputCoeff0 = cascade.oddB0;
            odd.inputCoeff1 = cascade.oddB1;
            odd.outputCoeff1 = cascade.oddA1;
            changed = true;
        }
    }
    // Both curves are computed from the same response, so they go dirty together.
    if (changed)
    {
        outputCurveFlags[0].SetDirty();
        outputCurveFlags[1].SetDirty();
    }
}

} // namespace Velmo::Audio::DSP::Filters
