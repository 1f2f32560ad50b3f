#pragma once

// Jitter buffer between the side that delivers network audio and MIDI (a TCP connection
// thread, or a sender's audio thread in the in-process scope) and the Network Receive filter
// that plays it on the audio thread: one float ring per channel, a bounded MIDI buffer, the
// start and stop rules of playback, the dropout count, the fill level and the data of the
// latency estimate.
//
// Thread rules: every operation takes the one recursive lock; the reader holds it for a whole
// Read, the writer for the copy of at most 4096 samples at a time (a longer Write takes it
// again per chunk), both short and allocation-free. Setup is the only
// operation that allocates and is called before the buffer is shared. The fill ratio, the
// dropout count, the MIDI activity, the configured target, the enable flags, the MIDI drop
// count and whether a drain may run are also read or written without the lock, as atomics.
// Not copyable.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PluginsFilters/NetMixer/DriftLine.h"
#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/Core/CircularBuffer.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/PreciseCPUWatch.h"

namespace Velmo::Audio::IO::TCPIO
{

using AudioStreams = Containers::IVector<DSP::IAudioStream>;
using MIDIEvents = Containers::IConstVector<MIDI::IConstMIDIEvent>;

class CNetworkAudioBuffer
{
public:
    static constexpr const char* NotConnected = "[NOT CONNECTED]";

    explicit CNetworkAudioBuffer(int port = 0);
    CNetworkAudioBuffer(const CNetworkAudioBuffer&) = delete;
    CNetworkAudioBuffer& operator=(const CNetworkAudioBuffer&) = delete;

    // Channel rings of `capacity` samples (rounded up to a power of two), cleared; a MIDI
    // buffer of `capacity` events. Allocates: never on the audio thread.
    void Setup(int channels, int capacity);
    // Empties the buffer and clears its flags and playback state; keeps ring contents, MIDI
    // and the gap counters (a reconnect or a new level does not hide the gaps before it: only
    // ResetDropouts zeroes them). Each Reset moves GetResets.
    void Reset(double sampleRate);
    // Appends n samples of `streams` (null or disabled audio writes zeros) and the events
    // (times relative to the block; MIDI that finds the buffer full is dropped and counted).
    // A writer that knows where the block ends in the sender's stream gives `sourceEnd`:
    // seconds of sender audio received so far, through this block, with the resampler delay
    // set before as the lag of the written samples behind it, and when the sender had it
    // (`sentAt`, seconds on the `Now` clock; NaN: now). The latency estimate is then measured
    // from arrival and playback times instead of estimated from the start.
    void Write(AudioStreams* streams, int n, const MIDIEvents* events, double sourceEnd = -1.0,
               double sentAt = std::nan(""));
    // Seconds on the precise clock the timed writes and the reads are placed on.
    static double Now();
    // Plays n samples into `outputs` and hands the MIDI due in them to `target` (null: none).
    // True while playing afterwards. `readAt`: when the read runs, seconds on the `Now` clock
    // (NaN: now).
    bool Read(AudioStreams& outputs, int n, MIDI::IMIDITarget* target, double readAt = std::nan(""));
    // Stops playback and empties the buffer, with the dropout flag set but no dropout counted.
    void Flush();

    void SetClientName(const char* name);
    void SetServerName(const char* name);
    std::string GetClientName();
    std::string GetServerName();
    void SetConnected(bool value);
    bool IsConnected();

    // Samples from the arrival of a sample at the sender's side until it is played, for an
    // extra delay of `extraMs` outside the buffer. With timed writes of a sender that keeps to
    // real time it is the delay measured at the last playing read plus `pathMs`, the path's
    // one-way delay that arrival times cannot show, and `extraMs` is not used: the earliest
    // arrival and the earliest read relative to their stream positions fix the sender's and
    // the reader's timelines, which the positions then relate exactly. A timeline that moved
    // (a sender or a host dropped a period) is followed within a second and a half.
    double GetLatencyEstimate(double extraMs, double pathMs = 0.0);
    // The configured target when not 0, else the target chosen when playback started.
    int GetTargetLevel();
    int GetChannelsCount();
    int GetCapacity();
    int GetFill();
    bool IsPlaying();
    void SetResamplerDelay(double samples);
    void SetActivityDecay(double samples);
    // The least time, in seconds, that playback keeps buffered at a read (the block it plays
    // and whole blocks of cushion beyond it) while no target is configured; 0: one block.
    // For a writer that runs below the audio thread's priority: a host that runs a period late
    // and the next at once reads before that writer delivers, and at short periods that
    // happens every few seconds.
    void SetMinimumLead(double seconds);
    int GetPort() const { return port; }

