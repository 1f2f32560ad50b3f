#pragma once

// Click-free bypass of one filter. The manager stands in for the filter in the processing
// path: while active it calls the filter on the caller's buffers; when the bypass state
// changes it cross-fades between the filter's output (wet) and the input delayed by the
// filter's latency (dry); while bypassed it outputs the dry signal and keeps feeding the
// filter silence, so its state goes on and, when wanted, its tail rings out on top of the
// dry signal.
//
// Threads: Process, ProcessSilence and SetBypass run on the processing thread (SetBypass
// before a block); Init, SetFadeTime and Reset outside processing. No lock. Buffers are
// sized at Init for the largest block, so a block allocates nothing.

#include <cstdint>
#include <memory>
#include <vector>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/DummyMidiTarget.h"
#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/DSP/EmptyStreams.h"
#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Audio/DSP/LatencyChanges.h"

namespace Velmo::Audio::DSP
{

class CBaseCoreDSPFilter;

using AudioBuffers = TDynamicCollection<CDynamicAudioStream, IAudioStream>;

// out = g * wet + (1 - g * g) * dry per sample, g starting from `gain` on every channel and
// moving by `step` within [0, 1] after each sample; a result whose exponent field is zero is
// written as +0.0. Channels beyond a source's count read silence; at most channelLimit
// outputs when it is not negative. `gain` becomes the value reached at the end. True while
// the fade goes on (0 < gain < 1).
bool CrossFade(AudioStreamVector& dry, AudioStreamVector& wet, AudioStreamVector& outputs, int samplesCount,
               float& gain, float step, int channelLimit = -1);

// The first `count` streams of a buffer collection (count never above its size). Lets a
// block use fewer buffers than were prepared without resizing the collection. Final, so that
// the manager's own calls on it skip the virtual dispatch.
class CAudioBuffersView final : public Containers::IVector<IAudioStream>
{
public:
    explicit CAudioBuffersView(AudioBuffers* buffers = nullptr) : buffers(buffers) {}

    int GetCount() const override { return count; }
    const IAudioStream* GetAt(int index) const override { return &(*buffers)[index]; }
    IAudioStream* GetAt(int index) override { return &(*buffers)[index]; }

    // Shows `streams` buffers (clamped to the collection), each `length` samples long.
    void Show(int streams, int length);

    AudioBuffers* buffers;
    int count = 0;
};

// Entry i is stream index(i) of a source vector; the room is reserved at Init.
class CAudioStreamsMapper : public Containers::IVector<IAudioStream>
{
public:
    CAudioStreamsMapper() = default;
    CAudioStreamsMapper(const CAudioStreamsMapper& source);
    CAudioStreamsMapper& operator=(const CAudioStreamsMapper&) = delete;

    int GetCount() const override { return count; }
    const IAudioStream* GetAt(int index) const override { return entries[index]; }
    IAudioStream* GetAt(int index) override { return entries[index]; }

    void Reserve(int capacity);
    // Entries beyond the reserved room are dropped.
    void Map(AudioStreamVector& source, int entriesCount, bool allFirst);

private:
    std::unique_ptr<IAudioStream*[]> entries;
    int capacity = 0;
    int count = 0;
};

class CFilterBypassManagerBase
{
public:
    explicit CFilterBypassManagerBase(AudioBuffers& wetBuffers);
    // Every field and buffer copied; bound to the given wet buffers (the copy's own).
    CFilterBypassManagerBase(const CFilterBypassManagerBase& source, AudioBuffers& wetBuffers);
    CFilterBypassManagerBase(const CFilterBypassManagerBase&) = delete;
    CFilterBypassManagerBase& operator=(const CFilterBypassManagerBase&) = delete;
    virtual ~CFilterBypassManagerBase() = default;

