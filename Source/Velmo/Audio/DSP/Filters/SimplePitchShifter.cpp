/*
 * Transposes each channel with its own delay-line voice and blends the result with a dry signal
 * that can be delayed to match. OnInputParamsChanged settles the oversampling factor and voice
 * mode first, then stores the remaining parameters and derives periods, steps and latency from
 * them. ProcessBlock runs the frames through a temporary SCore, which loads and advances ramps in
 * the parameter sets and calls UpdateDerived again at control rate. Voices run at the oversampled
 * rate, the dry lines at the base rate.
 */
#include "Velmo/Audio/DSP/Filters/SimplePitchShifter.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/Filters/DelaySync.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/Filters/PitchEffectParams.h"

namespace Velmo::Audio::DSP::Filters
{

namespace SimplePitchShifterParams
{
// The positions matter: StoreParams and OnInputParamsChanged read the values by literal index.
// They differ from the class's enum, where Gain is 5 although its value is number 7, because
// Antialias and Mode are not kept in the sets.
const CBaseCoreDSPFilter::ParamInfoCollection& Get()
{
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        collection.Add(MakeFormattedParam(ContinuousParam, "Shift", "st", -12, 12, 0, "%+.2f", ""));
        collection.Add(PitchEffectParams::MakeLookahead(25));
        collection.Add(MakeFormattedParam(ContinuousParam, "Spread", "%", 0, 100, 0, "%.0f", ""));
        collection.Add(MakeFormattedParam(ContinuousParam, "Mix", "%", 0, 100, 100, "%.0f", ""));
        collection.Add(PitchEffectParams::MakeSwitch("Compensate", 0));
        collection.Add(PitchEffectParams::MakeSwitch("Antialias", 1));
        collection.Add(PitchEffectParams::MakeMode(0));
        collection.Add(DelaySync::MakeLockedGainParam());
        return collection;
    }();
    return params;
}
} // namespace SimplePitchShifterParams

struct CSimplePitchShifter::SCore
{
    int LoadRamps(const RampOrders& ramps)
    {
        return TParamSets<Count>::LoadRamps(ramps, [this](const auto& v, int k) { owner.StoreParams(v, k); });
    }
    void ProcessFrame(double* frame) { owner.ProcessFrame(frame); }
    // Gain is stored as a linear factor, so a dB increment becomes a ratio; its bit singles it out
    // from the parameters that ramp by addition.
    void AdvanceRamps(int orders) { owner.params.Advance(orders, 1u << Gain); }
    void UpdateControlRate() { owner.UpdateDerived(); }

    CSimplePitchShifter& owner;
};

// A channel count below 1 still makes one record; InitCore later resizes the records to the real
// output count.
CSimplePitchShifter::CSimplePitchShifter(int channels)
    : frameProcessor(channels, channels), processInfo(MakeSymmetricProcessInfo(std::max(channels, 1))),
      oversampler(1, 2), records(size_t(std::max(channels, 1)))
{
    AddInputParams(SimplePitchShifterParams::Get());
}

const IConstFilterProductInfo& CSimplePitchShifter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Pitch Shifter");
    return info;
}

void CSimplePitchShifter::StoreParams(const Containers::IConstValueVector<double>& values, int k)
{
    // Any count other than eight leaves set k as it was.
    if (values.GetCount() != 8)
        return;
    double* set = params[k];
    set[Shift] = values.GetValue(0);
    // Milliseconds become base-rate samples: 25 ms at 48000 gives 1200.
    set[Lookahead] = values.GetValue(1) * 0.001 * sampleRate;
    set[Mix] = values.GetValue(3) * 0.01;
    set[Spread] = values.GetValue(2) * 0.01;
    set[Compensate] = values.GetValue(4);
    // -6 dB gives about 0.501. For a ramp order the same formula turns a step in dB into a factor
    // per step.
    set[Gain] = std::pow(10.0, values.GetValue(7) * 0.05);
}

void CSimplePitchShifter::UpdateDerived()
{
    const double* set = params[0];
    // The lines hold 80 ms: a preset's longer lookahead would make the period outgrow them.
    const int L = std::clamp(TruncateToInt(set[Lookahead]), 0, PitchEffectParams::MaxLookahead(sampleRate));
    const bool comp = set[Compensate] > 0.5;
    const int n = int(records.size());
    // d scales the shift per channel, falling evenly from 1 to 1 - 2 x Spread. With two channels,
    // Spread 0.25 and Shift 12, the voices get 12 and 6 semitones; Spread 1 gives 12 and -12.
    double d = 1.0;
    for (Algorithm::CPitchShiftRecord& record : records)
    {
        // The period counts oversampled samples: L = 1200 with factor 2 and one extra tap gives
        // 2400 x 2 = 4800.
        record.voice.period = double(factor * L) * (record.voice.extraTaps + 1);
        record.voice.delayStep = Algorithm::CPitchShiftVoice::StepForSemitones(d * set[Shift]);
        // The test keeps a single channel from dividing by zero.
        if (n > 1)
            d -= 2.0 * set[Spread] / (n - 1);
    }
    // The dry line runs at the base rate, so L is used here without the factor.
    dryDistance = comp ? L : 0;
    latency = comp ? L : 0;
}

