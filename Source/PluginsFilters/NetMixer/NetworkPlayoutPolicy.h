#pragma once

// The playout rules of the network jitter buffer, in one place: when playback starts and with
// how much, what a restart after a gap leaves out as stale, the level playback keeps (the
// configured one, or a block, the lead a late writer needs and the cushion an underrun
// showed), how it settles back on it after a burst, when and how far a cushion drains, and
// when playback stops, and through the drift control it owns the correction the writer's
// resampler applies. It decides from the facts its owner hands it (the fill, the block, the
// timing) and tells the owner what to keep or leave out; it holds no samples.
//
// Thread rules: its owner (CNetworkAudioBuffer) calls it under its lock, except the configured
// target and the drift correction's state, which are atomics any thread may set. No operation
// allocates. Not copyable.

#include <atomic>
#include <cmath>
#include <cstdint>

#include "PluginsFilters/NetMixer/NetworkDriftControl.h"

namespace Velmo::Audio::IO::TCPIO
{

class CNetworkPlayoutPolicy
{
public:
    CNetworkPlayoutPolicy() = default;
    CNetworkPlayoutPolicy(const CNetworkPlayoutPolicy&) = delete;
    CNetworkPlayoutPolicy& operator=(const CNetworkPlayoutPolicy&) = delete;

    // A new stream at `rate` (0: unknown): stopped, no cushion, nothing learnt.
    void Reset(double rate);
    // New storage: stopped, for a ring of `capacity` samples.
    void Resize(int capacity);
    // Stopped with the gap flag set (the sender dropped what it had queued): the next start
    // is a new stream's.
    void Flush();

    // "Rcv Buffer": the level wanted, 0 for none. Any thread.
    void SetConfiguredTarget(int samples) { configuredTarget.store(samples < 0 ? 0 : samples, std::memory_order_relaxed); }
    int GetConfiguredTarget() const { return configuredTarget.load(std::memory_order_relaxed); }
    // The writer runs below the audio thread's priority (a server's connection thread): a
    // host that runs a period late and the next at once reads before it delivers, so short
    // periods keep a lead of whole blocks.
    void SetWriterBehindAudioThread(bool value);
    // Whether the writer's resampler corrects the drift and the drift it corrects is known
    // (the fill's trend is then flat): only then can a cushion drain through it; and whether
    // it converts now (its blocks then vary by a sample, so a cushion needs a margin, which
    // it adds). Any thread.
    void SetDriftCorrection(bool compensating, bool known, bool converting)
    {
        driftCorrected.store(compensating && known, std::memory_order_relaxed);
        writerConverts.store(compensating && known && converting, std::memory_order_relaxed);
    }

    // What a read knows before it plays.
    struct SRead
    {
        int n = 0;                // samples the read plays
        int fill = 0;             // samples buffered
        int lastWrite = 0;        // samples of the last write
        int writtenSinceRead = 0; // samples written since the last read
        double readLate = 0.0;    // samples the read runs behind the reader's timeline
        bool firstRead = true;    // no read since the stream began
        // With timing: samples the newest sample is behind the sender's timeline and the
        // lateness this path's frames usually have (see StaleAtRestart); NaN without.
        double behind = std::nan("");
        double usual = 0.0;
    };
    // The level a start needs now.
    int StartLevel(const SRead& read) const;
    // At a restart after a gap, with timing: `behind` samples of the newest sample behind the
    // sender's timeline, `usual` the lateness this path's frames usually have. Returns the
    // oldest samples to leave out as stale; `startShort` tells that playback may start on what
    // is left, below the level. Called on every read while the restart waits; a wait that
    // brings no fresher frames ends, and the frames' lateness is then the path's.
    int StaleAtRestart(const SRead& read, int level, double behind, double usual, bool& startShort);
    // The restart under way left out arrived audio as stale: true once per gap after an
    // underrun, whose gap is then one of late frames (an overrun's restart on the newest
    // samples is that overrun's own).
    bool TakeLateDrop();
    bool RestartsAfterGap() const { return !playing && dropoutFlag; }
    // Whether playback starts now: the newest samples it keeps (-1: it does not start).
    int Start(const SRead& read, int level, bool startShort);
    // While playing: settling and draining; returns the oldest samples to shed (0: none).
    int Follow(const SRead& read);
    // Playback stops now, on the fill before the read (the read plays what there is): it
    // runs out, or has far more than its level.
    bool Underruns(const SRead& read) const { return read.fill < read.n; }
    bool Overruns(const SRead& read) const { return read.fill - read.readLate > chosenTarget * overrunFactor; }
    // Playback stopped on an underrun (learns the cushion) or on an overrun.
    void Underran(int n);
    void Overran()
    {
        Stop();
        lateCountable = false;
    }

