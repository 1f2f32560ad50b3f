#pragma once

// Jitter buffer between the side that delivers network audio and MIDI (a TCP connection
// thread, or a sender's audio thread in the in-process scope) and the Network Receive filter
// that plays it on the audio thread. It puts together the storage (CNetworkAudioRing: the
// channel rings and the MIDI), the playout rules (CNetworkPlayoutPolicy: start, settling, the
// cushion, its drain, the lead, and through it the drift correction) and the timing
// (CNetworkLatencyEstimator: the latency and the clocks' drift), and keeps the gap counters,
// the fill ratio and the names of both ends.
//
// Thread rules: every operation takes the one recursive lock; the reader holds it for a whole
// Read, the writer for the copy of at most 4096 samples at a time (a longer Write takes it
// again per chunk), both short and allocation-free. Setup is the only
// operation that allocates and is called before the buffer is shared. The fill ratio, the
// MIDI activity, the configured target, the enable flags and the MIDI drop count are also read
// or written without the lock, as atomics; the gap counters and the dropout count are written
// under the lock and read without it, as one record. Not copyable.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>

#include "PluginsFilters/NetMixer/NetworkAudioRing.h"
#include "PluginsFilters/NetMixer/NetworkLatencyEstimator.h"
#include "PluginsFilters/NetMixer/NetworkPlayoutPolicy.h"
#include "PluginsFilters/NetMixer/SeqLockRecord.h"
#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/MIDI/MIDITarget.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/System/CriticalSection.h"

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
    // ResetDropouts zeroes them), and counts the gap it makes in running playback. Each Reset
    // moves GetResets.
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
    // (a sender or a host dropped a period) is followed within a second and a half; audio
    // that queued before the receiver (behind a link slower than the stream) counts, up to
    // what a sender keeps waiting.
    double GetLatencyEstimate(double extraMs, double pathMs = 0.0);
    // The configured target when not 0, else the target chosen when playback started.
    int GetTargetLevel();
    int GetChannelsCount();
    int GetCapacity();
    int GetFill();
    bool IsPlaying();
    void SetResamplerDelay(double samples);
    void SetActivityDecay(double samples);
    // Whether the writer runs below the audio thread's priority (a server's connection
    // thread): while no target is configured, playback then keeps whole blocks of lead beyond
    // the block it plays at short periods (see CNetworkPlayoutPolicy).
    void SetWriterBehindAudioThread(bool value);
    int GetPort() const { return port; }

    // Lock-free accesses.
    double GetFillRatio() const { return fillRatio.load(std::memory_order_relaxed); }
    int GetDropouts() const { return published.Load().dropouts; }
    // Zeroes the dropout count and every gap counter ("Dropouts Reset").
    void ResetDropouts();
    // How many times Reset ran: a reader that keeps state per stream sees a new one.
    int GetResets() const { return resets.load(std::memory_order_relaxed); }
    double GetMIDIActivity() const { return midiActivity.load(std::memory_order_relaxed); }
    void SetConfiguredTarget(int samples) { policy.SetConfiguredTarget(samples); }
    void SetAudioEnabled(bool value) { audioEnabled.store(value, std::memory_order_relaxed); }
    void SetMIDIEnabled(bool value) { midiEnabled.store(value, std::memory_order_relaxed); }
    // MIDI events dropped because the MIDI buffer was full.
    int GetMIDIDropped() const { return midiDropped.load(std::memory_order_relaxed); }
    // Times since the last ResetDropouts that playback shed old samples to settle back on its level after a
    // burst. Without a configured target the level is the target too, so the fill ratio does
    // not jump; with one, the shed undoes the burst's rise and the drift tracking sees both,
    // which cancel. The slow growth of a drifting sender is never shed: the drift tracking
    // has to see it.
    int GetSheds() const { return published.Load().gaps.sheds; }
    // Samples restarts left out because they came too late to play at the target level (a gap
    // that did so is a lost gap).
    int64_t GetStaleDropped();
    // Every gap in the played stream since the last ResetDropouts, by cause, each gap once. The
    // dropout count is their sum (less what "Dropouts Reset" cleared).
    struct SGapCounters
    {
        int underruns = 0; // playback ran out and stopped, and resumed where it stopped (or
                           // on a new stream, after a reset when all had played)
        int overruns = 0;  // the fill passed its limit and playback restarted on the newest samples
        int sheds = 0;     // settling dropped the surplus of a burst
        int lost = 0;      // writes that overwrote unplayed samples, frames the writer refused,
                           // underruns whose restart left out audio come too late to play
                           // (counted as underruns until that restart), and resets (a
                           // reconnect, a new level) that left audio unplayed
    };
    SGapCounters GetGapCounters() const { return published.Load().gaps; }
    // True after a read that found the fill above its settled level by more than jitter
    // and drift explain: a burst not yet shed, which the drift tracking leaves out.
    bool IsBurstPending();
    // A writer that refused a frame (too long, undecodable) counts the gap it leaves.
    void CountLostFrame();
    // Samples per played sample the writer's resampler should leave out to drain a cushion
    // that an underrun made and steady playback since has not needed, or add (negative) to
    // give that cushion its margin (0 when none, at most 0.001 either way): the cushion comes
    // and goes without a gap. Reader's side, after Read.
    double GetDrainRate();

    // The drift correction of the writer's resampler, decided by the playout policy from one
    // drift estimate (see CNetworkDriftControl). Reader's side: before a Read, whether the
    // resampler may correct (a cushion drains or gets its margin through it only then);
    // after it, the step with the facts of the resampler, which returns the ratio to give it.
    void SetDriftCompensation(bool compensating);
    // The same for a resampler that is not corrected through Correct: whether it corrects,
    // whether the drift it corrects is known and whether it converts now (any thread).
    void SetDriftCorrection(bool compensating, bool known, bool converting)
    {
        policy.SetDriftCorrection(compensating, known, converting);
    }
    struct SConverterFacts
    {
        bool compensating = false;
        int compensationSwitches = 0; // moves each time `compensating` was switched
        double ratioInForce = 1.0;    // what the resampler applied to the read
    };
    struct SCorrection
    {
        double give = std::nan(""); // the ratio to give the resampler (NaN: leave it)
        double ratio = 1.0;         // the correction the estimate asks for
        bool correcting = false;    // the resampler converts to correct
        double drift = 0.0;         // the drift shown, per played sample
        // The counters as of this read.
        SGapCounters gaps;
        int dropouts = 0;
    };
    SCorrection Correct(const SConverterFacts& facts);
    // What the drift correction learnt is forgotten (a new level, a new reader), with the
    // gaps it has seen when `gapsToo`.
    void ForgetDrift(bool gapsToo);

    // Bookkeeping of the in-process registry, under the registry's lock.
    bool senderAttached = false;
    bool receiverAttached = false;

