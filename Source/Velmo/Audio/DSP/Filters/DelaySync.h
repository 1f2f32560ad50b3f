#pragma once

// Pieces shared by the tempo-synced delay effects (Echo, MultiTap Delay): the note lengths of
// "Sync Delay", the beat rate read from the host transport, the "Delay" descriptor with its
// exponential control law, and the descriptors that preset loading leaves alone.

#include <vector>

#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Core/CircularBuffer.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"

namespace Velmo::Audio::DSP::Filters::DelaySync
{

constexpr int SyncDelayCount = 24;
// Quarter-note beats of each "Sync Delay" entry, in list order.
extern const double SyncDelayBeats[SyncDelayCount];
extern const char SyncDelayNames[];

// Beats per sample: tempo / 60 / rate, scaled by 4 / denominator when the host gives one.
double BeatRate(const ITransportInfo& transport, double sampleRate);
// Follows the block's transport: true when the beat rate changed, `previous` then holding the
// rate before.
bool FollowTempo(const CFilterProcessContext& context, double sampleRate, double& beatRate, double& previous);
// Start of a block of a synced delay effect (UpdateDerived, Reset, beatRate, syncOn, started,
// currentDelay, targetDelay): a new tempo re-derives a synced delay, and the first known tempo
// places it at once; the first block starts at the target delay.
template <class Effect>
void BeginBlock(Effect& effect, const CFilterProcessContext& context)
{
    double previous = 0.0;
    if (FollowTempo(context, effect.sampleRate, effect.beatRate, previous) && effect.syncOn)
    {
        effect.UpdateDerived();
        if (previous == 0.0)
            effect.Reset();
    }
    if (!effect.started)
    {
        effect.currentDelay = effect.targetDelay;
        effect.started = true;
    }
}

// Advances every line by `samplesCount` samples of silence.
void SkipLines(std::vector<Core::TCircularBuffer<double>>& lines, int samplesCount);
// The synced delay in samples, 0 until a beat rate is known; the index is clamped to the table.
double SyncedDelay(double syncIndex, double beatRate);

// "Delay" in ms over 0..maxMs: position p gives maxMs * (101^p - 1) / 100.
DataModel::Objects::CParamInfo MakeDelayParam(double maxMs);
// "Sync Delay" (0..21, default "1/4") and "Sync" ("Off;On").
DataModel::Objects::CParamInfo MakeSyncDelayParam();
DataModel::Objects::CParamInfo MakeSyncParam();
// "Gain" (-20..20 dB) and "Spillover" ("Off;On"), both locked by default.
DataModel::Objects::CParamInfo MakeLockedGainParam();
DataModel::Objects::CParamInfo MakeSpilloverParam();

} // namespace Velmo::Audio::DSP::Filters::DelaySync