    // Binds the filter (not owned; null unbinds), passes it the bypass state, takes its
    // latency and sizes the buffers for blocks of up to maxBlockSize samples (< 1: unknown).
    void Init(IFilter* filter, double sampleRate, int maxBlockSize);
    // Length of a fade; 0 (or a sample rate of 0) makes every switch instant.
    void SetFadeTime(double milliseconds);
    // Starts a fade when audio has been processed; reverses a running fade from its current
    // gain; otherwise switches at once.
    void SetBypass(bool bypassed);
    // Lands in the steady state matching the bypass state.
    void Reset();
    void SetKeepTail(bool value)
    {
        NoteChange();
        keepTail = value;
    }
    void SetSilentWhenBypassed(bool value)
    {
        NoteChange();
        silentWhenBypassed = value;
    }

    // What the host is told for the wrapped filter.
    int GetLatency() const { return latency; }
    bool KeepsTailWhenBypassed() const;
    // Bypassed with no fade running and, when the tail is kept, the tail died out.
    bool IsFullyBypassed() const { return !active && steady && FullyBypassedAtRest(); }

    void Process(const CFilterProcessContext& context);
    // Process's first path, inline for a caller that knows the filter's latency as it stands
    // (`knownLatency` for `known`): a filter handling its bypass, or one switched on and settled
    // without latency, processes the block alone and this returns true; otherwise nothing ran.
    [[gnu::always_inline]] bool ProcessSteady(const CFilterProcessContext& context, const IFilter* known, int knownLatency)
    {
        if (!filter || !(filterHandlesBypass || (steady && active && latency == 0 &&
                                                 (filter == known ? knownLatency : FilterLatency()) <= 0)))
            return false;
        if (context.samplesCount > 0)
            hasProcessedAudio = true;
        rested = false;
        lastResult = true;
        filter->Process(context);
        return true;
    }
    // The caller found the input silent. Returns the filter's last ProcessSilence result.
    bool ProcessSilence(const CFilterProcessContext& context);

    // Whether the last Process left the filter out, bypassed at rest in place. Until
    // GetGeneration moves (it counts every call that may change the manager's state, the
    // resting blocks excepted) and the filter's own idle generation stays, a block like that
    // one (same vector in and out, same count, same MIDI output, no variations) would be left
    // out again, and SkipRestingBlock records it as Process would.
    bool RestedLastBlock() const { return rested; }
    uint32_t GetGeneration() const { return generation; }
    // A counter moved together with the generation (null: none), for a caller that watches
    // many managers per block with one comparison. Not copied with the manager; the caller
    // clears it before the counter goes away.
    void SetWatcher(uint32_t* counter) { watcher = counter ? counter : &spareWatch; }
    CBaseCoreDSPFilter* GetSilenceProbe() const { return silenceProbe; }
    void SkipRestingBlock(int samplesCount);

    bool IsActive() const { return active; }
    bool IsSteady() const { return steady; }
    float GetGain() const { return gain; }
    float GetStep() const { return step; }
    double GetFadeTime() const { return fadeTime; }
    IFilter* GetFilter() const { return filter; }

private:
    // Process past its first path (a call of its own, so that the first path keeps no frame).
    [[gnu::noinline]] void ProcessChanging(const CFilterProcessContext& context);
    // The filter's latency as it stands: read again only when the count of announced latency
    // changes moved since, for a filter that announces its latency changes
    // (LatencyChanges::IsAnnounced); otherwise asked every time.
    int FilterLatency()
    {
        const uint64_t changes = LatencyChanges::Count();
        if (!latencyFollowsCount || changes != filterLatencyAt)
        {
            // The count is read first: a change announced meanwhile is seen next time.
            filterLatencyAt = changes;
            filterLatencySeen = filter->GetLatency();
        }
        return filterLatencySeen;
    }
    // IsFullyBypassed once switched off with no fade running.
    bool FullyBypassedAtRest() const;
    // Prepares the context handed to the filter (bypassed MIDI goes straight to the MIDI
    // output) and follows a latency change. Returns whether the filter's tail is kept.
    bool BeginBlock(const CFilterProcessContext& context, CFilterProcessContext& copy);
    // Switched on, no fade running, and no latency before or now: the block needs nothing
    // from the manager.
    bool SteadyWithoutLatency() const;
    AudioStreamVector& BuildDryStreams(AudioStreamVector* source, int samplesCount);
    void ProcessBypassed(const CFilterProcessContext& context, const CFilterProcessContext& copy,
                         AudioStreamVector& dry, bool keep);
    void MixFade(const CFilterProcessContext& context, AudioStreamVector& dry, bool keep);
    int FilterInputsCount() const;
    int FilterOutputsCount() const;
    // One over the fade length in samples (or 0), limited by the latency; signless.
    float FadeStep() const;
    // The step of the fade time at the current rate and latency, signed by the bypass state.
    void UpdateStep();
    // Builds the gain tables of a whole fade from each bound at the current step.
    void BuildFadeTables(int maxBlockSize);
    // The block's gains from the table of the running fade, or null when the fade did not
    // start from a bound at the tabled step (a reversed fade, a changed latency).
    const float* TabledRamp(int samplesCount) const;

