/*
 * Writes each channel into its own circular line and sums several delayed reads of it with per-tap
 * gains. StoreParams converts parameter values to working units in set 0, or ramp increments in
 * sets 1 and 2, and UpdateDerived turns set 0 into gains, tap count and target delay. ProcessFrame
 * glides the current delay toward that target, so delay changes do not jump. InitCore must size
 * lines, gains and cursors before any of this runs.
 */
#include "Velmo/Audio/DSP/Filters/MultiTapDelay.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/Filters/DelaySync.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"

namespace Velmo::Audio::DSP::Filters
{

struct CMultiTapDelay::SCore
{
    int LoadRamps(const RampOrders& ramps)
    {
        return TParamSets<Count>::LoadRamps(ramps, [this](const auto& v, int k) { owner.StoreParams(v, k); });
    }
    void ProcessFrame(double* frame) { owner.ProcessFrame(frame); }
    // Gain increments are ratios, so this entry is multiplied while the others are added.
    void AdvanceRamps(int orders) { owner.params.Advance(orders, 1u << Gain); }
    void UpdateControlRate() { owner.UpdateDerived(); }

    CMultiTapDelay& owner;
};

CMultiTapDelay::CMultiTapDelay(const Create& create)
    : maxTaps(std::max(create.maxTaps, 1)), taps(size_t(maxTaps)), maxDelayMs(std::max(create.maxDelayMs, 0.0)),
      frameProcessor(std::max(create.channels, 1), std::max(create.channels, 1)),
      processInfo(MakeSymmetricProcessInfo(std::max(create.channels, 1)))
{
    lines.resize(size_t(std::max(create.channels, 1)));
    ParamInfoCollection infos;
    infos.Add(MakeFormattedParam(IntegerParam, "Repeats", "", 1, maxTaps, 1, "%.0f", ""));
    infos.Add(DelaySync::MakeDelayParam(maxDelayMs));
    infos.Add(DelaySync::MakeSyncDelayParam());
    infos.Add(MakeFormattedParam(ContinuousParam, "Decay", "%", -100, 100, 0, "%+.0f", ""));
    infos.Add(MakeFormattedParam(ContinuousParam, "Spread", "%", 0, 100, 0, "%.0f", ""));
    infos.Add(MakeFormattedParam(ContinuousParam, "Mix", "%", 0, 100, 50, "%.0f", ""));
    infos.Add(DelaySync::MakeSyncParam());
    infos.Add(DelaySync::MakeLockedGainParam());
    infos.Add(DelaySync::MakeSpilloverParam());
    AddInputParams(infos);
}

const IConstFilterProductInfo& CMultiTapDelay::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("MultiTap Delay");
    return info;
}

void CMultiTapDelay::StoreParams(const Containers::IConstValueVector<double>& values, int k)
{
    // All nine parameters are read by position, so a shorter set is ignored as a whole.
    if (values.GetCount() < 9)
        return;
    double* set = params[k];
    set[Repeats] = values.GetValue(0);
    // Milliseconds become samples: 500 ms at 48000 Hz is 24000. The conversion has no offset, so
    // it holds for ramp increments too.
    set[Delay] = values.GetValue(1) * 0.001 * sampleRate;
    set[SyncIndex] = values.GetValue(2);
    set[Decay] = values.GetValue(3) * 0.01;
    set[Spread] = values.GetValue(4) * 0.01;
    set[Mix] = values.GetValue(5) * 0.01;
    set[Sync] = values.GetValue(6);
    // An increment in dB becomes a factor here: 20 dB gives 10, and 0 dB gives 1, which leaves the
    // gain alone.
    set[Gain] = std::pow(10.0, values.GetValue(7) * 0.05);
    // Spillover is a switch outside the sets; a ramp's increments must not overwrite it.
    if (k == 0)
        spillover = values.GetValue(8) > 0.5;
}

void CMultiTapDelay::ResyncTaps(int from, int to)
{
    const int channels = int(lines.size());
    for (int t = from; t < to; ++t)
        for (int c = 0; c < channels; ++c)
            Cursor(t, c) = {0.0, lines[size_t(c)].writeIndex};
}

void CMultiTapDelay::UpdateDerived()
{
    const double* set = params[0];
    // A preset's value outside 1..maxTaps would address taps that do not exist.
    const int repeats = std::clamp(TruncateToInt(set[Repeats]), 1, maxTaps);
    // Cursors of inactive taps stand still while the line moves on, so newly active taps must be
    // realigned before they read.
    if (repeats > activeTaps)
        ResyncTaps(activeTaps, repeats);
    activeTaps = repeats;

    const double a = 1.0 - std::fabs(set[Decay]);
    // The 0.001 floor keeps the fade's end above zero. Decay 0.5 gives a = 0.5 and b = 0.25075, so
    // with four taps tap 0 has gain 1 and tap 2 about 0.5.
    const double b = a * a * 0.999 + 0.001;
    const double first = set[Decay] >= 0.0 ? 1.0 : b;
    const double last = set[Decay] >= 0.0 ? b : 1.0;
    const int channels = int(lines.size());
    for (int c = 0; c < channels; ++c)
        for (int t = 0; t < activeTaps; ++t)
        {
            const double r = double(t) / activeTaps;
            // With two channels, even taps belong to channel 0 and odd ones to channel 1; full
            // spread mutes a tap on the channels it does not belong to.
            const double e = t % channels == c ? 1.0 : 1.0 - set[Spread];
            gains[size_t(c * maxTaps + t)] = std::pow(first, 1.0 - r) * std::pow(last, r) * e;
        }

    syncOn = set[Sync] > 0.5;
    const double target = syncOn ? DelaySync::SyncedDelay(set[SyncIndex], beatRate) : set[Delay];
    // Every tap reads inside the line: a synced delay at a slow tempo stops at the line's end
    // instead of wrapping onto recent samples.
    const int size = lines.empty() ? 0 : lines[0].GetCount();
    // Divided by maxTaps, not activeTaps, so the limit holds for any repeat count.
    const double longest = std::max(double(size - 3) / maxTaps, 0.0);
    // NaN would pass through the clamp and later reach an integer conversion, so it becomes 0
    // first.
    targetDelay = std::clamp(std::isnan(target) ? 0.0 : target, 0.0, longest);
}