    // Lock-free accesses.
    double GetFillRatio() const { return fillRatio.load(std::memory_order_relaxed); }
    int GetDropouts() const { return dropouts.load(std::memory_order_relaxed); }
    // Zeroes the dropout count and every gap counter ("Dropouts Reset").
    void ResetDropouts();
    // How many times Reset ran: a reader that keeps state per stream sees a new one.
    int GetResets() const { return resets.load(std::memory_order_relaxed); }
    double GetMIDIActivity() const { return midiActivity.load(std::memory_order_relaxed); }
    void SetConfiguredTarget(int samples) { configuredTarget.store(samples < 0 ? 0 : samples, std::memory_order_relaxed); }
    void SetAudioEnabled(bool value) { audioEnabled.store(value, std::memory_order_relaxed); }
    void SetMIDIEnabled(bool value) { midiEnabled.store(value, std::memory_order_relaxed); }
    // MIDI events dropped because the MIDI buffer was full.
    int GetMIDIDropped() const { return midiDropped.load(std::memory_order_relaxed); }
    // Times since the last ResetDropouts that playback shed old samples to settle back on its level after a
    // burst. Without a configured target the level is the target too, so the fill ratio does
    // not jump; with one, the shed undoes the burst's rise and the drift tracking sees both,
    // which cancel. The slow growth of a drifting sender is never shed: the drift tracking
    // has to see it.
    int GetSheds() const { return sheds.load(std::memory_order_relaxed); }
    // Samples a restart left out because they came too late to play at the target level.
    int64_t GetStaleDropped();
    // Every gap in the played stream since the last ResetDropouts, by cause. The dropout count is their sum
    // (less what "Dropouts Reset" cleared).
    struct SGapCounters
    {
        int underruns = 0; // playback ran out and stopped
        int overruns = 0;  // the fill passed its limit and playback restarted on the newest samples
        int sheds = 0;     // settling dropped the surplus of a burst
        int lost = 0;      // writes that overwrote unplayed samples, frames the writer refused
    };
    SGapCounters GetGapCounters() const;
    // True after a read that found the fill above its settled level by more than jitter
    // and drift explain: a burst not yet shed, which the drift tracking leaves out.
    bool IsBurstPending();
    // A writer that refused a frame (too long, undecodable) counts the gap it leaves.
    void CountLostFrame();
    // Samples per played sample the writer's resampler should leave out to drain a cushion
    // that an underrun made and steady playback since has not needed (0 when none, at most
    // 0.001): the cushion goes without a gap. Reader's side, after Read.
    double GetDrainRate();
    // The drift of the sender's clock against the reader's, per played sample, as of the last
    // read: on a path where both keep to real time, from the lines of the frames' arrivals
    // and of the reads against the precise clock (its standard error beside it), which neither
    // arrival jitter, nor delay bursts, nor the phase of the frames against the reads, nor a
    // restart moves; `steady` is false where the events do not keep to real time (a test in
    // lockstep, a sender sending a file), and then `byFill` tells whether the fill's slope is
    // all there is (untimed writes, events known not to keep to real time) or the lines are
    // not known yet. Beside it the fill before that read, and a count
    // that moves wherever the fill may step (a start, a shed, a reset): a slope of the fill is
    // only read between two such steps. Reader's side, after Read.
    struct SDriftMeasure
    {
        double drift = 0.0;
        double error = HUGE_VAL;
        bool steady = false;
        bool byFill = true; // no timing to measure from (untimed writes, or not in real time)
        double fill = 0.0;
        int segment = 0;
    };
    SDriftMeasure GetDriftMeasure() const
    {
        SDriftMeasure m;
        m.drift = measuredDrift.load(std::memory_order_relaxed);
        m.error = measuredDriftError.load(std::memory_order_relaxed);
        m.steady = driftSteady.load(std::memory_order_relaxed);
        m.byFill = driftByFill.load(std::memory_order_relaxed);
        m.fill = plainFill.load(std::memory_order_relaxed);
        m.segment = fillSegment.load(std::memory_order_relaxed);
        return m;
    }
    // Whether the writer's resampler can drain now (it runs, and the drift it corrects is
    // known, so that the fill's trend is flat); a drain waits or pauses while not.
    void SetDrainAllowed(bool value) { drainAllowed.store(value, std::memory_order_relaxed); }

