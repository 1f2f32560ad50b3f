#pragma once

// The frame shared by the LFO effects (Chorus, Flanger, Phaser, Tremolo, Sweep Filter): one
// wave-table LFO per channel whose rate is free ("Rate") or locked to the host tempo ("Sync",
// "Sync Rate"), a "Spread" of the channels' phases, a "Dephase" against the song position, a
// linear output "Gain" and the read-only "LFO" output. The effect (the Derived argument)
// gives its parameters, channel state and per-frame sound; this template runs the block.
//
// Derived provides:
//   static constexpr int RateIndex, SyncRateIndex, SpreadIndex, SyncIndex, DephaseIndex, GainIndex;
//   static constexpr double OutputSign;                 // +1: 50(1 + v), -1: 50(1 - v)
//   void StoreEffectParams(values, double* set);        // its own parameters into a set
//   void UpdateEffect();                                // derived settings after the LFOs
//   double PhaseTerm() const; double DisplayPhaseTerm() const;  // in cycles
//   void ProcessFrame(double* frame);                   // calls TickCorrection / EndFrame
//   Algorithm::CLFO& ActiveLFO(Channel&);
//   void InitChannel(Channel&), InitEffect(), ResetEffect(), SkipEffect(int n);
//
// Threads: as CBaseCoreDSPFilter. InitCore allocates; processing allocates nothing.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "Velmo/Audio/DSP/Algorithm/LFO.h"
#include "Velmo/Audio/DSP/Algorithm/LFOTempoSync.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/Filters/ParamSets.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ParamsValues.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Core/CircularBuffer.h"
#include "Velmo/Math/FunctionsLibrary.h"

namespace Velmo::Audio::DSP::Filters
{

namespace LFOEffectParams
{
constexpr int TableSize = 4096;

// "Rate": 0..max Hz, "%.2f", position p gives max (101^p - 1) / 100.
DataModel::Objects::CParamInfo MakeRateParam(double max, double defaultValue, const char* comment);
// "Sync Rate" (or another name): the 24 note values, "4x" at the control's lowest position.
DataModel::Objects::CParamInfo MakeSyncRateParam(const char* name = "Sync Rate", double defaultValue = 13);
// A two-state "Off;On" switch.
DataModel::Objects::CParamInfo MakeSwitchParam(const char* name);
// A real 0..100 % parameter shown "%.0f".
DataModel::Objects::CParamInfo MakePercentParam(const char* name, double defaultValue, const char* comment = "");
// "Gain", -20..20 dB, "%+.1f"; locked when loading presets when asked.
DataModel::Objects::CParamInfo MakeGainParam(bool locked);
// The one secondary output "LFO", 0..100 %.
const CBaseCoreDSPFilter::ParamInfoCollection& OutputInfos();
// Rate in Hz: "Rate", or with Sync on the sync rate interpolated at syncRate times the beat rate.
double Frequency(double rate, double sync, double syncRate, double beatRate);
} // namespace LFOEffectParams

// Whether the context has the stream slots the frame processor reads and writes. A block
// without them is left unprocessed, its settings and the tempo lock included.
inline bool HasStreamSlots(const CFilterProcessContext& context, const TFrameProcessor<double>& processor)
{
    const int ins = processor.GetInputsCount(), outs = processor.GetOutputsCount();
    return (ins == 0 || (context.inputs && context.inputs->GetCount() >= ins)) &&
           (outs == 0 || (context.outputs && context.outputs->GetCount() >= outs));
}

// The modulated delay lines' read: integerDelay + fraction samples behind the newest sample,
// interpolated linearly toward the older neighbour.
inline double ReadDelayed(const Core::TCircularBuffer<double>& line, int integerDelay, double fraction)
{
    const int k = line.writeIndex - integerDelay;
    const double a = line.samples[k & line.mask];
    return a + (line.samples[(k - 1) & line.mask] - a) * fraction;
}

template <class Derived, class Channel, int Count>
class TLFOEffect : public CBaseCoreDSPFilter
{
public:
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    const OutputParamValues& GetSecondaryOutputParamValues() const override { return outputValues; }

