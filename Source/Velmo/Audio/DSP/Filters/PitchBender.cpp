/*
 * Shifts each channel with a shared voice inside an oversampler and blends the result with the dry
 * input. Parameters are converted once into set 0, which the ramps then move; ProcessFrame derives
 * the shift and the blend from it on each frame, while the voice's period is refreshed only by
 * UpdatePeriod. The voice holds the common settings, and each channel keeps its own delay line and
 * position. InitCore has to size the channels and set the fade coefficient before blocks are
 * processed.
 */
#include "Velmo/Audio/DSP/Filters/PitchBender.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/Filters/PitchEffectParams.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"

namespace Velmo::Audio::DSP::Filters
{

namespace PitchBenderParams
{
// Scales the line size and the period, and has to agree with the level 2 handed to the
// oversampler; change them together.
constexpr int Oversampling = 4;

const CBaseCoreDSPFilter::ParamInfoCollection& Get()
{
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        DataModel::Objects::CParamInfo position =
            MakeFormattedParam(ContinuousParam, "Position", "%", 0, 100, 0, "%.0f", "");
        auto* metadata = new DataModel::Objects::CMTSharedMetadata();
        metadata->AddMaxSlopeAttribute(1250.0);
        position.TakeMetadata(metadata, 1);
        collection.Add(position);
        collection.Add(MakeFormattedParam(ContinuousParam, "Lo Shift", "st", -24, 24, 0, "%+.1f", ""));
        collection.Add(MakeFormattedParam(ContinuousParam, "Hi Shift", "st", -24, 24, 0, "%+.1f", ""));
        collection.Add(MakeFormattedParam(ContinuousParam, "Mix", "%", 0, 100, 50, "%.0f", ""));
        collection.Add(PitchEffectParams::MakeLookahead(30));
        collection.Add(PitchEffectParams::MakeMode(1));
        return collection;
    }();
    return params;
}
} // namespace PitchBenderParams

struct CPitchBender::SCore
{
    int LoadRamps(const RampOrders& ramps)
    {
        return TParamSets<Count>::LoadRamps(ramps, [this](const auto& v, int k) { owner.StoreParams(v, k); });
    }
    void ProcessFrame(double* frame) { owner.ProcessFrame(frame); }
    // Advance steps the whole of set 0, so the mode is saved before it and put back after.
    void AdvanceRamps(int orders)
    {
        // The mode is not ramped.
        const double mode = owner.params[0][Mode];
        owner.params.Advance(orders);
        owner.params[0][Mode] = mode;
    }
    // A ramped lookahead reaches the voice here; ProcessFrame does not recompute the period.
    void UpdateControlRate() { owner.UpdatePeriod(); }

    CPitchBender& owner;
};

CPitchBender::CPitchBender(int channelsCount)
    : frameProcessor(channelsCount, channelsCount), processInfo(MakeSymmetricProcessInfo(std::max(channelsCount, 1))),
      oversampler(1, 2)
{
    AddInputParams(PitchBenderParams::Get());
}

const IConstFilterProductInfo& CPitchBender::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Pitch Bender");
    return info;
}

void CPitchBender::StoreParams(const Containers::IConstValueVector<double>& values, int k)
{
    // A short value set would be read beyond its end.
    if (values.GetCount() < Count)
        return;
    // Set 0 holds the current values and higher sets the ramp orders. The conversions are pure
    // scalings without offsets, so they suit both. A lookahead of 30 ms at 48000 Hz becomes 1440
    // samples.
    double* set = params[k];
    set[Position] = values.GetValue(0) * 0.01;
    set[LowShift] = values.GetValue(1);
    set[HighShift] = values.GetValue(2);
    set[Lookahead] = values.GetValue(4) * 0.001 * sampleRate;
    set[Mix] = values.GetValue(3) * 0.01;
    set[Mode] = values.GetValue(5);
}

void CPitchBender::UpdatePeriod()
{
    const double lookahead = std::clamp(params[0][Lookahead], 0.0, double(PitchEffectParams::MaxLookahead(sampleRate)));
    // The period counts oversampled samples: a lookahead of 1440 gives 5760 for each of the
    // extraTaps + 1 parts.
    voice.period = lookahead * PitchBenderParams::Oversampling * (voice.extraTaps + 1);
}

void CPitchBender::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    if (sampleRate == 0.0 || values.GetCount() < Count)
        return;
    // The mode is rounded to the nearest integer. It is settled before UpdatePeriod, which reads
    // the voice's extraTaps.
    if (voice.SetMode(TruncateToInt(values.GetValue(5) + 0.5)))
        ResetChannels();
    StoreParams(values, 0);
    UpdatePeriod();
}

void CPitchBender::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
    const int count = std::max(std::min(inputsCount, outputsCount), 0);
    channels.resize(size_t(count));
    channels.shrink_to_fit();
    oversampler.Setup(count, 2);
    oversampler.SetLevel(2, 3, true);
    const int size = Algorithm::PitchShiftLineSize(sampleRate, PitchBenderParams::Oversampling);
    for (Algorithm::CPitchShiftChannel& channel : channels)
        channel.SetSize(size);
    // This equals 10^(-20 / rate), so the fade's distance to its target shrinks tenfold every 50
    // ms, or 2400 frames at 48000 Hz.
    fadeCoefficient = sampleRate > 0.0 ? std::exp(-20.0 / sampleRate * Ln10) : 0.0;
    fade = 0.0;
}

void CPitchBender::ResetChannels()
{
    for (Algorithm::CPitchShiftChannel& channel : channels)
        channel.Reset();
}

void CPitchBender::Reset()
{
    ResetChannels();
    oversampler.Reset();
}

void CPitchBender::ProcessFrame(double* frame)
{
    const double* set = params[0];
    // With Lo -12, Hi +12 and Position at 0.75, the shift is -12 + 24 * 0.75 = 6 semitones.
    const double shift = set[LowShift] + (set[HighShift] - set[LowShift]) * set[Position];
    voice.delayStep = Algorithm::CPitchShiftVoice::StepForSemitones(shift);
    const double target = std::fabs(shift) < 0.00001 ? 1.0 : 0.0;
    // fade is the share of the wet signal taken away. After 2400 frames at zero shift, at 48000
    // Hz, it has gone from 0 to 0.9, so a Mix of 0.5 leaves a wet amount of 0.05.
    fade = (fade - target) * fadeCoefficient + target;
    const double wetAmount = (1.0 - fade) * set[Mix];
    const int n = int(channels.size());
    for (int i = 0; i < n; ++i)
    {
        const double dry = frame[i];
        Algorithm::CPitchShiftChannel& channel = channels[size_t(i)];
        auto routine = [this, &channel](double v)
        {
            voice.ProcessSample(channel, v);
            return v;
        };
        // The routine runs on the oversampled signal, which is why the period is scaled by the
        // same factor.
        const double wet = oversampler.ProcessOversampled(dry, i, 2, routine);
        frame[i] = dry + (wet - dry) * wetAmount;
    }
}

void CPitchBender::ProcessBlock(const CFilterProcessContext& context)
{
    SCore core{*this};
    frameProcessor.Process(*this, context, core);
    // Wraps each delay into one period, so 6000 with a period of 5760 becomes 240. A lookahead of
    // 0 makes the period 0, and fmod by 0 would leave NaN in the delay.
    if (voice.period != 0.0)
        for (Algorithm::CPitchShiftChannel& channel : channels)
            channel.delay = std::fmod(channel.delay, voice.period);
}

} // namespace Velmo::Audio::DSP::Filters