    // Bookkeeping of the in-process registry, under the registry's lock.
    bool senderAttached = false;
    bool receiverAttached = false;

private:
    // Write of the n samples from `offset` on, under the lock.
    void WriteLocked(AudioStreams* streams, int offset, int n, const MIDIEvents* events, double sourceEnd,
                     double sentAt);
    void DropMIDI(int samples);
    void Stop();
    void CountGap(std::atomic<int>& counter);
    void Settle(int n);
    // Samples of cushion that the minimum lead asks beyond a block of n (0 with a configured
    // target).
    int LeadCushion(int n) const;
    // Begins, follows and ends the drain of a cushion; after Settle, on every playing read.
    void Drain(int n);

    System::CCriticalSection lock;
    const int port;
    std::string clientName;
    std::string serverName;
    std::atomic<int> configuredTarget{0};
    std::atomic<double> fillRatio{0.0};
    std::atomic<int> dropouts{0};
    std::atomic<bool> midiEnabled{true};
    std::atomic<bool> audioEnabled{true};
    std::atomic<double> midiActivity{0.0};
    std::atomic<int> midiDropped{0};
    std::atomic<int> sheds{0};
    std::atomic<int> underruns{0};
    std::atomic<int> overruns{0};
    std::atomic<int> lost{0};
    std::atomic<int> resets{0};
    std::atomic<bool> drainAllowed{true};
    std::atomic<double> measuredDrift{0.0};
    std::atomic<double> measuredDriftError{HUGE_VAL};
    std::atomic<bool> driftSteady{false};
    std::atomic<bool> driftByFill{true};
    std::atomic<double> plainFill{0.0};
    std::atomic<int> fillSegment{0};
    int breaks = 0; // steps of the fill
    // The lines of the arrivals and of the reads against the precise clock, each over short
    // and long windows (the short ones know a clean path sooner, the long ones a jittery
    // one).
    CDriftLine arrivalLines[2] = {CDriftLine(0.05), CDriftLine(0.5)};
    CDriftLine readLines[2] = {CDriftLine(0.05), CDriftLine(0.5)};
    double activityDecay = 1.0;
    int chosenTarget = 0;
    int initialOffset = 0;
    double resamplerDelay = 0.0;
    double minimumLead = 0.0; // seconds
    // The least of a value over the last one to two windows: a minimum that forgets old
    // extremes (a host that once ran ahead of time, a sender that skipped audio).
    struct SRecentMinimum
    {
        void Clear() { previous = current = HUGE_VAL; used = 0.0; }
        // True when this value closed a window: `previous` is then that window's least.
        bool Add(double value, double span, double window);
        bool Known() const { return previous != HUGE_VAL || current != HUGE_VAL; }
        double Get() const { return previous < current ? previous : current; }
        double previous = HUGE_VAL;
        double current = HUGE_VAL;
        double used = 0.0;
    };
    // Where a timeline starts on the precise clock, from (event time - stream position) of its
    // events: the least values of the last few parts of the stream, each carried along the
    // drift that they show between them (the sender's or the host's clock is not the precise
    // clock's), so that late events do not count and a clock that runs slow is followed as
    // closely as one that runs fast. Parts whose least all stood well above mean the timeline
    // moved (a sender or a host dropped a period): the earlier ones are forgotten at once.
    struct STimeline
    {
        static constexpr int Parts = 8;
        void Clear();
        // The event's value after `span` more seconds of stream.
        void Add(double value, double span);
        bool Known() const { return count > 0 || open != HUGE_VAL; }
        // The origin at the stream position of the last event.
        double Get() const;
        // Moves the whole timeline later by `seconds` (the stream's positions jumped).
        void Shift(double seconds);
        double least[Parts] = {};
        double at[Parts] = {};
        int count = 0; // parts kept, oldest first
        double open = HUGE_VAL, openAt = 0.0, openUsed = 0.0;
        double position = 0.0;
        double slope = 0.0; // drift: origin change per second of stream
        int risen = 0;      // parts in a row that stood above
    };