void CSimplePitchShifter::ResetChannels()
{
    // Resets the signal state alone; period, step and mode in record.voice survive.
    for (Algorithm::CPitchShiftRecord& record : records)
        record.channel.Reset();
}

void CSimplePitchShifter::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    if (sampleRate == 0.0)
        return;
    // Values 5 and 6 are read below, so at least seven must be present.
    if (values.GetCount() > 6)
    {
        const bool aa = values.GetValue(5) > 0.5;
        // Samples already in the lines were written at the old rate, so a factor change clears
        // them along with the oversampler's state.
        if ((aa ? 2 : 1) != factor)
        {
            oversampler.SetLevel(aa ? 1 : 0, 3, false);
            factor = aa ? 2 : 1;
            ResetChannels();
            oversampler.Reset();
        }
        bool changed = false;
        // SetMode has to stand left of the ||. The other way round, the first change would
        // short-circuit the call and leave the remaining voices in the old mode.
        for (Algorithm::CPitchShiftRecord& record : records)
            changed = record.voice.SetMode(TruncateToInt(values.GetValue(6) + 0.5)) || changed;
        if (changed)
            ResetChannels();
    }
    // Comes after the factor and mode changes, because UpdateDerived computes the period from
    // factor and extraTaps.
    StoreParams(values, 0);
    UpdateDerived();
    // Dividing by factor brings the period back to base-rate samples: 4800 / 2 = 2400.
    if (!records.empty())
        tailSize = TruncateToInt(records[0].voice.period / factor);
}

void CSimplePitchShifter::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
    const int outputs = std::max(outputsCount, 0);
    dryLines.resize(size_t(outputs));
    oversampler.Setup(outputs, 1);
    oversampler.SetLevel(factor == 2 ? 1 : 0, 3, false);
    records.resize(size_t(outputs));
    // Sized with 2 whichever factor is active, so switching Antialias later needs no new
    // allocation.
    const int size = Algorithm::PitchShiftLineSize(sampleRate, 2);
    for (Algorithm::CPitchShiftRecord& record : records)
        record.channel.SetSize(size);
    // 80 ms at 48000 is 3840 samples; the extra slot is needed because distances 0 to 3840 span
    // 3841 samples.
    for (Core::TCircularBuffer<double>& line : dryLines)
        line.SetCount(TruncateToInt(sampleRate * 0.08 + 0.5) + 1);
}

void CSimplePitchShifter::Reset()
{
    ResetChannels();
    oversampler.Reset();
    for (Core::TCircularBuffer<double>& line : dryLines)
        line.Clear();
}

void CSimplePitchShifter::ProcessFrame(double* frame)
{
    const double mix = params[0][Mix], gain = params[0][Gain];
    const int level = oversampler.GetLevel();
    const int n = int(records.size());
    for (int i = 0; i < n; ++i)
    {
        const double x = frame[i];
        Core::TCircularBuffer<double>& line = dryLines[size_t(i)];
        // The index advances before the write, so a dryDistance of 0 reads back the sample just
        // stored. The mask wraps the index here and brings a negative difference back into the
        // line below.
        line.writeIndex = (line.writeIndex + 1) & line.mask;
        line.samples[line.writeIndex] = x;
        const double dry = line.samples[(line.writeIndex - dryDistance) & line.mask];
        Algorithm::CPitchShiftRecord& record = records[size_t(i)];
        auto voice = [&record](double v)
        {
            // ProcessSample replaces v in place, so the lambda returns the shifted sample.
            record.voice.ProcessSample(record.channel, v);
            return v;
        };
        const double wet = oversampler.ProcessOversampled(x, i, level, voice);
        // A mix of 0 gives dry and 1 gives wet; the gain applies to both.
        frame[i] = ((wet - dry) * mix + dry) * gain;
    }
}

void CSimplePitchShifter::ProcessBlock(const CFilterProcessContext& context)
{
    SCore core{*this};
    frameProcessor.Process(*this, context, core);
    Algorithm::WrapPitchShiftDelays(records);
}

} // namespace Velmo::Audio::DSP::Filters