    void NoteChange()
    {
        ++generation;
        ++*watcher;
    }

    bool hasProcessedAudio = false;
    uint32_t generation = 0;
    uint32_t spareWatch = 0;
    uint32_t* watcher = &spareWatch;
    bool rested = false;
    // The filter when it can tell that its silence changes nothing (null otherwise), and
    // whether the last bypassed block ran in place with the input as its dry signal, for a
    // vector of restingCount streams: the next such block leaves the filter out.
    CBaseCoreDSPFilter* silenceProbe = nullptr;
    bool restingInPlace = false;
    int restingCount = -1;
    AudioBuffers* wetStreams;
    double sampleRate = 0.0;
    bool steady = true;
    float gain = 0.0f;
    float step = 0.0f;
    double fadeTime = 0.0;
    bool active = true;
    IFilter* filter = nullptr;
    // The filter's HandlesBypass, asked once at Init (a class's answer never changes).
    bool filterHandlesBypass = false;
    // From Init (not copied): the filter's latency moves only with the count of announced
    // latency changes; its latency as last read and the count then.
    bool latencyFollowsCount = false;
    int filterLatencySeen = 0;
    uint64_t filterLatencyAt = 0;
    CEmptyStreams silentInputs{1, 1};
    AudioBuffers delayBuffers;
    CAudioStreamsMapper dryMapper;
    int latency = 0;
    bool keepTail = false;
    bool silentWhenBypassed = false;
    bool lastResult = false;

    // The gain before every sample of a fade in (from 0) and of a fade out (from 1) at
    // tableStep, the same serial sums FillRamp makes, then the bound for a block's length:
    // a fade that starts from a bound reads its gains here instead of summing them.
    std::vector<float> fadeInGains;
    std::vector<float> fadeOutGains;
    float tableStep = 0.0f;
    int maxBlock = 0;
    // Samples into the running fade when it started from a bound; -1 otherwise.
    int fadeIndex = -1;
    // The filter's configuration and channel counts for the block being processed.
    const IIOConfiguration* blockIO = nullptr;
    int blockInputs = 0;
    int blockOutputs = 0;
    // Channels of the configuration's first input and output bus, when it has one, read again
    // only when the configuration or its channel counts differ from the last block's.
    const IIOConfiguration* busesIO = nullptr;
    int busesInputs = 0;
    int busesOutputs = 0;
    bool hasInputBus = false;
    bool hasOutputBus = false;
    int firstInputBus = 0;
    int firstOutputBus = 0;

    CAudioBuffersView wetView;
    CAudioBuffersView delayView;
    CEmptyStreams noStreams{0, 0};
    CDummyMidiTarget dummyMidiTarget;
};

namespace Detail
{
// Lets the manager own its wet buffers before its base is bound to them.
struct CWetBuffersOwner
{
    AudioBuffers wetBuffers;
};
} // namespace Detail

class CFilterBypassManager : private Detail::CWetBuffersOwner, public CFilterBypassManagerBase
{
public:
    CFilterBypassManager() : CFilterBypassManagerBase(wetBuffers) {}
    CFilterBypassManager(const CFilterBypassManager& source)
        : Detail::CWetBuffersOwner(source), CFilterBypassManagerBase(source, wetBuffers)
    {
    }
    CFilterBypassManager& operator=(const CFilterBypassManager&) = delete;
};

} // namespace Velmo::Audio::DSP
