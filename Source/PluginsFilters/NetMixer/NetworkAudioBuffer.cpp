#include "PluginsFilters/NetMixer/NetworkAudioBuffer.h"

#include "Velmo/Core/Lock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Velmo::Audio::IO::TCPIO
{

namespace
{

// Seconds of stream in each part of a timeline's history.
constexpr double OriginPart = 0.5;
// A timeline whose least values stood this many seconds above its origin for two parts in a
// row moved: a sender or a host dropped a period or more. Above the least arrival's and
// wake-up's jitter of a loaded machine over a part, below a short period (0.67 ms).
constexpr double OriginShift = 0.00025;
// Playback settles on its level over two windows of this many seconds (each at least 8
// reads): when the least fill before a read over both stayed this cushion or more above the
// level, the excess is shed, so a burst adds latency for half a second, not until the next
// dropout. Two windows keep the late writes of a sender that is late now and then in the
// evidence.
constexpr double SettleWindow = 0.25;
constexpr int SettleCushion = 32;
// The fastest a sender's clock drift moves the fill, per played sample (the drift tracking
// ignores more). A rise of the least fill faster than this is a burst.
constexpr double MaxDriftRate = 0.001;
// Seconds a read may run behind the reader's timeline and still count as catching up.
constexpr double MaxLateRead = 0.5;
// Samples written under one hold of the lock.
constexpr int WriteChunk = 4096;
// The least cushion kept above one block once an underrun showed that the host runs a read
// before the sender's block of the period before has come (JACK running two periods back to
// back, a sender's period run late): the late block plays when it comes, and the next late one
// finds the cushion waiting.
constexpr int MinJitterCushion = 64;
// Seconds of steady playback before a cushion drains, the least and the most (the hold
// doubles for a host that underruns again within `DrainProof` seconds of a drain, halves for
// one that ran longer); the resampler's ratio change that drains it, in samples per played
// sample (1.7 cents: unheard, and no more than a clock's drift); what is left above one block
// for the resampler's blocks of a sample more or less.
constexpr double DrainHold = 4.0;
constexpr double MaxDrainHold = 64.0;
constexpr double DrainProof = 30.0;
constexpr double MaxDrainRate = 0.001;
constexpr int DrainKeep = 4;

// Frames that each came this much later than their place on the sender's timeline, beyond
// their own length, and by the same amount within `LateSpread`, `LateFrames` of them in a
// row over at least `LateStream` seconds of stream, mean that the sender's positions jumped:
// it skipped audio or dropped frames it could not send in time. The timeline follows at once,
// so that the measured latency follows the audio (a path whose delay grows shows a growing
// lateness, frames that catch up a falling one).
constexpr double LateMargin = 0.001;
constexpr double LateSpread = 0.001;
constexpr int LateFrames = 4;
constexpr double LateStream = 0.01;

// Events whose line against the precise clock runs further from it than this (1 %) do not keep
// to real time: their drift is not measured from their timing.
constexpr double RealTimeSlope = 0.01;

} // namespace

double CNetworkAudioBuffer::Now()
{
    return double(System::CPreciseCPUWatch::ReadCounter()) / double(System::CPreciseCPUWatch::CounterFrequency);
}

bool CNetworkAudioBuffer::SRecentMinimum::Add(double value, double span, double window)
{
    if (value < current)
        current = value;
    used += span;
    if (used < window)
        return false;
    previous = current;
    current = HUGE_VAL;
    used = 0.0;
    return true;
}

void CNetworkAudioBuffer::STimeline::Clear()
{
    count = 0;
    open = HUGE_VAL;
    openAt = openUsed = position = slope = 0.0;
    risen = 0;
}

double CNetworkAudioBuffer::STimeline::Get() const
{
    double origin = open == HUGE_VAL ? HUGE_VAL : open + slope * (position - openAt);
    for (int i = 0; i < count; ++i)
        origin = std::min(origin, least[i] + slope * (position - at[i]));
    return origin;
}

void CNetworkAudioBuffer::STimeline::Shift(double seconds)
{
    for (int i = 0; i < count; ++i)
        least[i] += seconds;
    if (open != HUGE_VAL)
        open += seconds;
    risen = 0;
}

void CNetworkAudioBuffer::STimeline::Add(double value, double span)
{
    position += span;
    if (value < open)
    {
        open = value;
        openAt = position;
    }
    openUsed += span;
    if (openUsed < OriginPart)
        return;
    // The part is complete: the origin the earlier ones give, against its least.
    double known = HUGE_VAL;
    for (int i = 0; i < count; ++i)
        known = std::min(known, least[i] + slope * (openAt - at[i]));
    risen = count > 0 && open > known + OriginShift ? risen + 1 : 0;
    if (count == Parts)
    {
        std::copy(least + 1, least + Parts, least);
        std::copy(at + 1, at + Parts, at);
        --count;
    }
    least[count] = open;
    at[count] = openAt;
    ++count;
    open = HUGE_VAL;
    openUsed = 0.0;
    if (risen >= 2)
    {
        // Moved: only the two parts that stood above are kept; the clocks' drift stays.
        std::copy(least + count - 2, least + count, least);
        std::copy(at + count - 2, at + count, at);
        count = 2;
        risen = 0;
        return;
    }
    if (count < 4)
        return;
    // The drift between the least of the older half and of the newer half, no faster than a
    // clock's drift can be.
    const int half = count / 2;
    const int older = int(std::min_element(least, least + half) - least);
    const int newer = int(std::min_element(least + count - half, least + count) - least);
    if (at[newer] - at[older] >= 2.0 * OriginPart)
        slope = std::clamp((least[newer] - least[older]) / (at[newer] - at[older]), -MaxDriftRate, MaxDriftRate);
}

CNetworkAudioBuffer::CNetworkAudioBuffer(int port)
    : port(port), clientName(NotConnected), serverName(NotConnected), midi(std::make_unique<MIDI::CBufferMIDITarget>(0))
{
    clientName.reserve(256);
    serverName.reserve(256);
}

void CNetworkAudioBuffer::Setup(int channels, int capacity)
{
    Core::CLockScope hold(lock);
    channels = std::max(channels, 0);
    capacity = std::max(capacity, 0);
    rings.resize(size_t(channels));
    for (auto& ring : rings)
    {
        ring.SetCount(capacity);
        ring.Clear();
    }
    const int events = std::max(capacity, 1);
    if (midi->GetCapacity() < events)
        midi = std::make_unique<MIDI::CBufferMIDITarget>(events);
    midi->Clear();
    readIndex = 0;
    fill = 0;
    playing = false;
}

void CNetworkAudioBuffer::Reset(double rate)
{
    Core::CLockScope hold(lock);
    readIndex = 0;
    fill = 0;
    playing = false;
    dropoutFlag = false;
    fillRatio.store(0.0, std::memory_order_relaxed);
    ++breaks;
    for (CDriftLine& line : arrivalLines)
        line.Clear();
    for (CDriftLine& line : readLines)
        line.Clear();
    chosenTarget = 0;
    midiActivity.store(0.0, std::memory_order_relaxed);
    lastWriteSize = 0;
    resamplerDelay = 0.0;
    initialOffset = 0;
    startOffset = 0.0;
    startBlock = 0;
    timed = false;
    arrivalOrigin.Clear();
    readOrigin.Clear();
    readTotal = 0;
    lastSourceEnd = 0.0;
    writtenSinceRead = 0;
    haveMeasured = false;
    lateRun = 0;
    jumpAt = -1.0;
    jumpSeconds = 0.0;
    staleDropped = 0;
    lateCount = 0;
    usualLateness = 0.0;
    leastFill.Clear();
    leastFillBefore = HUGE_VAL;
    resets.fetch_add(1, std::memory_order_relaxed);
    settledFill = HUGE_VAL;
    startDeferred = false;
    newStream = true;
    jitterCushion = 0;
    draining = false;
    drainFrom = 0;
    steadyPlay = 0;
    sinceDrain = -1;
    drainHold = DrainHold;
    drainRate = 0.0;
    lastEstimate = 0.0;
    holdEstimate = false;
    sampleRate = std::isfinite(rate) && rate > 0.0 ? rate : 0.0;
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
    for (int offset = 0; offset < n; offset += WriteChunk)
    {
        const int count = std::min(WriteChunk, n - offset);
        const double rest = rate > 0.0 ? double(n - offset - count) / rate : 0.0;
        WriteLocked(streams, offset, count, offset == 0 ? events : nullptr,
                    timedWrite ? std::max(sourceEnd - rest, 0.0) : sourceEnd, sentAt);
    }
    if (n > WriteChunk)
    {
        Core::CLockScope hold(lock);
        lastWriteSize = n; // the start target allows for the whole block
    }
}

void CNetworkAudioBuffer::WriteLocked(AudioStreams* streams, int offset, int n, const MIDIEvents* events,
                                      double sourceEnd, double sentAt)
{
    Core::CLockScope hold(lock);
    if (!playing && fill == 0)
        startWatch.Start();
    if (std::isfinite(sourceEnd) && sourceEnd >= 0.0)
    {
        // The sender had the block's last sample no later than its arrival: the earliest
        // arrival for its position places the sender's timeline.
        const double span = std::max(sourceEnd - lastSourceEnd, 0.0);
        const double value = (std::isfinite(sentAt) ? sentAt : Now()) - sourceEnd;
        arrivalOrigin.Add(value, span);
        timed = true;
        lastSourceEnd = sourceEnd;
        const double late = value - arrivalOrigin.Get();
        lateHistory[lateCount % LateHistory] = late;
        lateCount = lateCount + 1 < 2 * LateHistory ? lateCount + 1 : LateHistory + (lateCount + 1) % LateHistory;
        if (late > span + LateMargin && (lateRun == 0 || (std::max(lateMost, late) - std::min(lateLeast, late) <= LateSpread)))
        {
            lateLeast = lateRun == 0 ? late : std::min(lateLeast, late);
            lateMost = lateRun == 0 ? late : std::max(lateMost, late);
            lateSpan = lateRun == 0 ? span : lateSpan + span;
            ++lateRun;
            if (lateRun >= LateFrames && lateSpan >= LateStream)
            {
                arrivalOrigin.Shift(lateLeast);
                if (jumpAt < 0.0)
                    jumpAt = lastSourceEnd - lateSpan;
                jumpSeconds += lateLeast;
                lateRun = 0;
            }
        }
        else if (late > span + LateMargin)
        {
            lateLeast = lateMost = late; // a new run starts with this frame
            lateSpan = span;
            lateRun = 1;
        }
        else
            lateRun = 0;
        for (CDriftLine& line : arrivalLines)
            line.Add(sourceEnd, value, false);
    }
    if (events && events->GetCount() > 0 && midiEnabled.load(std::memory_order_relaxed))
    {
        for (int i = 0; i < events->GetCount(); ++i)
        {
            const MIDI::IConstMIDIEvent* event = events->GetAt(i);
            if (!event)
                continue;
            MIDI::CMIDIEvent copy(*event);
            copy.time = event->GetTime() + fill;
            if (!midi->ReceiveEvent(copy))
                midiDropped.fetch_add(1, std::memory_order_relaxed);
        }
        midi->Sort();
    }
    const int channels = int(rings.size());
    const int written = streams && audioEnabled.load(std::memory_order_relaxed)
                            ? std::min(streams->GetCount(), channels)
                            : 0;
    for (int c = 0; c < channels; ++c)
    {
        auto& ring = rings[size_t(c)];
        if (ring.size == 0)
            continue;
        DSP::IAudioStream* stream = nullptr;
        if (c < written)
            stream = streams->GetAt(c);
        else if (written == 1)
            stream = streams->GetAt(0); // one stream plays on every channel
        const int stride = stream ? stream->GetStride() : 0;
        const float* samples = stream && stream->GetSamples() ? stream->GetSamples() + ptrdiff_t(offset) * stride : nullptr;
        const int length = stream ? std::max(stream->GetLength() - offset, 0) : 0;
        int index = ring.writeIndex;
        if (samples && stride == 1 && length >= n && n <= ring.size)
        {
            // Contiguous input: at most two copies around the ring's end.
            const int first = (index + 1) & ring.mask;
            const int head = std::min(n, ring.size - first);
            std::memcpy(ring.samples + first, samples, size_t(head) * sizeof(float));
            std::memcpy(ring.samples, samples + head, size_t(n - head) * sizeof(float));
            index = (index + n) & ring.mask;
        }
        else
            for (int i = 0; i < n; ++i)
            {
                index = (index + 1) & ring.mask;
                ring.samples[index] = samples && i < length ? samples[ptrdiff_t(i) * stride] : 0.0f;
            }
        ring.writeIndex = index;
    }
    const int capacity = rings.empty() ? 0 : rings[0].size;
    if (fill + n > capacity && capacity > 0)
        CountGap(lost); // the oldest unplayed samples were overwritten
    fill = std::min(fill + n, capacity);
    lastWriteSize = n;
    writtenSinceRead = std::min(writtenSinceRead + n, 1 << 30);
}

void CNetworkAudioBuffer::DropMIDI(int samples)
{
    midi->SeekTo(-1.0);
    midi->AdvanceTime(double(samples));
}

void CNetworkAudioBuffer::Settle(int n)
{
    const double window = std::max(sampleRate * SettleWindow, 8.0 * n);
    if (!leastFill.Add(double(fill), double(n), window))
        return;
    const double before = leastFillBefore;
    leastFillBefore = leastFill.previous;
    if (before == HUGE_VAL)
        return; // one window so far
    const double evidence = std::min(leastFill.previous, before);
    // Playback needs a block before each read, plus a cushion for jitter (a block once an
    // underrun showed that the host needs one), or the configured level when that is more; the
    // part of the fill that never went below it is shed oldest first. The sender's and the
    // reader's timelines stay, so the measured delay falls by the shed samples, and the
    // estimate from the start is lowered by as many.
    const int level = std::max(configuredTarget.load(std::memory_order_relaxed),
                               n + LeadCushion(n) + std::max(SettleCushion, jitterCushion));
    // Drift moves the evidence (the least of two windows) by at most this much from one
    // window to the next; what rises faster came in a burst. Dips follow as slowly, so the
    // recovery after a late packet is no burst either.
    const double allowance = MaxDriftRate * window;
    int excess = 0;
    if (settledFill == HUGE_VAL)
        excess = int(evidence) - level; // the surplus playback started with
    else if (evidence > settledFill + 2.0 * allowance + SettleCushion)
        excess = int(evidence - std::max(settledFill, double(level)));
    else
    {
        settledFill = std::max(evidence, settledFill - allowance);
        return;
    }
    if (excess < SettleCushion || excess > fill - level)
    {
        settledFill = evidence;
        return;
    }
    settledFill = evidence - excess;
    readIndex = (readIndex + excess) & rings[0].mask;
    fill -= excess;
    DropMIDI(excess);
    chosenTarget = std::max(chosenTarget - excess, level);
    initialOffset = std::max(initialOffset - excess, 0);
    leastFillBefore -= excess;
    ++breaks;
    CountGap(sheds);
}

int64_t CNetworkAudioBuffer::GetStaleDropped()
{
    Core::CLockScope hold(lock);
    return staleDropped;
}

void CNetworkAudioBuffer::CountGap(std::atomic<int>& counter)
{
    counter.fetch_add(1, std::memory_order_relaxed);
    dropouts.fetch_add(1, std::memory_order_relaxed);
}

void CNetworkAudioBuffer::ResetDropouts()
{
    sheds.store(0, std::memory_order_relaxed);
    underruns.store(0, std::memory_order_relaxed);
    overruns.store(0, std::memory_order_relaxed);
    lost.store(0, std::memory_order_relaxed);
    dropouts.store(0, std::memory_order_relaxed);
}

void CNetworkAudioBuffer::CountLostFrame()
{
    CountGap(lost);
}

double CNetworkAudioBuffer::GetDrainRate()
{
    Core::CLockScope hold(lock);
    return drainRate;
}

void CNetworkAudioBuffer::Drain(int n)
{
    drainRate = 0.0;
    steadyPlay = std::min<int64_t>(steadyPlay + n, int64_t(1) << 40);
    if (sinceDrain >= 0)
        sinceDrain = std::min<int64_t>(sinceDrain + n, int64_t(1) << 40);
    if (sampleRate <= 0.0 || !drainAllowed.load(std::memory_order_relaxed))
        return;
    if (jitterCushion > 0 && !draining && double(steadyPlay) >= drainHold * sampleRate)
    {
        // The settling level drops at once; the fill follows as the resampler drains it.
        draining = true;
        drainFrom = jitterCushion;
        jitterCushion = 0;
        sinceDrain = 0;
    }
    if (!draining)
        return;
    const int floor = std::max(configuredTarget.load(std::memory_order_relaxed), n + LeadCushion(n) + DrainKeep);
    if (leastFill.Get() > double(floor))
    {
        drainRate = MaxDrainRate;
        return;
    }
    draining = false;
    chosenTarget =
        std::max(chosenTarget - drainFrom, std::max(configuredTarget.load(std::memory_order_relaxed), n + LeadCushion(n)));
}

int CNetworkAudioBuffer::LeadCushion(int n) const
{
    if (minimumLead <= 0.0 || sampleRate <= 0.0 || n <= 0 || configuredTarget.load(std::memory_order_relaxed) != 0 ||
        rings.empty())
        return 0;
    // Whole blocks: a frame that comes late comes whole. At most a quarter of the ring.
    const double blocks = std::ceil(minimumLead * sampleRate / n - 1e-9) - 1.0;
    return std::clamp(int(std::max(blocks, 0.0)), 0, rings[0].size / 4 / n) * n;
}

bool CNetworkAudioBuffer::IsBurstPending()
{
    Core::CLockScope hold(lock);
    return burstPending;
}

CNetworkAudioBuffer::SGapCounters CNetworkAudioBuffer::GetGapCounters() const
{
    SGapCounters counters;
    counters.underruns = underruns.load(std::memory_order_relaxed);
    counters.overruns = overruns.load(std::memory_order_relaxed);
    counters.sheds = sheds.load(std::memory_order_relaxed);
    counters.lost = lost.load(std::memory_order_relaxed);
    return counters;
}

void CNetworkAudioBuffer::Stop()
{
    playing = false;
    dropoutFlag = true;
}

bool CNetworkAudioBuffer::Read(AudioStreams& outputs, int n, MIDI::IMIDITarget* target, double readAt)
{
    if (n <= 0)
        return false;
    const double now = std::isfinite(readAt) ? readAt : Now();
    Core::CLockScope hold(lock);
    const int channels = int(rings.size());
    // A host that stalled and now catches up reads late: what arrived meanwhile is in the fill
    // but no surplus. Known from the reader's timeline, with timed writes; a host later than
    // half a second is no longer catching up.
    readLate = 0.0;
    if (timed && sampleRate > 0.0 && readOrigin.Known() && channels > 0)
        readLate = std::clamp((now - double(readTotal + n) / sampleRate - readOrigin.Get()) * sampleRate, 0.0,
                              std::min(double(rings[0].size), MaxLateRead * sampleRate));
    // The level holds the minimum lead's cushion, and after an underrun one for the host's
    // jitter as well.
    const int target0 = std::max(
        {configuredTarget.load(std::memory_order_relaxed), n, lastWriteSize, n + LeadCushion(n) + jitterCushion});
    // A new stream's first frames often come together (a sender's first frames after it
    // connected): more than a frame since the last read of a host on time does not tell when
    // the next ones come, so playback starts a read later, on the timing the frames keep then.
    // Started now it would keep only the newest block and underrun at the next read when the
    // frames come after the reads (one block is no cushion), or, kept whole, hold the rest in
    // surplus when they come before them. A restart after a gap does not wait (it keeps its
    // cushion), nor a host a block late or more (what came meanwhile is its own delay), nor a
    // first read that finds the stream there.
    const bool together = readTotal > 0 && readLate < double(n) && writtenSinceRead > std::max(n, lastWriteSize);
    // A restart after a gap plays audio that is still current: samples whose frames came so
    // late that they would play later than the level allows (a path that held the stream
    // and now lets it through a little at a time) are left out, and playback waits for the
    // frames that follow them. Only the newest samples that fit under the level stay; a
    // restart on fewer than the level needs at least half of it (and a block), and the late
    // frames behind them fill it up as they come.
    bool startShort = false;
    if (!playing && dropoutFlag && timed && sampleRate > 0.0 && arrivalOrigin.Known() && channels > 0)
    {
        const double behind = (now - arrivalOrigin.Get() - lastSourceEnd) * sampleRate - resamplerDelay - readLate;
        const double allowance = double(std::max(lastWriteSize, n)) + (LateMargin + usualLateness) * sampleRate;
        const int stale = int(std::clamp(behind - allowance, 0.0, double(target0)));
        const int room = target0 - stale;
        if (fill > room)
        {
            const int drop = fill - room;
            fill = room;
            DropMIDI(drop);
            staleDropped += drop;
        }
        startShort = stale > 0 && fill == room && room >= std::max(n, target0 / 2);
    }
    if (!playing && fill >= target0 && channels > 0 && together && newStream && !startDeferred)
        startDeferred = true;
    else if (!playing && channels > 0 && (fill >= target0 || startShort))
    {
        startDeferred = newStream = false;
        ++breaks;
        startWatch.Stop();
        // A late start keeps what came while the host was late, so that the delay on the
        // reader's timeline is the level's, as on time: at most what came since the last read
        // beyond a block. A whole process that runs behind real time (a loaded machine, a
        // test in lockstep) reads late on the real clock with no more than a block in between.
        const int caughtUp = std::min(int(readLate), std::max(writtenSinceRead - n, 0));
        const int kept = std::min(fill, target0 + caughtUp);
        const int excess = fill - kept;
        playing = true;
        DropMIDI(excess);
        fill = kept;
        readIndex = (rings[0].writeIndex - kept + 1) & rings[0].mask;
        chosenTarget = target0;
        leastFill.Clear();
        leastFillBefore = HUGE_VAL;
        settledFill = HUGE_VAL;
        if (!timed)
            holdEstimate = false;
        startBlock = n;
        steadyPlay = 0;
        initialOffset = std::max(target0 - n, 0);
        if (!dropoutFlag)
        {
            if (sampleRate > 0.0)
            {
                const double elapsedMs = double(startWatch.GetElapsedTicks()) * 1000.0 /
                                         double(System::CPreciseCPUWatch::CounterFrequency);
                startOffset = std::min(elapsedMs - double(initialOffset + excess) / sampleRate * 1000.0,
                                       double(n) / sampleRate * 1000.0);
            }
            else
                startOffset = 0.0;
        }
    }
    burstPending = false;
    drainRate = 0.0;
    if (playing && channels > 0)
    {
        Settle(n);
        Drain(n);
        // Above the settled level by more than a packet's jitter and what drift could have
        // added since: a burst that settling will shed once it has proved itself.
        const double window = std::max(sampleRate * SettleWindow, 8.0 * n);
        burstPending = settledFill != HUGE_VAL &&
                       fill > settledFill + std::max(lastWriteSize, n) + 2.0 * MaxDriftRate * window + SettleCushion;
    }
    if (sampleRate > 0.0)
    {
        // A host runs a block no earlier than the block's end on its timeline.
        readOrigin.Add(now - double(readTotal + n) / sampleRate, n / sampleRate);
        if (playing && timed && arrivalOrigin.Known())
        {
            // Moves of less than a sample (the origins' jitter) are not reported: the value
            // goes to the host and to the sender, which should not hear of every one.
            // Samples from before a jump of the sender's positions still play on its old
            // timeline.
            if (jumpAt >= 0.0 && lastSourceEnd - (double(fill) + resamplerDelay) / sampleRate >= jumpAt - 1e-9)
            {
                jumpAt = -1.0;
                jumpSeconds = 0.0;
            }
            const double delay = (readOrigin.Get() - arrivalOrigin.Get() - lastSourceEnd) * sampleRate +
                                 double(readTotal) + resamplerDelay + double(fill) +
                                 (jumpAt >= 0.0 ? jumpSeconds * sampleRate : 0.0);
            // The newest sample arrived before this read, so the one played waited at least
            // the rest of the fill: less, and the sender ran ahead of real time (see
            // GetLatencyEstimate). Such a value does not replace a real one.
            const bool plausible = delay >= resamplerDelay + double(fill) - 1.5 * n - readLate;
            if (!haveMeasured || (plausible && std::fabs(delay - measuredDelay) >= 1.0))
                measuredDelay = delay;
            haveMeasured = haveMeasured || plausible;
            holdEstimate = holdEstimate && !plausible;
        }
    }
    readTotal += n;
    writtenSinceRead = 0;
    const int level = GetTargetLevel();
    fillRatio.store(level > 0 ? double(std::max(fill, 0)) / level : 0.0, std::memory_order_relaxed);
    plainFill.store(double(std::max(fill, 0)), std::memory_order_relaxed);
    fillSegment.store(breaks, std::memory_order_relaxed);
    if (sampleRate > 0.0)
    {
        // The reads' line, and the drift of the arrivals' against it: each clock's best known.
        for (CDriftLine& line : readLines)
            line.Add(double(readTotal) / sampleRate, now - double(readTotal) / sampleRate, false);
        const auto best = [](const CDriftLine* lines) {
            return lines[0].SlopeError() <= lines[1].SlopeError() ? &lines[0] : &lines[1];
        };
        const CDriftLine* arrivals = best(arrivalLines);
        const CDriftLine* reads = best(readLines);
        const double error = std::hypot(arrivals->SlopeError(), reads->SlopeError());
        const bool known = std::isfinite(error);
        const bool steady = timed && known && std::fabs(arrivals->Slope()) <= RealTimeSlope &&
                            std::fabs(reads->Slope()) <= RealTimeSlope;
        driftByFill.store(!timed || (known && !steady), std::memory_order_relaxed);
        measuredDrift.store(steady ? reads->Slope() - arrivals->Slope() : 0.0, std::memory_order_relaxed);
        measuredDriftError.store(steady ? error : HUGE_VAL, std::memory_order_relaxed);
        driftSteady.store(steady, std::memory_order_relaxed);
    }
    const bool underrun = fill < n;
    const bool overrun = fill - readLate > chosenTarget * overrunFactor;

    const int outputs0 = outputs.GetCount();
    const int m = std::min(n, fill);
    int copied = 0;
    if (playing && audioEnabled.load(std::memory_order_relaxed) && m > 0)
    {
        copied = std::min(outputs0, channels);
        for (int c = 0; c < copied; ++c)
        {
            DSP::IAudioStream* out = outputs.GetAt(c);
            if (!out)
                continue;
            float* samples = out->GetSamplesForWrite();
            const int stride = out->GetStride();
            const int length = std::min(out->GetLength(), n);
            const auto& ring = rings[size_t(c)];
            if (stride == 1 && length == m && m <= ring.size)
            {
                const int first = readIndex & ring.mask;
                const int head = std::min(m, ring.size - first);
                std::memcpy(samples, ring.samples + first, size_t(head) * sizeof(float));
                std::memcpy(samples + head, ring.samples, size_t(m - head) * sizeof(float));
            }
            else
                for (int i = 0; i < length; ++i)
                    samples[ptrdiff_t(i) * stride] = i < m ? ring.samples[(readIndex + i) & ring.mask] : 0.0f;
        }
        if (copied == 1)
        {
            DSP::IAudioStream* first = outputs.GetAt(0);
            for (int c = 1; c < outputs0 && first; ++c)
            {
                DSP::IAudioStream* out = outputs.GetAt(c);
                if (!out)
                    continue;
                const float* from = first->GetSamples();
                float* to = out->GetSamplesForWrite();
                const int length = std::min({out->GetLength(), first->GetLength(), n});
                for (int i = 0; i < length; ++i)
                    to[ptrdiff_t(i) * out->GetStride()] = from[ptrdiff_t(i) * first->GetStride()];
            }
            copied = outputs0;
        }
    }
    for (int c = copied; c < outputs0; ++c)
        if (DSP::IAudioStream* out = outputs.GetAt(c))
        {
            float* samples = out->GetSamplesForWrite();
            const int length = std::min(out->GetLength(), n);
            for (int i = 0; i < length; ++i)
                samples[ptrdiff_t(i) * out->GetStride()] = 0.0f;
        }

    if (playing && target)
    {
        midi->SeekTo(double(n));
        const bool enabled = midiEnabled.load(std::memory_order_relaxed);
        const bool shown = midi->GetEvents().GetCount() > 0;
        if (enabled && shown)
            midiActivity.store(1.0, std::memory_order_relaxed);
        else
            midiActivity.store(std::max(midiActivity.load(std::memory_order_relaxed) - n / activityDecay, 0.0),
                               std::memory_order_relaxed);
        if (enabled && shown)
            target->ReceiveEvents(midi->GetEvents());
        midi->SeekTo(-1.0);
    }
    if (playing && channels > 0)
    {
        DropMIDI(n);
        if (underrun)
        {
            fill = 0;
            Stop();
            CountGap(underruns);
            // The host ran this read before the block it needed had come: the restart and
            // the settling keep a block's cushion from now on, so that the late block plays
            // when it comes instead of being skipped, and the next late one is no gap. The
            // latency grows by the cushion and is measured as it is.
            jitterCushion = std::max(n, MinJitterCushion);
            // The lateness the path's frames usually had before this gap (nine in ten came no
            // later): the restart does not count it as staleness.
            const int known = std::min(lateCount, LateHistory);
            if (known > 0)
            {
                double recent[LateHistory];
                std::copy(lateHistory, lateHistory + known, recent);
                std::nth_element(recent, recent + known * 9 / 10, recent + known);
                usualLateness = std::max(recent[known * 9 / 10], 0.0);
            }
            draining = false;
            if (sinceDrain >= 0)
                drainHold = double(sinceDrain) < DrainProof * sampleRate ? std::min(2.0 * drainHold, MaxDrainHold)
                                                                          : std::max(0.5 * drainHold, DrainHold);
            sinceDrain = -1;
        }
        else
        {
            readIndex = (readIndex + n) & rings[0].mask;
            fill -= n;
            if (overrun)
            {
                Stop();
                CountGap(overruns);
            }
        }
    }
    return playing;
}

void CNetworkAudioBuffer::Flush()
{
    Core::CLockScope hold(lock);
    fill = 0;
    playing = false;
    startDeferred = false;
    newStream = true;
    dropoutFlag = true;
    midi->Clear();
    arrivalOrigin.Clear(); // the sender dropped what it had queued: its positions jump
    for (CDriftLine& line : arrivalLines)
        line.Clear();
    ++breaks;
    haveMeasured = false;
    lateRun = 0;
    jumpAt = -1.0;
    jumpSeconds = 0.0;
    holdEstimate = true;
}

void CNetworkAudioBuffer::SetClientName(const char* name)
{
    Core::CLockScope hold(lock);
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
    // A sample played from the newest kept at the start waited at least the kept samples
    // beyond the block and the resampler's delay. A measured delay far below that comes from
    // a sender running ahead of real time (a burst, a file): there is no timeline to measure
    // against, and until a real measurement exists the estimate from the start stands in.
    if (holdEstimate)
        return lastEstimate;
    if (timed && haveMeasured)
    {
        // Not rounded: a fraction of the path's delay is as real as the rest.
        const double path = std::isfinite(pathMs) && pathMs > 0.0 ? std::min(pathMs, 60000.0) * 0.001 * sampleRate : 0.0;
        lastEstimate = std::max(measuredDelay + path, 0.0);
        return lastEstimate;
    }
    double rounded = 0.0;
    if (startBlock > 0)
    {
        const double s = (extraMs + startOffset) * sampleRate * 0.001;
        const double k = std::ceil(std::max(s, 0.0) / startBlock - 0.4);
        rounded = std::isfinite(k) ? k * startBlock : 0.0;
    }
    lastEstimate = std::max(double(initialOffset) + resamplerDelay + rounded, 0.0);
    return lastEstimate;
}

int CNetworkAudioBuffer::GetTargetLevel()
{
    const int configured = configuredTarget.load(std::memory_order_relaxed);
    if (configured != 0)
        return configured;
    Core::CLockScope hold(lock);
    return chosenTarget;
}

int CNetworkAudioBuffer::GetChannelsCount()
{
    Core::CLockScope hold(lock);
    return int(rings.size());
}

int CNetworkAudioBuffer::GetCapacity()
{
    Core::CLockScope hold(lock);
    return rings.empty() ? 0 : rings[0].size;
}

int CNetworkAudioBuffer::GetFill()
{
    Core::CLockScope hold(lock);
    return fill;
}

bool CNetworkAudioBuffer::IsPlaying()
{
    Core::CLockScope hold(lock);
    return playing;
}

void CNetworkAudioBuffer::SetResamplerDelay(double samples)
{
    Core::CLockScope hold(lock);
    resamplerDelay = std::isfinite(samples) && samples > 0.0 ? samples : 0.0;
}

void CNetworkAudioBuffer::SetMinimumLead(double seconds)
{
    Core::CLockScope hold(lock);
    minimumLead = std::isfinite(seconds) && seconds > 0.0 ? std::min(seconds, 1.0) : 0.0;
}

void CNetworkAudioBuffer::SetActivityDecay(double samples)
{
    Core::CLockScope hold(lock);
    activityDecay = std::isfinite(samples) && samples > 0.0 ? samples : 1.0;
}

} // namespace Velmo::Audio::IO::TCPIO
