#pragma once

// The timing side of the network jitter buffer: the sender's and the reader's timelines on the
// precise clock (from timed writes and from the reads), the latency they give or, without
// timing, the estimate from the start of playback, how late frames and reads come, the audio
// that waited before the receiver (in the sender's queue, its socket and the path) and the
// lines of the arrivals and the reads that measure the drift of the two clocks.
//
// Thread rules: none of its own; its owner (CNetworkAudioBuffer) calls it under its lock. No
// operation allocates. Not copyable.

#include <cmath>
#include <cstdint>

#include "PluginsFilters/NetMixer/DriftLine.h"
#include "Velmo/System/PreciseCPUWatch.h"

namespace Velmo::Audio::IO::TCPIO
{

class CNetworkLatencyEstimator
{
public:
    CNetworkLatencyEstimator();
    CNetworkLatencyEstimator(const CNetworkLatencyEstimator&) = delete;
    CNetworkLatencyEstimator& operator=(const CNetworkLatencyEstimator&) = delete;

    // A new stream at `rate` (0: unknown): everything measured is forgotten.
    void Reset(double rate);
    // The sender dropped what it had queued: its positions jump, so its timeline and the
    // measurement are forgotten; the estimate holds its last value until a new one exists.
    void Flush();
    void SetResamplerDelay(double samples);

    // Writer's side. The first write into an empty, stopped buffer starts the start watch.
    void BufferingBegins() { startWatch.Start(); }
    // A write whose block ends `sourceEnd` seconds into the sender's stream, which the sender
    // had at `sentAt` (seconds on the precise clock).
    void Arrived(double sourceEnd, double sentAt);

    // Reader's side, in the order of a read. Samples the read at `now` runs behind the
    // reader's timeline (a host catching up), at most `most`.
    double ReadLateness(double now, int n, int most) const;
    // How far, in samples, the newest written sample is behind the sender's timeline at `now`
    // (its arrival, the resampler's lag and the read's lateness left out), and the lateness
    // this path's frames usually have; false without timing.
    bool Staleness(double now, double readLate, double& behind, double& usual) const;
    // Playback started at `level` with a block of n, `excess` samples left out; `measureStart`:
    // the start's offset against the start watch is measured (not after a gap).
    void Started(int level, int n, int excess, bool measureStart);
    // Settling left out `samples` of the kept ones.
    void Shed(int samples);
    // The read of n samples at `now`, with `fill` samples buffered for it, places the reader's
    // timeline and, while playing, measures the delay.
    void Measure(double now, int n, int fill, bool playing, double readLate);
    // After the read: the stream position moves on and the drift lines take the read.
    struct SDrift
    {
        double drift = 0.0;
        double error = HUGE_VAL;
        bool steady = false;
        bool byFill = true;
    };
    SDrift Advance(double now, int n);
    // Playback ran out: the lateness frames had before it is this path's usual.
    void Underran();

    int64_t GetReadTotal() const { return readTotal; }
    // Seconds the sender's timeline followed frames that came late because they queued before
    // the receiver, not because the sender's positions moved: the measured delay adds them
    // back. At most the longest a sender keeps audio waiting; below 0 where the timeline fell
    // behind the sender's drops, which a link that stays busy hides from the arrivals.
    double QueueingDelay() const;
    // See CNetworkAudioBuffer::GetLatencyEstimate.
    double Estimate(double extraMs, double pathMs);

private:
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
        // Moves the origin at the last event up to `origin` where it lies below.
        void Raise(double origin);
        double least[Parts] = {};
        double at[Parts] = {};
        int count = 0; // parts kept, oldest first
        double open = HUGE_VAL, openAt = 0.0, openUsed = 0.0;
        double position = 0.0;
        double slope = 0.0; // drift: origin change per second of stream
        int risen = 0;      // parts in a row that stood above
        bool followsRise = true; // forgets the earlier parts when two stood above
        double partSeconds = 0.5; // seconds of stream in each part
    };

    double sampleRate = 0.0;
    double resamplerDelay = 0.0;
    // Measured latency (timed writes): earliest (arrival - source end) and (read time -
    // stream position after the read), in seconds of the precise clock; samples read since
    // Reset; source end of the last write; the delay at the last playing read.
    bool timed = false;
    STimeline arrivalOrigin;
    STimeline readOrigin;
    int64_t readTotal = 0;
    // The reader's timeline that the delay is measured against: it also follows reads that
    // came steadily late by the same amount, in a row (see LateFrames), which mean that the
    // host dropped time; their count, least and most lateness (seconds) and the stream they
    // span.
    STimeline delayReadOrigin;
    int readRun = 0;
    double readLateLeast = 0.0, readLateMost = 0.0, readLateSpan = 0.0;
    double lastSourceEnd = 0.0;
    double measuredDelay = 0.0;
    bool haveMeasured = false;
    // The sender's timeline as its earliest arrivals place it, which does not follow frames
    // that keep coming later (a link slower than the stream, a queue that grows): it moves up
    // by the steps of the arrivals' values that frames in pace confirm (the sender's positions
    // jumped, or a queue drained). The arrival origin's height above it is the queueing.
    STimeline queueFloor;
    // The stretch of the arrivals' values in pace (see FollowSteps): the value before it (the
    // step it began with), the least and most since, its frames (0: none) and the stream they
    // span; the last value, and where the values last began to fall (HUGE_VAL: not falling).
    struct SStep
    {
        double previous = HUGE_VAL;
        double base = 0.0, least = 0.0, most = 0.0, span = 0.0;
        int frames = 0;
        double peak = HUGE_VAL;
    };
    SStep step;
    // The values of the last frames (a ring), for the floor's least height below them.
    static constexpr int RecentFrames = 16;
    double recentValues[RecentFrames] = {};
    int recentCount = 0, recentNext = 0;
    // Moves the queue's floor by the steps of the arrivals' values that frames in pace confirm.
    void FollowSteps(double value, double span);
    // On a path whose jitter hides a step from FollowSteps: a value above the band of the
    // recent ones by more than its width, and frames after it that keep level within that
    // width, well above the band (see FollowJitteredStep). The band's least and width, the
    // least and most since and the frames (0: none) and stream they span.
    struct SBandStep
    {
        double base = 0.0, width = 0.0, least = 0.0, most = 0.0, span = 0.0;
        int frames = 0;
    };
    SBandStep bandStep;
    void FollowJitteredStep(double value, double span);
    // Frames that came steadily late by the same amount, in a row: the sender's positions
    // jumped (it skipped audio, or dropped frames it could not send in time), not the path.
    // Their count, least and most lateness (seconds) and the stream they span.
    int lateRun = 0;
    double lateLeast = 0.0, lateMost = 0.0, lateSpan = 0.0;
    bool lateJumped = false; // the frame before the run was not late
    double previousLate = 0.0;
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
    // The lines of the arrivals and of the reads against the precise clock, each over short
    // and long windows (the short ones know a clean path sooner, the long ones a jittery
    // one).
    CDriftLine arrivalLines[2] = {CDriftLine(0.05), CDriftLine(0.5)};
    CDriftLine readLines[2] = {CDriftLine(0.05), CDriftLine(0.5)};
    // Estimate from the start (untimed writes): samples kept beyond one block at the start,
    // the start's offset against the first write (ms) and the block that started.
    System::CPreciseCPUWatch startWatch;
    int initialOffset = 0;
    double startOffset = 0.0;
    int startBlock = 0;
    // After a Flush the estimate keeps the last value it gave until a new measurement exists.
    double lastEstimate = 0.0;
    bool holdEstimate = false;
};

} // namespace Velmo::Audio::IO::TCPIO