    // Measured latency (timed writes): earliest (arrival - source end) and (read time -
    // stream position after the read), in seconds of the precise clock; samples read since
    // Reset; source end of the last write; the delay at the last playing read.
    bool timed = false;
    STimeline arrivalOrigin;
    STimeline readOrigin;
    int64_t readTotal = 0;
    double lastSourceEnd = 0.0;
    int writtenSinceRead = 0; // samples written since the last read
    bool newStream = true;      // no playback since Reset or Flush
    bool startDeferred = false; // the new stream's start was put off by a read: frames came together
    double measuredDelay = 0.0;
    bool haveMeasured = false;
    // Frames that came steadily late by the same amount, in a row: the sender's positions
    // jumped (it skipped audio, or dropped frames it could not send in time), not the path.
    // Their count, least and most lateness (seconds) and the stream they span.
    int lateRun = 0;
    double lateLeast = 0.0, lateMost = 0.0, lateSpan = 0.0;
    // The last such jump, seconds, and the stream position it came at: samples before it,
    // still played from the buffer, keep the delay of the timeline before it.
    double jumpSeconds = 0.0, jumpAt = -1.0;
    // The lateness of the last frames (seconds behind the sender's timeline at arrival), and
    // what the path's usual lateness was when playback last stopped on an underrun: frames
    // that late are on time for this path, not stale.
    static constexpr int LateHistory = 64;
    double lateHistory[LateHistory] = {};
    int lateCount = 0;
    double usualLateness = 0.0;
    // Samples that playback held back at its last restart because they were too old to play
    // (their frames came late), since Reset.
    int64_t staleDropped = 0;
    // Samples the current read runs behind the reader's timeline (a host catching up).
    double readLate = 0.0;
    // The least fill before a read over the windows of playback: what playback could have
    // done without, once a burst (a late sender catching up, a start on a large write)
    // left more than the level playback settles on.
    SRecentMinimum leastFill;
    double leastFillBefore = HUGE_VAL; // the least of the window before the last
    // The least fill that slow changes (drift) led to, followed window by window; a rise above
    // it faster than any drift is a burst. Unknown (HUGE_VAL) until the first evidence after
    // a start, which sheds the start's own surplus.
    double settledFill = HUGE_VAL;
    bool burstPending = false;
    // Samples of cushion above the start and settling levels that an underrun showed this
    // host's timing needs; kept until playback has run steadily for `drainHold` seconds, then
    // drained through the writer's resampler (`drainRate`) down to what the least fill before
    // a read shows is spare. An underrun soon after a drain began doubles the hold, one long
    // after it halves it: a host that is late every few seconds keeps its cushion, one that
    // was late once gets its latency back.
    int jitterCushion = 0;
    bool draining = false;
    int drainFrom = 0;          // the cushion the drain began with
    int64_t steadyPlay = 0;     // samples played since playback last started
    int64_t sinceDrain = -1;    // samples played since a drain began; -1: none since the last underrun
    double drainHold = 0.0;     // seconds
    double drainRate = 0.0;
    // After a Flush the estimate keeps the last value it gave until a new measurement exists.
    double lastEstimate = 0.0;
    bool holdEstimate = false;
    double overrunFactor = 2.0;
    bool connected = false;
    std::vector<Core::TCircularBuffer<float>> rings;
    int readIndex = 0;
    std::unique_ptr<MIDI::CBufferMIDITarget> midi;
    int fill = 0;
    bool playing = false;
    bool dropoutFlag = false;
    int lastWriteSize = 0;
    System::CPreciseCPUWatch startWatch;
    double startOffset = 0.0; // ms
    int startBlock = 0;
    double sampleRate = 0.0;
};

} // namespace Velmo::Audio::IO::TCPIO