    const std::vector<Channel>& GetChannels() const { return channels; }
    const Algorithm::CLFOTempoSync& GetTempoSync() const { return tempoSync; }
    // Set 0: the parameters in working units.
    const double* GetWorkingValues() const { return params[0]; }

protected:
    explicit TLFOEffect(int channelsCount, const ParamInfoCollection& inputs)
        : processInfo(MakeSymmetricProcessInfo(std::max(channelsCount, 1))), frameProcessor(channelsCount, channelsCount),
          outputValues(1)
    {
        AddInputParams(inputs);
        secondaryOutputParamInfos.Resize(1);
        secondaryOutputParamInfos[0] = LFOEffectParams::OutputInfos()[0];
    }
    TLFOEffect(const TLFOEffect& source) = default;

    Derived& Self() { return static_cast<Derived&>(*this); }
    const Derived& Self() const { return static_cast<const Derived&>(*this); }

    void StoreParams(const Containers::IConstValueVector<double>& values, int k)
    {
        if (values.GetCount() != Count)
            return;
        double* set = params[k];
        set[Derived::RateIndex] = values.GetValue(Derived::RateIndex);
        set[Derived::SyncRateIndex] = values.GetValue(Derived::SyncRateIndex);
        set[Derived::SyncIndex] = values.GetValue(Derived::SyncIndex);
        set[Derived::SpreadIndex] = values.GetValue(Derived::SpreadIndex) * 0.01;
        set[Derived::DephaseIndex] = -values.GetValue(Derived::DephaseIndex) / 100.0;
        set[Derived::GainIndex] = Math::FunctionsLibrary::FromdB(values.GetValue(Derived::GainIndex));
        Self().StoreEffectParams(values, set);
    }

    // The LFOs' increments and spread offsets around the effect's phase term.
    void UpdateLFOs(bool singlePrecisionSpread)
    {
        const double* set = params[0];
        const int n = int(channels.size());
        if (n == 0 || sampleRate == 0.0)
            return;
        const double frequency = LFOEffectParams::Frequency(set[Derived::RateIndex], set[Derived::SyncIndex],
                                                            set[Derived::SyncRateIndex], tempoSync.beatRate);
        double s = set[Derived::SpreadIndex] / n;
        if (singlePrecisionSpread)
            s = double(float(s));
        const double p = Self().PhaseTerm();
        for (int i = 0; i < n; ++i)
        {
            Algorithm::CLFO& lfo = Self().ActiveLFO(channels[size_t(i)]);
            const double size = lfo.GetTableSize();
            lfo.increment = size * frequency / sampleRate;
            lfo.offset = size * (p - s / 2.0 + i * s);
        }
    }

    // The sync correction of this frame's LFO reads (before the frame's smoothing).
    double TickCorrection() const { return tempoSync.smoothedOffset * params[0][Derived::SyncIndex]; }
    void EndFrame() { tempoSync.Smooth(); }
    // The next `count` frames' sync corrections, as the frames would take them one by one.
    // (Smooth's glide, inline, on a local copy of the offset.) True when they are all one value;
    // then only corrections[0] is written.
    bool FrameCorrections(double* corrections, int count)
    {
        const double sync = params[0][Derived::SyncIndex];
        const double target = tempoSync.targetOffset, coefficient = tempoSync.coefficient;
        double offset = tempoSync.smoothedOffset;
        // At rest on its target the glide repeats the same value: no chain of steps to run.
        const double next = FlushTiny(offset + (target - offset) * coefficient);
        if (target == offset && std::bit_cast<uint64_t>(next) == std::bit_cast<uint64_t>(offset))
        {
            corrections[0] = offset * sync;
            return true;
        }
        for (int k = 0; k < count; ++k)
        {
            corrections[k] = offset * sync;
            offset = FlushTiny(offset + (target - offset) * coefficient);
        }
        tempoSync.smoothedOffset = offset;
        return false;
    }
    // Channel-after-channel forms work through a block in chunks of this many frames.
    static constexpr int ChunkFrames = 64;

    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override
    {
        if (sampleRate == 0.0)
            return;
        StoreParams(values, 0);
        Self().UpdateDerived();
    }

