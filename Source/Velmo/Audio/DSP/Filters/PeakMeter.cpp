/*
 * Turns blocks of samples into four readings per channel through two followers in series: main
 * follows the rectified samples, held follows main's level with its own hold and decay, and the
 * highest main level is kept beside them. ProcessBlock moves only these states; UpdateOutputParams
 * converts them to decibels in values, which the getters hand out, so readings are as fresh as its
 * last call. Parameter changes set the follower times and clear clip flags or maxima. With
 * metering on request and no analysis asked for, a block clears the levels instead of reading
 * samples.
 */
#include "Velmo/Audio/DSP/Filters/PeakMeter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/DataModel/Objects/EnumToText.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CParamInfo;

namespace
{
// Descriptors and values share this layout: channel c owns entries 4c to 4c + 3, in the order
// peak, hold, max, clip.
constexpr int OutputsPerChannel = 4;

const CBaseCoreDSPFilter::ParamInfoCollection& MeterParams()
{
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        // OnInputParamsChanged reads the values by position, 0 to 6, so the order here must match
        // the indexes there.
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        collection.Add(MakeFormattedParam(ContinuousParam, "Attack", "ms", 0.0, 1000.0, 0.0, "%.0f"));
        collection.Add(MakeFormattedParam(ContinuousParam, "Hold", "ms", 0.0, 500.0, 0.0, "%.0f"));
        collection.Add(MakeFormattedParam(ContinuousParam, "Release", "ms", 0.0, 3000.0, 400.0, "%.0f"));
        collection.Add(MakeFormattedParam(ContinuousParam, "Meter Hold", "ms", 0.0, 3000.0, 1500.0, "%.0f"));
        collection.Add(MakeFormattedParam(ContinuousParam, "Hold Reset Speed", "dB/s", 0.0, 60.0, 15.0, "%.0f"));
        collection.Add(CParamInfo(TriggerParam, 0.0, 1.0, 0.0, "Clip Reset", nullptr,
                                  "Resets the Clip Memory when value changes"));
        collection.Add(CParamInfo(TriggerParam, 0.0, 1.0, 0.0, "Max Peak Reset", nullptr,
                                  "Resets the Max Value Memory when value changes"));
        return collection;
    }();
    return params;
}

// v in dB, limited to [floor, top]; 0 and below read the floor.
double ToClampedDecibels(double v, double floor, double top)
{
    // The test keeps log10 away from 0, and a NaN fails it too and reads the floor. With floor -60
    // and top 0, 0.5 gives about -6.02, while 2.0 gives 0 instead of 6.02.
    const double decibels = v > 0.0 ? std::max(20.0 * std::log10(v), floor) : floor;
    return std::min(std::max(decibels, floor), top);
}
} // namespace

CPeakMeter::CPeakMeter(const Create& create)
    : processInfo(std::max(create.channelsCount, 0), 0), main(create.channelsCount), held(create.channelsCount),
      floor(create.floor), ceiling(create.ceiling), maxCeiling(create.maxCeiling),
      meteringOnRequest(create.meteringOnRequest), values(OutputsPerChannel * std::max(create.channelsCount, 0))
{
    const int channels = std::max(create.channelsCount, 0);
    AddInputParams(MeterParams());

    const CParamInfo templates[OutputsPerChannel] = {
        MakeFormattedParam(ContinuousParam, "Peak", "dB", floor, ceiling, floor, "%+.1f"),
        MakeFormattedParam(ContinuousParam, "Peak Hold", "dB", floor, ceiling, floor, "%+.1f"),
        MakeFormattedParam(ContinuousParam, "Peak Max", "dB", floor, maxCeiling, floor, "%+.1f"),
        CParamInfo(TwoStateParam, 0.0, 1.0, 0.0, "Clipped", nullptr, nullptr,
                   new DataModel::Objects::CEnumToText("No Clip;Clip", 0, false)),
    };
    ParamInfoCollection& outputs = create.secondary ? secondaryOutputParamInfos : outputParamInfos;
    outputs.Resize(OutputsPerChannel * channels);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < OutputsPerChannel; ++k)
        {
            CParamInfo& info = outputs[OutputsPerChannel * c + k];
            info = templates[k];
            if (channels > 1)
                info.SetName((std::string(templates[k].GetName()) + "(" + std::to_string(c + 1) + ")").c_str());
        }
}

const IConstFilterProductInfo& CPeakMeter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Peak Meter");
    return info;
}

void CPeakMeter::OnInputParamsChanged(const Containers::IConstValueVector<double>& params)
{
    // The rate is a divisor below, so nothing is set until it is positive. A value set with fewer
    // than seven entries is ignored whole.
    if (!(sampleRate > 0.0) || params.GetCount() < MeterParams().GetCount())
        return;
    const double msToSamples = sampleRate * 0.001;
    main.SetTimes(params.GetValue(0) * msToSamples, TruncateToInt(params.GetValue(1) * msToSamples + 0.5),
                  params.GetValue(2) * msToSamples);
    // The speed in dB/s becomes a decay exponent per sample: 15 dB/s at 48000 Hz gives d = 0.75 /
    // 48000, so 20 dB take about 64000 samples.
    held.SetHoldAndDecay(TruncateToInt(params.GetValue(3) * msToSamples), params.GetValue(4) * 0.05 / sampleRate);
    const bool clip = params.GetValue(5) > 0.5;
    // Comparing with the side of 0.5 seen last makes a change the trigger, so a value set that
    // repeats the same state does not clear the flags again.
    if (clip != clipReset)
    {
        clipReset = clip;
        main.ClearClips();
    }
    const bool maxPeak = params.GetValue(6) > 0.5;
    if (maxPeak != maxPeakReset)
    {
        maxPeakReset = maxPeak;
        main.ClearMaxima();
    }
}

