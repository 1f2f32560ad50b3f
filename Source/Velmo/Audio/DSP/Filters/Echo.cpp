/*
 * Runs each channel through its own feedback delay line, one frame at a time. Parameter values
 * pass through StoreParams, which converts units into a parameter set, and UpdateDerived, which
 * turns the first set into gains and a target delay. ProcessBlock follows the tempo, then lets the
 * frame processor drive ProcessFrame through SCore, where the current delay glides to the target.
 * InitCore has to size the lines before UpdateDerived runs, because the target is limited by their
 * length.
 */
#include "Velmo/Audio/DSP/Filters/Echo.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/Filters/DelaySync.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"

namespace Velmo::Audio::DSP::Filters
{

struct CEcho::SCore
{
    int LoadRamps(const RampOrders& ramps)
    {
        return TParamSets<Count>::LoadRamps(ramps, [this](const auto& v, int k) { owner.StoreParams(v, k); });
    }
    void ProcessFrame(double* frame) { owner.ProcessFrame(frame); }
    void AdvanceRamps(int orders) { owner.params.Advance(orders, 1u << Gain); }
    void UpdateControlRate() { owner.UpdateDerived(); }

    CEcho& owner;
};

CEcho::CEcho(const Create& create)
    : lines(size_t(std::max(create.channels, 1))), maxDelayMs(std::max(create.maxDelayMs, 0.0)),
      channelsCount(std::max(create.channels, 1)), frameProcessor(channelsCount, channelsCount),
      processInfo(MakeSymmetricProcessInfo(channelsCount))
{
    ParamInfoCollection infos;
    // The order of these calls fixes the indices 0 to 6 that StoreParams reads.
    infos.Add(DelaySync::MakeDelayParam(maxDelayMs));
    infos.Add(DelaySync::MakeSyncDelayParam());
    infos.Add(MakeFormattedParam(ContinuousParam, "Feedback", "%", 0, 100, 0, "%.0f", ""));
    infos.Add(MakeFormattedParam(ContinuousParam, "Mix", "%", 0, 100, 50, "%.0f", ""));
    infos.Add(DelaySync::MakeSyncParam());
    infos.Add(DelaySync::MakeLockedGainParam());
    infos.Add(DelaySync::MakeSpilloverParam());
    AddInputParams(infos);
}

const IConstFilterProductInfo& CEcho::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Echo");
    return info;
}

void CEcho::StoreParams(const Containers::IConstValueVector<double>& values, int k)
{
    if (values.GetCount() < 7)
        return;
    double* set = params[k];
    set[Delay] = values.GetValue(0) * 0.001 * sampleRate;
    set[SyncIndex] = values.GetValue(1);
    set[Feedback] = values.GetValue(2) * 0.01;
    set[Mix] = values.GetValue(3) * 0.01;
    set[Sync] = values.GetValue(4);
    set[Gain] = std::pow(10.0, values.GetValue(5) * 0.05);
    // Spillover is a switch kept outside the sets, so only the values of order 0 set it.
    if (k == 0)
        spillover = values.GetValue(6) > 0.5;
}

void CEcho::UpdateDerived()
{
    const double* set = params[0];
    feedback = set[Feedback];
    wet = set[Mix] * set[Gain];
    dry = set[Gain] - set[Mix] * set[Gain];
    syncOn = set[Sync] > 0.5;
    double target = syncOn ? DelaySync::SyncedDelay(set[SyncIndex], beatRate) : set[Delay];
    // A synced delay at a slow tempo can exceed the line: it stops at the line's end instead
    // of wrapping onto recent samples. The read lies up to 2 samples beyond the delay.
    const double longest = double(std::max(GetLineSize() - 3, 0));
    // std::clamp passes NaN through, and converting that to int in ProcessFrame would be
    // undefined.
    targetDelay = std::clamp(std::isnan(target) ? 0.0 : target, 0.0, longest);
}

void CEcho::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    // Without a sample rate the delay in samples would come out as 0.
    if (sampleRate == 0.0)
        return;
    StoreParams(values, 0);
    UpdateDerived();
}

void CEcho::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
    lines.resize(size_t(std::max(std::min(inputsCount, outputsCount), 0)));
    const int count = TruncateToInt(maxDelayMs * 0.001 * sampleRate + 0.5) + 1;
    for (Core::TCircularBuffer<double>& line : lines)
        line.SetCount(count);
    // After sampleRate / 10 samples the remaining distance is exp(-Ln10) = 0.1 of what it was.
    smoothing = sampleRate > 0.0 ? 1.0 - std::exp(-10.0 * Ln10 / sampleRate) : 1.0;
}

void CEcho::Reset()
{
    for (Core::TCircularBuffer<double>& line : lines)
        line.Clear();
    currentDelay = targetDelay;
    started = false;
    wholeDelay = int(targetDelay);
    fraction = targetDelay - wholeDelay;
}

void CEcho::SkipSamples(int samplesCount)
{
    DelaySync::SkipLines(lines, samplesCount);
    // Makes the next block start at the target delay instead of gliding to it.
    started = false;
}

void CEcho::ProcessFrame(double* frame)
{
    currentDelay = FlushTiny(currentDelay + (targetDelay - currentDelay) * smoothing);
    wholeDelay = int(currentDelay);
    fraction = currentDelay - wholeDelay;
    const int count = int(lines.size());
    for (int c = 0; c < count; ++c)
    {
        Core::TCircularBuffer<double>& line = lines[size_t(c)];
        const int m = line.mask;
        const int p = line.writeIndex;
        // writeIndex marks the newest sample, written in the previous frame, and the mask wraps
        // negative positions. A delay of 100.25 takes three quarters of the sample 100 back from
        // there and one quarter of the one 101 back.
        const double a = line.samples[(p - wholeDelay) & m];
        const double r = FlushTiny((a + (line.samples[(p - wholeDelay - 1) & m] - a) * fraction) * feedback);
        const double x = frame[c];
        line.writeIndex = (p + 1) & m;
        line.samples[line.writeIndex] = x + r;
        frame[c] = FlushTiny(x * dry + r * wet);
    }
}

void CEcho::ProcessBlock(const CFilterProcessContext& context)
{
    DelaySync::BeginBlock(*this, context);
    SCore core{*this};
    frameProcessor.Process(*this, context, core);
}

int CEcho::GetTailSize() const
{
    const double g = feedback;
    if (g > 0.99)
        return -1;
    if (!(g > 0.0))
        return 0;
    // With feedback 0.5, 8000 ms and 48000 Hz this is 4.5 / 0.693 = 6.5 repeats of 384000 samples,
    // about 2.49 million. The tests above keep the logarithm below 0, so the division is defined.
    const double tail = 0.5 - maxDelayMs * 0.0045 * sampleRate / std::log(g);
    return tail >= double(INT_MAX) ? INT_MAX : int(tail);
}

} // namespace Velmo::Audio::DSP::Filters