    void SkipSamples(int samplesCount) override
    {
        for (Channel& channel : channels)
        {
            Algorithm::CLFO& lfo = Self().ActiveLFO(channel);
            lfo.Advance(samplesCount);
            lfo.Wrap();
        }
        Self().SkipEffect(samplesCount);
    }

    void ComputeOutputParams() override
    {
        if (channels.empty())
        {
            outputValues.SetValue(0, 50.0);
            return;
        }
        const Algorithm::CLFO& lfo = Self().ActiveLFO(const_cast<Channel&>(channels[0]));
        double t = lfo.GetPhaseInSamples(0.0) + params[0][Derived::SyncIndex] * tempoSync.smoothedOffset;
        if (lfo.increment != 0.0)
            t += Self().DisplayPhaseTerm() * lfo.GetTableSize() / lfo.increment;
        const double v = lfo.ReadAt(t * lfo.increment);
        outputValues.SetValue(0, 50.0 * (1.0 + Derived::OutputSign * v));
    }

    void InitCore() override
    {
        frameProcessor.Resize(inputsCount, outputsCount);
        channels.resize(size_t(std::max(std::min(inputsCount, outputsCount), 0)));
        for (Channel& channel : channels)
            Self().InitChannel(channel);
        tempoSync.SetSmoothing(sampleRate, 100.0);
        Self().InitEffect();
    }

    void Reset() override
    {
        for (Channel& channel : channels)
            Self().ActiveLFO(channel).SetPhaseFromSamples(0);
        tempoSync.Reset();
        Self().ResetEffect();
    }

    void ProcessBlock(const CFilterProcessContext& context) override
    {
        if (!HasStreamSlots(context, frameProcessor))
            return;
        // The block's start values first, so that the tempo lock reads this block's settings.
        ApplyStartInputs(*this, context);
        if (!channels.empty())
        {
            const double syncRate = Algorithm::RoundedSyncRate(params[0][Derived::SyncRateIndex]);
            if (tempoSync.Update(sampleRate, Self().ActiveLFO(channels[0]).GetPhaseInSamples(0.0), context.transport,
                                 syncRate))
                Self().UpdateDerived();
        }
        Self().BeforeFrames();
        SCore core{Self()};
        frameProcessor.Process(*this, context, core);
        for (Channel& channel : channels)
            Self().ActiveLFO(channel).Wrap();
    }

    // Hooks with nothing to do by default.
    void BeforeFrames() {}
    void SkipEffect(int) {}
    void InitEffect() {}
    void ResetEffect() {}
    double DisplayPhaseTerm() const { return Self().PhaseTerm(); }

    CProcessInfo processInfo;
    std::vector<Channel> channels;
    TFrameProcessor<double> frameProcessor;
    TParamSets<Count> params;
    Algorithm::CLFOTempoSync tempoSync;
    CParamsValues outputValues;

private:
    struct SCore
    {
        int LoadRamps(const RampOrders& ramps)
        {
            return TParamSets<Count>::LoadRamps(ramps, [this](const auto& v, int k) { owner.StoreParams(v, k); });
        }
        void ProcessFrame(double* frame) { owner.ProcessFrame(frame); }
        // Steady contiguous blocks of an effect that has a channel-after-channel form.
        // (`Effect` only defers the check to the call, where an effect without the form simply
        // has no such overload.)
        template <int N, class Effect = Derived>
        void ProcessContiguous(const float* const* in, float* const* out, int samplesCount,
                               std::integral_constant<int, 0>)
            requires Effect::HasChannelForm
        {
            owner.template ProcessChannels<N>(in, out, samplesCount);
        }
        void AdvanceRamps(int orders) { owner.params.Advance(orders, 1u << Derived::GainIndex); }
        void UpdateControlRate() { owner.UpdateDerived(); }

        Derived& owner;
    };
};

} // namespace Velmo::Audio::DSP::Filters
