/*
 * Gives every channel its own pitch tracker and its own pair of voices, so that channels carrying
 * different melodies are harmonized independently. Key, range, intervals and switches are shared,
 * as are the tracker settings. A frame is handled in two passes: the first updates the delay steps
 * of each channel from its decimated signal, the second renders voices and dry signal. InitCore
 * sizes decimators, tracker states, records and gains alike, and ProcessFrame relies on that by
 * using one index for them all.
 */
#include "Velmo/Audio/DSP/Filters/SimpleHarmonizerMultiMono.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/Filters/PitchEffectParams.h"

namespace Velmo::Audio::DSP::Filters
{

namespace HP = HarmonizerParams;

// Lets the frame processor drive the effect: new ramp sets are stored in host-rate form, advanced,
// and turned into periods and gains by UpdateControlRate.
struct CSimpleHarmonizerMultiMono::SCore
{
    int LoadRamps(const RampOrders& ramps)
    {
        return TParamSets<HP::Count>::LoadRamps(
            ramps, [this](const auto& v, int k) { HP::Store(v, owner.sampleRate, owner.params[k]); });
    }
    void ProcessFrame(double* frame) { owner.ProcessFrame(frame); }
    void AdvanceRamps(int orders) { owner.params.Advance(orders); }
    void UpdateControlRate() { owner.UpdateDerived(); }

    CSimpleHarmonizerMultiMono& owner;
};

CSimpleHarmonizerMultiMono::CSimpleHarmonizerMultiMono(int channels)
    : frameProcessor(channels, channels), processInfo(MakeSymmetricProcessInfo(std::max(channels, 1))),
      oversampler(1, 2)
{
    for (std::vector<Algorithm::CPitchShiftRecord>& voice : records)
        voice.resize(size_t(std::max(channels, 1)));
    AddInputParams(HP::Get());
}

const IConstFilterProductInfo& CSimpleHarmonizerMultiMono::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Harmonizer MC");
    return info;
}

void CSimpleHarmonizerMultiMono::UpdateDerived()
{
    // The factor converts the lookahead into oversampled steps: 480 at factor 2 becomes 960, or a
    // period of 1920 with one extra tap. The clamp keeps it within the limit for this sample rate.
    const double a = factor * std::clamp(params[0][HP::Lookahead], 0.0, double(PitchEffectParams::MaxLookahead(sampleRate)));
    for (std::vector<Algorithm::CPitchShiftRecord>& voice : records)
        for (Algorithm::CPitchShiftRecord& record : voice)
            record.voice.period = (record.voice.extraTaps + 1) * a;
    HP::ComputeGains(params[0], inputsCount, gains);
}

// Clears only the delay channels; each record's voice keeps its mode, period and last delay step.
void CSimpleHarmonizerMultiMono::ResetChannels(int voice)
{
    for (Algorithm::CPitchShiftRecord& record : records[voice])
        record.channel.Reset();
}

void CSimpleHarmonizerMultiMono::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    if (sampleRate == 0.0)
        return;
    if (values.GetCount() == HP::ValuesCount)
    {
        key = TruncateToInt(values.GetValue(HP::KeyValue) + 0.5);
        const int stages = Algorithm::CPitchTracker::RangeStages(values.GetValue(HP::RangeValue), sampleRate);
        for (Algorithm::CPitchDecimator& decimator : decimators)
            decimator.SetStages(stages);
        trackerRate = sampleRate / (1 << stages);
        // InitCore sets up all states with the same rate and settings, so the first one speaks for
        // the rest. Before that there may be none, and 0 is passed.
        const int lags = states.empty() ? 0 : states[0].GetLags();
        Algorithm::CPitchTracker::SetRange(values.GetValue(HP::RangeValue), trackerRate, lags, settings);
        for (int v = 0; v < 2; ++v)
        {
            const bool on = values.GetValue(v == 0 ? HP::Voice1Value : HP::Voice2Value) > 0.5;
            // While a voice is off nothing is written to its lines, so they are cleared on the
            // change to on. A voice that was already on plays through a parameter update
            // untouched.
            if (on && !voiceOn[v])
                ResetChannels(v);
            voiceOn[v] = on;
        }
        const bool aa = values.GetValue(HP::AntialiasValue) > 0.5;
        // A changed factor alters the spacing in time of the samples in the lines, so the
        // oversampler and both voices start afresh. An unchanged one must not get here, or every
        // parameter edit would interrupt the sound.
        if ((aa ? 2 : 1) != factor)
        {
            oversampler.SetLevel(aa ? 1 : 0, 3, true);
            factor = aa ? 2 : 1;
            oversampler.Reset();
            ResetChannels(0);
            ResetChannels(1);
        }
        // A tap-count change rescales the periods; the lines are kept.
        const int mode = TruncateToInt(values.GetValue(HP::ModeValue) + 0.5);
        // Both lists are resized together in the constructor and in InitCore, so the size of the
        // first bounds the second too.
        for (int i = 0; i < int(records[0].size()); ++i)
        {
            records[0][size_t(i)].voice.SetMode(mode);
            records[1][size_t(i)].voice.SetMode(mode);
        }
    }
    HP::Store(values, sampleRate, params[0]);
    UpdateDerived();
    // With no output channels there is no record to read, and the tail size stays as it was.
    // Otherwise the first record will do, since all get the same mode and lookahead.
    if (!records[0].empty())
        tailSize = TruncateToInt(records[0][0].voice.period / factor);
}