void CPeakMeter::Reset()
{
    main.Reset();
    held.Reset();
    // With the flag down IsIdleFor is false, so the next block without a request runs and drops
    // the levels anew.
    levelsDropped = false;
}

void CPeakMeter::ProcessBlock(const CFilterProcessContext& context)
{
    if (!context.inputs || !context.outputs || context.inputs->GetCount() < inputsCount)
        return;
    ApplyStartInputs(*this, context);
    if (meteringOnRequest && context.analysisRequested == 0)
    {
        // Hold counters, clip flags and maxima stay, so the max and clip readings outlast a pause
        // in metering while the two levels read the floor.
        main.ClearLevels();
        held.ClearLevels();
        levelsDropped = true;
    }
    else
    {
        levelsDropped = false;
        const double floorLevel = std::pow(10.0, floor * 0.05);
        const int channels = std::min(inputsCount, main.GetChannelsCount());
        const int n = context.samplesCount;
        for (int c = 0; c < channels; ++c)
        {
            IAudioStream* stream = context.inputs->GetAt(c);
            // A silent stream is still processed until both levels have fallen to the floor (0.001
            // for -60 dB). Skipping it sooner would freeze the readings in mid-fall.
            if (!stream || (stream->IsSilent() && main[c].level <= floorLevel && held[c].level <= floorLevel))
                continue;
            const float* samples = stream->GetSamples();
            // With stride 0 each k reads the first sample, so the full block length is used
            // however short the stream is.
            const int stride = stream->GetStride();
            // A stream shorter than the block is read only as far as it goes.
            const int count = stride == 0 ? n : std::min(n, stream->GetLength());
            if (!samples)
                continue;
            // The states live in locals for the loop, so they stay in registers.
            CPeakFollower::SState mainState = main[c], heldState = held[c];
            double maximum = main.GetMax(c);
            for (int k = 0; k < count; ++k)
            {
                // held is fed the smoothed level, not the sample, so a peak that the attack time
                // rounds off is held at its rounded height.
                const double level = main.Update(mainState, std::fabs(double(samples[ptrdiff_t(k) * stride])));
                maximum = level > maximum ? level : maximum;
                held.Update(heldState, std::fabs(level));
            }
            // The loop worked on copies; without these writes the next block and
            // UpdateOutputParams would see the old states.
            main[c] = mainState;
            held[c] = heldState;
            main.Max(c) = maximum;
        }
    }
    ApplyEndInputs(*this, context);
}

void CPeakMeter::UpdateOutputParams()
{
    const int channels = std::min(main.GetChannelsCount(), values.GetCount() / OutputsPerChannel);
    for (int c = 0; c < channels; ++c)
    {
        const int base = OutputsPerChannel * c;
        values.SetValue(base, ToClampedDecibels(main[c].level, floor, ceiling));
        values.SetValue(base + 1, ToClampedDecibels(held[c].level, floor, ceiling));
        values.SetValue(base + 2, ToClampedDecibels(main.GetMax(c), floor, maxCeiling));
        values.SetValue(base + 3, main[c].clip ? 1.0 : 0.0);
    }
}

const OutputParamValues& CPeakMeter::GetOutputParamValues() const
{
    return outputParamInfos.GetCount() > 0 ? values : CBaseCoreDSPFilter::GetOutputParamValues();
}

const OutputParamValues& CPeakMeter::GetSecondaryOutputParamValues() const
{
    return secondaryOutputParamInfos.GetCount() > 0 ? values : CBaseCoreDSPFilter::GetOutputParamValues();
}

// Release lengths are samples per 20 dB, hence the factor 0.05. With a 60 dB range, a 1500 ms hold
// and 15 dB/s at 48000 Hz, the held part is 72000 + 3 * 64000, about 264000 samples. The main part
// counts 10 dB more than the range.
int CPeakMeter::GetTailSize() const
{
    const double range = ceiling - floor;
    const int mainRelease = main.GetReleaseLength();
    const int heldRelease = held.GetReleaseLength();
    const int64_t t1 = int64_t(main.GetHoldLength()) +
                       (mainRelease != 0 ? TruncateToInt(std::fabs(range + 10.0) * 0.05 * mainRelease) : 0);
    const int64_t t2 =
        int64_t(held.GetHoldLength()) + (heldRelease != 0 ? TruncateToInt(std::fabs(range) * 0.05 * heldRelease) : 0);
    // The sums are 64-bit so that hold plus release cannot overflow; the ten-second cap is applied
    // before narrowing to int.
    return int(std::min<int64_t>(std::max(t1, t2), TruncateToInt(sampleRate * 10.0)));
}

} // namespace Velmo::Audio::DSP::Filters
