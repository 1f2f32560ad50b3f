/*
 * Queues network audio and MIDI between a writer and the audio thread, and counts each break in
 * what is played. Write stores samples chunk by chunk and notes their size and arrival; Read then
 * decides from these and the ring's fill whether to start, drop old samples, play or stop.
 * Storage, playout rules and timing sit in ring, policy and latency, so a step that moves the
 * ring's contents must also tell the others. Setup comes first, then Reset with the sample rate;
 * around each Read the reader calls SetDriftCompensation before and Correct after.
 */
#include "PluginsFilters/NetMixer/NetworkAudioBuffer.h"

#include "Velmo/Core/Lock.h"
#include "Velmo/System/PreciseCPUWatch.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Velmo::Audio::IO::TCPIO
{

namespace
{

// Samples written under one hold of the lock.
constexpr int WriteChunk = 4096;

} // namespace

double CNetworkAudioBuffer::Now()
{
    // Both values become double before the division; dividing integers would cut the result to
    // whole seconds.
    return double(System::CPreciseCPUWatch::ReadCounter()) / double(System::CPreciseCPUWatch::CounterFrequency);
}

CNetworkAudioBuffer::CNetworkAudioBuffer(int port) : port(port), clientName(NotConnected), serverName(NotConnected)
{
    // Names up to this length are later assigned without allocating while the lock is held.
    clientName.reserve(256);
    serverName.reserve(256);
}

void CNetworkAudioBuffer::Setup(int channels, int capacity)
{
    Core::CLockScope hold(lock);
    ring.Setup(channels, capacity);
    // The policy gets the ring's own capacity, not the requested one, because the ring rounds it
    // up: a request for 3000 gives 4096.
    policy.Resize(ring.GetCapacity());
}

void CNetworkAudioBuffer::Reset(double rate)
{
    // The gap is judged first, since Rewind and the policy's Reset below wipe the playing state
    // and the fill it depends on.
    Core::CLockScope hold(lock);
    // Playback cut by the reset (a reconnect, a new level) is a gap when it leaves audio
    // unplayed, or when a read plays silence before the next start (see Read); a new stream
    // that starts on the next read after all was played goes on without one. A stream that
    // had stopped already counted its gap when it stopped.
    if (policy.IsPlaying() && ring.GetFill() > 0)
        CountGap(&SGapCounters::lost);
    else if (policy.IsPlaying())
        cutByReset = true;
    // Zero stands for an unknown rate: Write then gives all chunks the same end time, and
    // PublishLevels keeps the previous drift.
    sampleRate = std::isfinite(rate) && rate > 0.0 ? rate : 0.0;
    ring.Rewind();
    policy.Reset(sampleRate);
    latency.Reset(sampleRate);
    fillRatio.store(0.0, std::memory_order_relaxed);
    midiActivity.store(0.0, std::memory_order_relaxed);
    ++breaks;
    lastWriteSize = 0;
    writtenSinceRead = 0;
    staleDropped = 0;
    resets.fetch_add(1, std::memory_order_relaxed);
}

void CNetworkAudioBuffer::Write(AudioStreams* streams, int n, const MIDIEvents* events, double sourceEnd,
                                double sentAt)
{
    if (n <= 0)
        return;
    // The lock is held for one chunk at a time, so a reader waits at most for the copy of a
    // chunk, however long the block. A chunk's end in the sender's stream is the block's end
    // less what is still to come.
    const bool timedWrite = std::isfinite(sourceEnd) && sourceEnd >= 0.0;
    // The rate is read under the lock (a reset may change it); a single chunk needs none.
    double rate = 0.0;
    if (n > WriteChunk)
    {
        Core::CLockScope hold(lock);
        rate = sampleRate;
    }
    // With n = 10000 the chunks are 4096, 4096 and 1808 samples. At 48000 Hz and a sourceEnd of
    // 2.0 s, the first has 5904 samples still to come, so its end is 2.0 - 0.123 = 1.877 s. A Read
    // may run between two chunks. The events go with the first chunk only, as their times count
    // from the start of the whole block.
    for (int offset = 0; offset < n; offset += WriteChunk)
    {
        const int count = std::min(WriteChunk, n - offset);
        const double rest = rate > 0.0 ? double(n - offset - count) / rate : 0.0;
        // Clamped at 0 because WriteLocked takes a negative end for an untimed write.
        WriteLocked(streams, offset, count, offset == 0 ? events : nullptr,
                    timedWrite ? std::max(sourceEnd - rest, 0.0) : sourceEnd, sentAt);
    }
    if (n > WriteChunk)
    {
        // Each chunk has left its own size in lastWriteSize, 1808 after the last one of 10000
        // samples.
        Core::CLockScope hold(lock);
        lastWriteSize = n; // the start target allows for the whole block
    }
}

void CNetworkAudioBuffer::WriteLocked(AudioStreams* streams, int offset, int n, const MIDIEvents* events,
                                      double sourceEnd, double sentAt)
{
    Core::CLockScope hold(lock);
    // Must be tested before the audio goes in, while the fill still shows that this write begins a
    // new buffering phase.
    if (!policy.IsPlaying() && ring.GetFill() == 0)
        latency.BufferingBegins();
    if (std::isfinite(sourceEnd) && sourceEnd >= 0.0)
        latency.Arrived(sourceEnd, std::isfinite(sentAt) ? sentAt : Now());
    // Events that arrive while MIDI is disabled are neither stored nor counted as dropped.
    if (events && events->GetCount() > 0 && midiEnabled.load(std::memory_order_relaxed))
        if (const int dropped = ring.WriteMIDI(*events))
            midiDropped.fetch_add(dropped, std::memory_order_relaxed);
    // Disabled audio is still written, as zeros, so the fill and the timing go on as if it were
    // enabled.
    if (ring.WriteAudio(audioEnabled.load(std::memory_order_relaxed) ? streams : nullptr, offset, n))
        CountGap(&SGapCounters::lost); // the oldest unplayed samples were overwritten
    lastWriteSize = n;
    // Capped at 2^30 so that writing for long without a reader cannot overflow the int; the sum
    // exceeds the cap by at most one chunk before it is cut.
    writtenSinceRead = std::min(writtenSinceRead + n, 1 << 30);
}

int64_t CNetworkAudioBuffer::GetStaleDropped()
{
    Core::CLockScope hold(lock);
    return staleDropped;
}

// Raises the chosen cause and the total together, which keeps the dropout count equal to the sum
// of the causes. The caller holds the lock.
void CNetworkAudioBuffer::CountGap(int SGapCounters::*cause)
{
    ++(counters.gaps.*cause);
    ++counters.dropouts;
    PublishCounters();
}

void CNetworkAudioBuffer::CountUnderrunAsLate()
{
    // "Dropouts Reset" may have cleared the underrun meanwhile: the gap is then not counted.
    if (counters.gaps.underruns <= 0)
        return;
    // Only the cause changes: 3 underruns, 1 lost and 7 dropouts become 2, 2 and 7.
    --counters.gaps.underruns;
    ++counters.gaps.lost;
    PublishCounters();
}

void CNetworkAudioBuffer::ResetDropouts()
{
    Core::CLockScope hold(lock);
    counters = SCounters();
    PublishCounters();
    // Correct hands the drift control the sum of underruns and overruns, which starts again from 0
    // here, so its memory of stops is cleared under the same hold.
    policy.Drift().ForgetStops();
}

void CNetworkAudioBuffer::CountLostFrame()
{
    Core::CLockScope hold(lock);
    CountGap(&SGapCounters::lost);
}

double CNetworkAudioBuffer::GetDrainRate()
{
    Core::CLockScope hold(lock);
    return policy.GetDrainRate();
}

bool CNetworkAudioBuffer::IsBurstPending()
{
    Core::CLockScope hold(lock);
    return policy.IsBurstPending();
}

void CNetworkAudioBuffer::SetDriftCompensation(bool compensating)
{
    Core::CLockScope hold(lock);
    const CNetworkDriftControl& drift = policy.Drift();
    policy.SetDriftCorrection(compensating, drift.IsKnown(), drift.IsCorrecting());
}

// Works on what the last Read stored (size, fill, segment, drift), so it belongs after that Read
// on the reader's side.
CNetworkAudioBuffer::SCorrection CNetworkAudioBuffer::Correct(const SConverterFacts& converter)
{
    Core::CLockScope hold(lock);
    CNetworkDriftControl::SFacts facts;
    facts.n = lastReadSize;
    facts.sampleRate = sampleRate;
    facts.playing = policy.IsPlaying();
    facts.resets = GetResets();
    // This sum can also fall: an underrun recounted as late moves to lost, and ResetDropouts
    // zeroes both.
    facts.stops = counters.gaps.underruns + counters.gaps.overruns;
    facts.compensating = converter.compensating;
    facts.compensationSwitches = converter.compensationSwitches;
    facts.ratioInForce = converter.ratioInForce;
    facts.drift = readDrift.drift;
    facts.error = readDrift.error;
    facts.steady = readDrift.steady;
    facts.byFill = readDrift.byFill;
    facts.fill = readFill;
    facts.segment = readSegment;
    facts.burstPending = policy.IsBurstPending();
    facts.drainRate = policy.GetDrainRate();
    // May take the lock a second time, which works because the lock is recursive.
    facts.level = GetTargetLevel();
    CNetworkDriftControl& drift = policy.Drift();
    SCorrection result;
    // Step comes first; the ratio, state and drift read below are those it leaves behind.
    result.give = drift.Step(facts);
    result.ratio = drift.GetRatio();
    result.correcting = drift.IsCorrecting();
    result.drift = drift.GetDisplay();
    // Written under this lock only: both are of one moment.
    result.gaps = GetGapCounters();
    result.dropouts = GetDropouts();
    return result;
}

void CNetworkAudioBuffer::ForgetDrift(bool gapsToo)
{
    Core::CLockScope hold(lock);
    policy.Drift().Forget(gapsToo);
}

bool CNetworkAudioBuffer::Read(AudioStreams& outputs, int n, MIDI::IMIDITarget* target, double readAt)
{
    if (n <= 0)
        return false;
    // Taken before the lock, so that waiting for a chunk to be copied does not make the read look
    // late.
    const double now = std::isfinite(readAt) ? readAt : Now();
    Core::CLockScope hold(lock);
    const double readLate = ring.GetChannels() > 0 ? latency.ReadLateness(now, n, ring.GetCapacity()) : 0.0;
    // NaN marks that there is no timing to judge by; StartPlayback then skips the search for stale
    // audio.
    if (!latency.Staleness(now, readLate, readBehind, readUsual))
        readBehind = std::nan("");
    StartPlayback(n, readLate);
    // The flag is cleared on this read whatever the outcome, and only after StartPlayback had its
    // chance: a new stream that starts right now leaves no gap.
    if (std::exchange(cutByReset, false) && !policy.IsPlaying())
        CountGap(&SGapCounters::underruns); // ran out at the reset and plays silence now
    FollowLevel(n, readLate);
    lastReadSize = n;
    // Measured after the start and the shed, so the fill is the one this read really plays from.
    latency.Measure(now, n, ring.GetFill(), policy.IsPlaying(), readLate);
    PublishLevels(now, n);
    // Both on the fill before this read: the read plays what there is.
    const CNetworkPlayoutPolicy::SRead facts = Facts(n, readLate);
    const bool underrun = policy.Underruns(facts);
    const bool overrun = policy.Overruns(facts);
    PlayOut(outputs, n, target);
    Consume(n, underrun, overrun);
    return policy.IsPlaying();
}

// A snapshot: it must be taken again after a step that changes the ring, as Read does before
// judging underrun and overrun.
CNetworkPlayoutPolicy::SRead CNetworkAudioBuffer::Facts(int n, double readLate) const
{
    CNetworkPlayoutPolicy::SRead facts;
    facts.n = n;
    facts.fill = ring.GetFill();
    facts.lastWrite = lastWriteSize;
    facts.writtenSinceRead = writtenSinceRead;
    facts.readLate = readLate;
    facts.firstRead = latency.GetReadTotal() == 0;
    facts.behind = readBehind;
    facts.usual = readUsual;
    return facts;
}

void CNetworkAudioBuffer::StartPlayback(int n, double readLate)
{
    if (policy.IsPlaying() || ring.GetChannels() <= 0)
        return;
    CNetworkPlayoutPolicy::SRead facts = Facts(n, readLate);
    const int level = policy.StartLevel(facts);
    bool startShort = false;
    // Only a restart after a gap looks for stale audio, and samples dropped here stay dropped even
    // if Start then declines.
    if (policy.RestartsAfterGap() && std::isfinite(readBehind))
        if (const int stale = policy.StaleAtRestart(facts, level, readBehind, readUsual, startShort); stale > 0)
        {
            ring.DropOldest(stale);
            staleDropped += stale;
            facts.fill = ring.GetFill();
            if (policy.TakeLateDrop())
                CountUnderrunAsLate();
        }
    // A negative result means not yet; otherwise it is the number of newest samples to keep.
    const int kept = policy.Start(facts, level, startShort);
    if (kept < 0)
        return;
    ++breaks;
    ring.KeepNewest(kept);
    // facts.fill is still the fill before KeepNewest: with 3000 samples, 500 of them stale, it is
    // 2500, and keeping 2048 reports 452 left out.
    latency.Started(level, n, facts.fill - kept, policy.IsFirstStart());
}

void CNetworkAudioBuffer::FollowLevel(int n, double readLate)
{
    const int shed = policy.Follow(Facts(n, readLate));
    if (shed <= 0)
        return;
    ring.DropOldest(shed);
    // Shedding 480 samples at 48 kHz lets the rest play 10 ms sooner, which the latency estimate
    // has to follow.
    latency.Shed(shed);
    ++breaks;
    CountGap(&SGapCounters::sheds);
}

void CNetworkAudioBuffer::PublishLevels(double now, int n)
{
    // Cleared only once StartPlayback and FollowLevel have been given the count.
    writtenSinceRead = 0;
    const int fill = ring.GetFill();
    const int level = policy.TargetLevel();
    // The ratio may pass 1: a fill of 3072 on a level of 2048 gives 1.5. A level of 0 gives 0
    // instead of a division by zero.
    fillRatio.store(level > 0 ? double(std::max(fill, 0)) / level : 0.0, std::memory_order_relaxed);
    readFill = double(std::max(fill, 0));
    readSegment = breaks;
    const CNetworkLatencyEstimator::SDrift drift = latency.Advance(now, n);
    if (sampleRate > 0.0)
        readDrift = drift;
}

void CNetworkAudioBuffer::PlayOut(AudioStreams& outputs, int n, MIDI::IMIDITarget* target)
{
    const bool playing = policy.IsPlaying();
    ring.CopyOut(outputs, n, playing && audioEnabled.load(std::memory_order_relaxed));
    if (!playing || !target)
        return;
    // Narrows the ring's MIDI to the next n samples; ShowAllMIDI below ends that view, so no
    // return may come between, and due is not to be used after it.
    const MIDIEvents& due = ring.ShowMIDI(n);
    const bool enabled = midiEnabled.load(std::memory_order_relaxed);
    const bool shown = due.GetCount() > 0;
    if (enabled && shown)
        midiActivity.store(1.0, std::memory_order_relaxed);
    else
        midiActivity.store(std::max(midiActivity.load(std::memory_order_relaxed) - n / activityDecay, 0.0),
                           std::memory_order_relaxed);
    // The target runs under the lock, so the time it takes adds to the writer's wait.
    if (enabled && shown)
        target->ReceiveEvents(due);
    ring.ShowAllMIDI();
}

void CNetworkAudioBuffer::Consume(int n, bool underrun, bool overrun)
{
    if (!policy.IsPlaying())
        return;
    // An underrun returns before the overrun test, so one read counts at most one of the two.
    if (underrun)
    {
        ring.Exhaust(n);
        policy.Underran(n);
        latency.Underran();
        CountGap(&SGapCounters::underruns);
        return;
    }
    ring.Advance(n);
    if (overrun)
    {
        policy.Overran();
        CountGap(&SGapCounters::overruns);
    }
}

// Unlike Reset it leaves the reset count and the rate alone, so a reader watching GetResets sees
// no new stream.
void CNetworkAudioBuffer::Flush()
{
    Core::CLockScope hold(lock);
    ring.Empty();
    policy.Flush();
    latency.Flush();
    ++breaks;
}

void CNetworkAudioBuffer::SetClientName(const char* name)
{
    Core::CLockScope hold(lock);
    // A null name is stored as an empty one.
    const char* text = name ? name : "";
    if (clientName != text)
        clientName = text;
}

void CNetworkAudioBuffer::SetServerName(const char* name)
{
    Core::CLockScope hold(lock);
    const char* text = name ? name : "";
    if (serverName != text)
        serverName = text;
}

// Returns a copy made under the lock, which a later SetClientName cannot change.
std::string CNetworkAudioBuffer::GetClientName()
{
    Core::CLockScope hold(lock);
    return clientName;
}

std::string CNetworkAudioBuffer::GetServerName()
{
    Core::CLockScope hold(lock);
    return serverName;
}

void CNetworkAudioBuffer::SetConnected(bool value)
{
    Core::CLockScope hold(lock);
    connected = value;
}

bool CNetworkAudioBuffer::IsConnected()
{
    Core::CLockScope hold(lock);
    return connected;
}

double CNetworkAudioBuffer::GetLatencyEstimate(double extraMs, double pathMs)
{
    Core::CLockScope hold(lock);
    return latency.Estimate(extraMs, pathMs);
}

int CNetworkAudioBuffer::GetTargetLevel()
{
    // A configured target is answered without the lock; 0 means none is set.
    const int configured = policy.GetConfiguredTarget();
    if (configured != 0)
        return configured;
    Core::CLockScope hold(lock);
    return policy.TargetLevel();
}

int CNetworkAudioBuffer::GetChannelsCount()
{
    Core::CLockScope hold(lock);
    return ring.GetChannels();
}

int CNetworkAudioBuffer::GetCapacity()
{
    Core::CLockScope hold(lock);
    return ring.GetCapacity();
}

int CNetworkAudioBuffer::GetFill()
{
    Core::CLockScope hold(lock);
    return ring.GetFill();
}

bool CNetworkAudioBuffer::IsPlaying()
{
    Core::CLockScope hold(lock);
    return policy.IsPlaying();
}

void CNetworkAudioBuffer::SetResamplerDelay(double samples)
{
    Core::CLockScope hold(lock);
    latency.SetResamplerDelay(samples);
}

void CNetworkAudioBuffer::SetWriterBehindAudioThread(bool value)
{
    Core::CLockScope hold(lock);
    policy.SetWriterBehindAudioThread(value);
}

void CNetworkAudioBuffer::SetActivityDecay(double samples)
{
    Core::CLockScope hold(lock);
    // Kept above 0 because PlayOut divides by it; the fallback of 1 clears the activity on the
    // first read without events.
    activityDecay = std::isfinite(samples) && samples > 0.0 ? samples : 1.0;
}

} // namespace Velmo::Audio::IO::TCPIO