private:
    // Write of the n samples from `offset` on, under the lock.
    void WriteLocked(AudioStreams* streams, int offset, int n, const MIDIEvents* events, double sourceEnd,
                     double sentAt);
    // Counts a gap of one cause and publishes the counters; under the lock.
    void CountGap(int SGapCounters::*cause);
    void PublishCounters() { published.Store(counters); }
    // The underrun that stopped playback turns out to be a late-frames gap: its restart left
    // out audio that came too late, so the stream resumes past where it stopped. It is one gap
    // all the same (the silence and the jump where playback resumes), so it moves from the
    // underruns to the late frames and the dropout count stays.
    void CountUnderrunAsLate();
    // The steps of a read, in their order: what the read knows, the start (after a gap
    // without what came too late), settling and draining, the timing and the levels the
    // reader's side sees, the audio and MIDI played, and the block consumed.
    CNetworkPlayoutPolicy::SRead Facts(int n, double readLate) const;
    void StartPlayback(int n, double readLate);
    void FollowLevel(int n, double readLate);
    void PublishLevels(double now, int n);
    void PlayOut(AudioStreams& outputs, int n, MIDI::IMIDITarget* target);
    void Consume(int n, bool underrun, bool overrun);

    System::CCriticalSection lock;
    const int port;
    std::string clientName;
    std::string serverName;
    bool connected = false;
    CNetworkAudioRing ring;
    CNetworkPlayoutPolicy policy;
    CNetworkLatencyEstimator latency;
    std::atomic<double> fillRatio{0.0};
    std::atomic<bool> midiEnabled{true};
    std::atomic<bool> audioEnabled{true};
    std::atomic<double> midiActivity{0.0};
    std::atomic<int> midiDropped{0};
    std::atomic<int> resets{0};
    // The gap counters and the dropout count: written under the lock, published whole.
    struct SCounters
    {
        SGapCounters gaps;
        int dropouts = 0;
    };
    SCounters counters;
    TSeqLockRecord<SCounters> published;
    // The drift the timing measured at the last read, the fill before it and the fill's
    // segment then (see CNetworkDriftControl::SFacts).
    CNetworkLatencyEstimator::SDrift readDrift;
    double readFill = 0.0;
    int readSegment = 0;
    int breaks = 0; // steps of the fill
    double activityDecay = 1.0;
    int lastWriteSize = 0;
    int lastReadSize = 0;
    int writtenSinceRead = 0; // samples written since the last read
    // Samples that playback held back at its last restart because they were too old to play
    // (their frames came late), since Reset.
    int64_t staleDropped = 0;
    // A reset stopped playback when all had played: the next read that plays silence counts
    // the gap.
    bool cutByReset = false;
    // The read's lateness of the newest sample and the path's usual one (NaN: no timing).
    double readBehind = std::nan("");
    double readUsual = 0.0;
    double sampleRate = 0.0;
};

} // namespace Velmo::Audio::IO::TCPIO
