/*
 * Tracks the pitch of the summed inputs and steers two pitch-shift voices, each applied to every
 * channel. ProcessFrame feeds the sum to the decimator and detector, turns a clear note into a
 * delay step per voice, then mixes the voices with the dry signal. The delay steps persist between
 * detections, so the audio path runs at full rate while tracking runs at a lower one. Switches and
 * modes change only in OnInputParamsChanged; ramped values arrive through SCore, followed by
 * UpdateDerived.
 */
#include "Velmo/Audio/DSP/Filters/SimpleHarmonizer.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/Filters/PitchEffectParams.h"

namespace Velmo::Audio::DSP::Filters
{

namespace HP = HarmonizerParams;

struct CSimpleHarmonizer::SCore
{
    int LoadRamps(const RampOrders& ramps)
    {
        return TParamSets<HP::Count>::LoadRamps(
            ramps, [this](const auto& v, int k) { HP::Store(v, owner.sampleRate, owner.params[k]); });
    }
    void ProcessFrame(double* frame) { owner.ProcessFrame(frame); }
    void AdvanceRamps(int orders) { owner.params.Advance(orders); }
    void UpdateControlRate() { owner.UpdateDerived(); }

    CSimpleHarmonizer& owner;
};

CSimpleHarmonizer::CSimpleHarmonizer(int channelsCount)
    : frameProcessor(channelsCount, channelsCount), processInfo(MakeSymmetricProcessInfo(std::max(channelsCount, 1))),
      oversampler(1, 2)
{
    for (std::vector<Algorithm::CPitchShiftChannel>& voiceChannels : channels)
        voiceChannels.resize(size_t(std::max(channelsCount, 1)));
    AddInputParams(HP::Get());
}

const IConstFilterProductInfo& CSimpleHarmonizer::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Harmonizer");
    return info;
}

void CSimpleHarmonizer::UpdateDerived()
{
    // The voices run inside the oversampler, so their periods count oversampled steps. A lookahead
    // of 480 with factor 2 and one extra tap gives (1 + 1) x 960 = 1920.
    const double a = factor * std::clamp(params[0][HP::Lookahead], 0.0, double(PitchEffectParams::MaxLookahead(sampleRate)));
    for (Algorithm::CPitchShiftVoice& voice : voices)
        voice.period = (voice.extraTaps + 1) * a;
    HP::ComputeGains(params[0], inputsCount, gains);
}

void CSimpleHarmonizer::ResetChannels(int voice)
{
    for (Algorithm::CPitchShiftChannel& channel : channels[voice])
        channel.Reset();
}

void CSimpleHarmonizer::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    if (sampleRate == 0.0)
        return;
    // A collection of another length skips the switches and modes; the call to HP::Store below is
    // made regardless.
    if (values.GetCount() == HP::ValuesCount)
    {
        key = TruncateToInt(values.GetValue(HP::KeyValue) + 0.5);
        const int stages = Algorithm::CPitchTracker::RangeStages(values.GetValue(HP::RangeValue), sampleRate);
        decimator.SetStages(stages);
        trackerRate = sampleRate / (1 << stages);
        Algorithm::CPitchTracker::SetRange(values.GetValue(HP::RangeValue), trackerRate, state.GetLags(), settings);
        for (int v = 0; v < 2; ++v)
        {
            const bool on = values.GetValue(v == 0 ? HP::Voice1Value : HP::Voice2Value) > 0.5;
            // A voice that is off is not run, so its line still holds old audio that would sound
            // on switching it back on.
            if (on && !voiceOn[v])
                ResetChannels(v);
            voiceOn[v] = on;
        }
        const bool aa = values.GetValue(HP::AntialiasValue) > 0.5;
        // The lines are written at the oversampled rate. A new factor changes the time between
        // stored samples, so the old contents no longer fit and both voices are cleared.
        if ((aa ? 2 : 1) != factor)
        {
            oversampler.SetLevel(aa ? 1 : 0, 3, true);
            factor = aa ? 2 : 1;
            oversampler.Reset();
            ResetChannels(0);
            ResetChannels(1);
        }
        const int mode = TruncateToInt(values.GetValue(HP::ModeValue) + 0.5);
        for (int v = 0; v < 2; ++v)
            if (voices[v].SetMode(mode))
                ResetChannels(v);
    }
    HP::Store(values, sampleRate, params[0]);
    // Has to follow the changes of factor and mode above, since the periods depend on both.
    UpdateDerived();
    // Dividing by the factor brings the period back to host samples. Voice 0 can stand for both,
    // as they share mode and lookahead.
    tailSize = TruncateToInt(voices[0].period / factor);
}