    bool IsPlaying() const { return playing; }
    // Whether a start may measure its offset (none since the last gap).
    bool IsFirstStart() const { return !dropoutFlag; }
    // The configured target when not 0, else the level chosen when playback started.
    int TargetLevel() const;
    // See CNetworkAudioBuffer::GetDrainRate and IsBurstPending.
    double GetDrainRate() const { return drainRate; }
    bool IsBurstPending() const { return burstPending; }
    // The drift correction, stepped once per read after it (see CNetworkAudioBuffer::Correct).
    CNetworkDriftControl& Drift() { return drift; }
    const CNetworkDriftControl& Drift() const { return drift; }

private:
    // What the policy watched of the fill since playback started (its lows, the settled fill,
    // the steady stretch and what drained), forgotten at a reset and at each start.
    void ForgetFillWatch();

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

    void Stop();
    // Samples of cushion that the minimum lead asks beyond a block of n (0 with a configured
    // target).
    int LeadCushion(int n) const;
    // Returns the surplus to shed after a burst.
    int Settle(const SRead& read);
    // Begins, follows and ends the drain of a cushion; after Settle, on every playing read,
    // with the fill before the read.
    void Drain(int n, int fill);
    // The cushion the settling level keeps now: while draining, what is not drained yet.
    int CushionNow() const;

    CNetworkDriftControl drift;
    std::atomic<int> configuredTarget{0};
    std::atomic<bool> driftCorrected{true};
    std::atomic<bool> writerConverts{true};
    double sampleRate = 0.0;
    int capacity = 0;
    double minimumLead = 0.0; // seconds
    double overrunFactor = 2.0;
    bool playing = false;
    bool dropoutFlag = false;   // a gap (or a flush) since Reset
    // The restart after a gap waits for current frames while stale ones come: `staleWait`
    // samples of reads since the first stale frames of this gap came (-1: none), `staleFrom`
    // how far behind they were. A wait that current frames do not end (the frames stay as
    // late: a slow link, or a sender that skips audio it cannot send, whose positions the
    // stream does not carry) takes their lateness as the path's: `lateAccepted`, until a
    // playing or restarting read finds the frames current again.
    int64_t staleWait = -1;
    double staleFrom = 0.0;
    bool lateAccepted = false;
    bool lateCountable = false; // the gap is an underrun's, and its restart dropped nothing yet
    bool newStream = true;      // no playback since Reset or Flush
    bool startDeferred = false; // the new stream's start was put off by a read: frames came together
    int chosenTarget = 0;
    // The least fill before a read over the windows of playback: what playback could have
    // done without, once a burst (a late sender catching up, a start on a large write)
    // left more than the level playback settles on.
    SRecentMinimum leastFill;
    double leastFillBefore = HUGE_VAL; // the least of the window before the last
    // The least fill that slow changes (drift) led to, followed window by window (held while
    // the drift is corrected: then only late blocks lower the least); a rise above
    // it faster than any drift is a burst. Unknown (HUGE_VAL) until the first evidence after
    // a start, which sheds the start's own surplus.
    double settledFill = HUGE_VAL;
    bool burstPending = false;
    // Samples of cushion above the start and settling levels that an underrun showed this
    // host's timing needs (a block, and a margin that the writer's resampler adds); kept until
    // playback has run steadily for `drainHold` seconds, then drained through the resampler
    // (`drainRate`) down to what the least fill before a read since playback started shows
    // is spare. An underrun soon after a drain began doubles the hold, one long
    // after it halves it: a host that is late every few seconds keeps its cushion, one that
    // was late once gets its latency back.
    int jitterCushion = 0;
    bool draining = false;
    double drainFrom = 0.0;     // `drained` when the drain began
    int drainCushion = 0;       // the cushion the drain began with
    int64_t steadyPlay = 0;     // samples played since playback last started or a drain ended short
    // The least fill before a read since playback last started, with what the resampler was
    // asked to take out since added back (what it added taken off), and that amount.
    double steadyLeast = HUGE_VAL;
    double drained = 0.0;
    // Samples of margin the resampler still has to add to the cushion after an underrun (it
    // begins once the resampler converts).
    double topUp = 0.0;
    int64_t sinceDrain = -1;    // samples played since a drain began; -1: none since the last underrun
    double drainHold = 0.0;     // seconds
    double drainRate = 0.0;
};

} // namespace Velmo::Audio::IO::TCPIO