void CMultiTapDelay::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    // Without a sample rate the delay cannot be expressed in samples.
    if (sampleRate == 0.0)
        return;
    StoreParams(values, 0);
    UpdateDerived();
}

void CMultiTapDelay::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
    const int channels = std::max(std::min(inputsCount, outputsCount), 0);
    lines.resize(size_t(channels));
    gains.assign(size_t(channels * maxTaps), 0.0);
    cursors.assign(size_t(channels * maxTaps), SCursor());
    // Computed in double so that long delays times many taps cannot overflow an int before the
    // size check. 5000 ms at 48000 Hz with 8 taps needs 1920001 samples.
    const double samples = double(TruncateToInt(maxDelayMs * 0.001 * sampleRate + 0.5)) * maxTaps + 1.0;
    for (Core::TCircularBuffer<double>& line : lines)
        line.SetCount(samples >= double(Core::TCircularBuffer<double>::MaxSize) ? Core::TCircularBuffer<double>::MaxSize
                                                                                 : int(samples));
    // The remaining distance shrinks to a tenth every 0.1 s, which is 4800 samples at 48000 Hz.
    smoothing = sampleRate > 0.0 ? 1.0 - std::exp(-10.0 * Ln10 / sampleRate) : 1.0;
}

void CMultiTapDelay::Reset()
{
    for (Core::TCircularBuffer<double>& line : lines)
        line.Clear();
    ResyncTaps(0, maxTaps);
    for (int t = 0; t < maxTaps; ++t)
    {
        const double v = (t + 1) * currentDelay;
        taps[size_t(t)] = {int(v), v - int(v)};
    }
    currentDelay = targetDelay;
    started = false;
}

void CMultiTapDelay::SkipSamples(int samplesCount)
{
    DelaySync::SkipLines(lines, samplesCount);
    // The cursors must follow the lines' write positions once these have been skipped.
    ResyncTaps(0, activeTaps);
    started = false;
}

void CMultiTapDelay::ProcessFrame(double* frame)
{
    const double d = targetDelay - currentDelay;
    currentDelay += d * smoothing;
    // The glide alone would only approach the target; within 0.01 sample it snaps to it.
    if (d * d < 0.0001)
        currentDelay = targetDelay;
    const int active = activeTaps;
    for (int t = 0; t < active; ++t)
    {
        const double v = (t + 1) * currentDelay;
        taps[size_t(t)] = {int(v), v - int(v)};
    }
    const double mix = params[0][Mix], gain = params[0][Gain];
    const int channels = int(lines.size());
    for (int c = 0; c < channels; ++c)
    {
        Core::TCircularBuffer<double>& line = lines[size_t(c)];
        const double x = frame[c];
        line.writeIndex = (line.writeIndex + 1) & line.mask;
        // The input is stored before the taps read, so a delay of 0 returns the current sample.
        line.samples[line.writeIndex] = x;
        double sum = 0.0;
        const double* g = &gains[size_t(c * maxTaps)];
        for (int t = 0; t < active; ++t)
        {
            SCursor& u = Cursor(t, c);
            u.position = (u.position + 1) & line.mask;
            // The difference can be negative; the mask wraps it back into the line.
            const double s = line.samples[(u.position - taps[size_t(t)].wholeDelay) & line.mask];
            // Linear interpolation: at a steady delay of 2.25, three quarters come from two
            // samples back and one quarter from the older sample read the frame before.
            const double y = s + (u.previous - s) * taps[size_t(t)].fraction;
            u.previous = s;
            sum += y * g[t];
        }
        frame[c] = (x + (sum - x) * mix) * gain;
    }
}

void CMultiTapDelay::ProcessBlock(const CFilterProcessContext& context)
{
    DelaySync::BeginBlock(*this, context);
    SCore core{*this};
    frameProcessor.Process(*this, context, core);
}

int CMultiTapDelay::GetTailSize() const
{
    // The product is formed in double so that it can be capped at INT_MAX before the conversion.
    const double tail = 2.0 * maxTaps * std::max(currentDelay, targetDelay);
    return tail >= double(INT_MAX) ? INT_MAX : int(tail);
}

} // namespace Velmo::Audio::DSP::Filters