void CSimpleHarmonizer::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
    decimator.Init(sampleRate);
    // Each decimator stage halves the rate: two stages turn 48000 Hz into 12000 Hz.
    trackerRate = sampleRate / (1 << decimator.GetStages());
    Algorithm::CPitchTracker::InitTracking(trackerRate, settings, state);
    // The voices run over every output channel, so everything per channel is sized for them.
    const int outputs = std::max(outputsCount, 0);
    oversampler.Setup(outputs, 1);
    oversampler.SetLevel(factor == 2 ? 1 : 0, 3, true);
    // Sized for factor 2 whatever the current setting, so that switching antialiasing on later
    // needs no allocation.
    const int size = Algorithm::PitchShiftLineSize(sampleRate, 2);
    for (std::vector<Algorithm::CPitchShiftChannel>& voiceChannels : channels)
    {
        voiceChannels.resize(size_t(outputs));
        for (Algorithm::CPitchShiftChannel& channel : voiceChannels)
            channel.SetSize(size);
    }
    gains.resize(size_t(outputs));
}

void CSimpleHarmonizer::Reset()
{
    ResetChannels(0);
    oversampler.Reset();
    ResetChannels(1);
}

void CSimpleHarmonizer::ProcessFrame(double* frame)
{
    double s = 0.0;
    for (int i = 0; i < inputsCount; ++i)
        s += frame[i];
    // Decimate works on s in place, and detection runs only on the frames for which it returns
    // true.
    if (decimator.Decimate(s))
    {
        const Algorithm::SPitchDetection detection = Algorithm::CPitchTracker::Detect(s, settings, state);
        // Below this clarity the voices keep their last delay step, so noise and pauses do not
        // make the harmony jump.
        if (detection.clarity > 0.2)
        {
            const int note = Algorithm::CPitchTracker::Note(detection.lag, trackerRate);
            // Semitones above the key, folded into 0 to 11. The second modulo is needed because %
            // keeps the sign in C++: note 60 with key 2 gives 10, and a difference of -2 gives 10
            // as well.
            const int degree = ((note - key) % 12 + 12) % 12;
            if (voiceOn[0])
                voices[0].delayStep = Algorithm::CPitchTracker::IntervalToDelayStep(params[0][HP::Voice1Interval], degree);
            if (voiceOn[1])
                voices[1].delayStep = Algorithm::CPitchTracker::IntervalToDelayStep(params[0][HP::Voice2Interval], degree);
        }
    }
    const int level = oversampler.GetLevel();
    const int n = int(gains.size());
    for (int i = 0; i < n; ++i)
    {
        const double x = frame[i];
        const HP::SChannelGains& g = gains[size_t(i)];
        auto routine = [this, i, &g](double v)
        {
            double out = 0.0;
            if (voiceOn[0])
            {
                // ProcessSample overwrites its argument, so each voice gets its own copy of the
                // input.
                double y = v;
                voices[0].ProcessSample(channels[0][size_t(i)], y);
                out = y * g.voice1;
            }
            if (voiceOn[1])
            {
                double y = v;
                voices[1].ProcessSample(channels[1][size_t(i)], y);
                out += y * g.voice2;
            }
            return out;
        };
        const double wet = oversampler.ProcessOversampled(x, i, level, routine);
        // The dry part is added outside the oversampler and so skips its filters.
        frame[i] = g.dry * x + wet;
    }
}

void CSimpleHarmonizer::ProcessBlock(const CFilterProcessContext& context)
{
    SCore core{*this};
    frameProcessor.Process(*this, context, core);
    for (int v = 0; v < 2; ++v)
        if (voices[v].period != 0.0)
            for (Algorithm::CPitchShiftChannel& channel : channels[v])
                channel.delay = std::fmod(channel.delay, voices[v].period);
}

} // namespace Velmo::Audio::DSP::Filters