void CSimpleHarmonizerMultiMono::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
    // Tracking and voices run over every output channel, so everything per channel is sized
    // for them.
    const int outputs = std::max(outputsCount, 0);
    decimators.resize(size_t(outputs));
    for (Algorithm::CPitchDecimator& decimator : decimators)
        decimator.Init(sampleRate);
    // Without decimators the shift count is 0 and the tracker rate equals the sample rate.
    trackerRate = sampleRate / (1 << (decimators.empty() ? 0 : decimators[0].GetStages()));
    states.resize(size_t(outputs));
    // Asks for the memory of surplus tracker states to be given back after the channel count has
    // dropped.
    states.shrink_to_fit();
    for (Algorithm::CPitchTrackerState& state : states)
        Algorithm::CPitchTracker::InitTracking(trackerRate, settings, state);
    oversampler.Setup(outputs, 1);
    oversampler.SetLevel(factor == 2 ? 1 : 0, 3, true);
    // Allows for factor 2 from the start, so that a later switch of antialiasing needs no new
    // memory.
    const int size = Algorithm::PitchShiftLineSize(sampleRate, 2);
    for (std::vector<Algorithm::CPitchShiftRecord>& voice : records)
    {
        voice.resize(size_t(outputs));
        for (Algorithm::CPitchShiftRecord& record : voice)
            record.channel.SetSize(size);
    }
    gains.resize(size_t(outputs));
}

void CSimpleHarmonizerMultiMono::Reset()
{
    ResetChannels(0);
    oversampler.Reset();
    ResetChannels(1);
}

void CSimpleHarmonizerMultiMono::ProcessFrame(double* frame)
{
    const int n = int(gains.size());
    for (int a = 0; a < n; ++a)
    {
        // Works on a copy, because Decimate may change it and the second pass still needs the
        // untouched input in the frame.
        double x = frame[a];
        if (!decimators[size_t(a)].Decimate(x))
            continue;
        const Algorithm::SPitchDetection detection = Algorithm::CPitchTracker::Detect(x, settings, states[size_t(a)]);
        // An unclear detection skips the update, and both voices of this channel carry on with
        // their last delay step.
        if (detection.clarity <= 0.2)
            continue;
        const int note = Algorithm::CPitchTracker::Note(detection.lag, trackerRate);
        // The added 12 lifts negative remainders: with key 5 and note 48 the difference is 43 and
        // the degree 7, while note 3 gives -2 and the degree 10.
        const int degree = ((note - key) % 12 + 12) % 12;
        if (voiceOn[0])
            records[0][size_t(a)].voice.delayStep =
                Algorithm::CPitchTracker::IntervalToDelayStep(params[0][HP::Voice1Interval], degree);
        if (voiceOn[1])
            records[1][size_t(a)].voice.delayStep =
                Algorithm::CPitchTracker::IntervalToDelayStep(params[0][HP::Voice2Interval], degree);
    }
    const int level = oversampler.GetLevel();
    for (int i = 0; i < n; ++i)
    {
        const double x = frame[i];
        const HP::SChannelGains& g = gains[size_t(i)];
        Algorithm::CPitchShiftRecord& first = records[0][size_t(i)];
        Algorithm::CPitchShiftRecord& second = records[1][size_t(i)];
        auto routine = [this, &g, &first, &second](double v)
        {
            double out = 0.0;
            if (voiceOn[0])
            {
                // Both voices start from the same input, and ProcessSample changes its argument,
                // hence the copy.
                double y = v;
                first.voice.ProcessSample(first.channel, y);
                out = y * g.voice1;
            }
            if (voiceOn[1])
            {
                double y = v;
                second.voice.ProcessSample(second.channel, y);
                out += y * g.voice2;
            }
            return out;
        };
        // Only the voices go through the oversampler; the dry signal is scaled and added at the
        // host rate.
        frame[i] = g.dry * x + oversampler.ProcessOversampled(x, i, level, routine);
    }
}

void CSimpleHarmonizerMultiMono::ProcessBlock(const CFilterProcessContext& context)
{
    // The core holds nothing but a reference to this object, so making one per block allocates
    // nothing.
    SCore core{*this};
    frameProcessor.Process(*this, context, core);
}

} // namespace Velmo::Audio::DSP::Filters
