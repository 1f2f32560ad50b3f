// The send path of CNetworkClientFilter: the sending thread that writes the frames the audio
// thread builds, the limits of what waits to be sent, the audio thread's pace against real
// time, and the "Stream" frames the worker builds and sends.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "PluginsFilters/NetMixer/MIDIDataSerializer.h"
#include "PluginsFilters/NetMixer/NetworkClientFilter.h"
#include "Velmo/System/PreciseCPUWatch.h"

namespace Velmo::Audio::DSP::Filters
{

using Serialization::CMemDataObject;

namespace
{

// The most audio a stream keeps waiting to be sent, in seconds (at least two packets): over a
// link slower than the stream the oldest frames are dropped unsent, so the delay stays
// bounded and comes back when the link does. The kernel's share: about one packet written and
// not sent, in a send buffer of this many seconds of the stream (room for the frames in flight
// on a long path; the kernel doubles it).
constexpr double MaxSendQueueSeconds = 0.05;
constexpr double SendBufferSeconds = 0.125;
constexpr int MinSendBufferBytes = 16384;
// Seconds over which the audio thread's pace is compared with real time.
constexpr double PaceWindowSeconds = 0.25;
// How long the sending thread spins for the next frame before it sleeps (ns): long enough to
// catch frames that come together (several blocks of a faster host). It spins only while the
// frames come that close together (within `WireBurstNs`): a stream in real time leaves a
// period between them, which no spin bridges, so it costs one wake-up per frame and no
// spinning (at short periods the spin was a good part of the sending side's CPU).
constexpr int64_t WireSpinNs = 5000;
constexpr int64_t WireBurstNs = 4 * WireSpinNs;

} // namespace

void CNetworkClientFilter::StopWire()
{
    if (!wireStarted)
        return;
    wireQuit = true;
    {
        // A send waiting for room ends at once.
        std::lock_guard<std::mutex> hold(connectionLock);
        if (connection)
            connection->Abort();
    }
    wireWord.fetch_add(1);
    syscall(SYS_futex, FutexWord(wireWord), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, INT_MAX, nullptr, nullptr, 0);
    wireThread.Wait(-1);
    wireStarted = false;
    wireQuit = false;
}

bool CNetworkClientFilter::EnsureWire()
{
    if (wireStarted)
        return true;
    if (!wireFrames)
    {
        wireFrames = std::make_unique<SWireFrame[]>(WireSlots);
        for (uint32_t i = 0; i < WireSlots; ++i)
            wireFrames[i].image.Reserve(frameBytes);
    }
    wireThread.Start(1.0f);
    wireStarted = wireThread.GetThreadId() != 0;
    return wireStarted;
}

bool CNetworkClientFilter::WireEntry(void* self)
{
    static_cast<CNetworkClientFilter*>(self)->RunWire();
    return true;
}

void CNetworkClientFilter::RunWire()
{
    const auto waiting = [this] {
        return wireQuit.load() || (wireHead.load(std::memory_order_acquire) != wireTail.load() && !wireFailed.load());
    };
    int64_t lastSent = 0; // when frames were last sent (ns)
    bool burst = false;   // the last two sends came close together
    while (!wireQuit.load())
    {
        const uint32_t tail = wireTail.load();
        {
            std::lock_guard<std::mutex> hold(wireLock);
            SendWireFrames();
        }
        if (wireTail.load() != tail)
        {
            const int64_t now = System::CPreciseCPUWatch::ReadCounter();
            burst = now - lastSent < WireBurstNs;
            lastSent = now;
        }
        // Frames that come close together go without a wake-up.
        bool ready = waiting();
        const int64_t spinEnd = System::CPreciseCPUWatch::ReadCounter() + WireSpinNs;
        for (int spin = 1; burst && !ready; ++spin)
        {
            __builtin_ia32_pause();
            ready = waiting();
            if (spin % 64 == 0 && System::CPreciseCPUWatch::ReadCounter() > spinEnd)
                break;
        }
        if (ready)
            continue;
        const uint32_t seen = wireWord.load();
        wireSleeping = true;
        // Pairs with the audio thread's fence after it adds a frame: either this sees the
        // frame or that thread sees this one asleep and wakes it.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (!waiting())
            while (syscall(SYS_futex, FutexWord(wireWord), FUTEX_WAIT | FUTEX_PRIVATE_FLAG, seen, nullptr, nullptr, 0) !=
                       0 &&
                   errno == EINTR)
            {
            }
        wireSleeping = false;
    }
}

void CNetworkClientFilter::LimitSendQueue()
{
    if (!connection || sampleRate <= 0.0)
        return;
    const double perSample = double(channels) * sizeof(float);
    const int packet = packetSize > 0 ? packetSize.load() : 256;
    const double packetBytes = perSample * packet + 256.0;
    const double perSecond = perSample * sampleRate;
    notSentShare = std::max(int(packetBytes), 2048);
    connection->SetSendLimits(std::max(int(perSecond * SendBufferSeconds), MinSendBufferBytes), notSentShare);
    bytesPerSample = perSample;
    sendQueueLimit = std::max(int64_t(MaxSendQueueSeconds * sampleRate), int64_t(2 * packet));
}

void CNetworkClientFilter::TrackPace(int n)
{
    const int64_t now = System::CPreciseCPUWatch::ReadCounter();
    const double frequency = double(System::CPreciseCPUWatch::CounterFrequency);
    // A pause between two blocks (a stopped transport, a host waiting for something before it
    // renders) says nothing of the pace: the window starts again after it, and the verdict of
    // the last whole window holds.
    const double sinceLast = paceLast != 0 ? double(now - paceLast) / frequency : 0.0;
    paceLast = now;
    if (paceStart == 0 || (sampleRate > 0.0 && sinceLast > std::max(0.1, 4.0 * double(n) / sampleRate)))
    {
        paceStart = now;
        paceSamples = 0;
    }
    paceSamples += n;
    const double wall = double(now - paceStart) / frequency;
    if (wall < PaceWindowSeconds || sampleRate <= 0.0)
        return;
    realTimeHost.store(double(paceSamples) / sampleRate <= 1.25 * wall, std::memory_order_relaxed);
    paceStart = now;
    paceSamples = 0;
}

bool CNetworkClientFilter::IsStale(int samples, int64_t queuedAfter, int64_t since) const
{
    // Audio of a host faster than real time (a render, a test) has no time to keep: only a
    // host that runs in real time drops audio.
    if (!realTimeHost.load(std::memory_order_relaxed))
        return false;
    // The frame's last sample waits behind what the kernel holds (unsent, or sent and not yet
    // acknowledged) and behind what is queued here ahead of it, when the host runs in real
    // time. A host faster than real time fills both with audio that has not waited long: the
    // wait counts no longer than the oldest audio queued here has been waiting.
    const int64_t limit = sendQueueLimit.load(std::memory_order_relaxed);
    const double perSample = bytesPerSample.load(std::memory_order_relaxed);
    if (limit <= 0 || perSample <= 0.0 || !connection || since <= 0 || sampleRate <= 0.0)
        return false;
    const double waited = double(System::CPreciseCPUWatch::ReadCounter() - since) /
                          double(System::CPreciseCPUWatch::CounterFrequency) * sampleRate;
    const int64_t held = std::max<int64_t>(connection->GetUndeliveredBytes(), 0);
    const double ahead = std::min(waited, double(held) / perSample + double(queuedAfter + samples));
    return ahead > double(std::max(limit, int64_t(2) * lastBlock.load(std::memory_order_relaxed)));
}

void CNetworkClientFilter::SendWireFrames()
{
    for (uint32_t tail = wireTail.load(); !wireFailed.load() && !wireQuit.load(); tail = wireTail.load())
    {
        const uint32_t head = wireHead.load(std::memory_order_acquire);
        if (tail == head)
            return;
        // The oldest frame goes unsent when the audio behind it would wait too long.
        // Frames that carry a change of the header values are always sent.
        const SWireFrame& oldest = wireFrames[tail % WireSlots];
        if (oldest.reusable && IsStale(oldest.samples, int64_t(head - tail - 1) * oldest.samples, oldest.queuedAt))
        {
            ++staleFrames;
            wireTail.store(tail + 1, std::memory_order_release);
            continue;
        }
        const IO::TCPIO::CFrameImageWriter& image = wireFrames[tail % WireSlots].image;
        const size_t size = image.GetFrameSize();
        ++socketSends;
        const int64_t sent = connection ? connection->TrySend(image.GetFrame(), size) : -1;
        bool failed = sent < 0;
        if (!failed && size_t(sent) < size)
        {
            // The socket is full: the slot is given back and the rest waited for here, so the
            // frames after it stay behind it.
            const size_t rest = size - size_t(sent);
            std::memcpy(pendingFrame.data(), image.GetFrame() + sent, rest);
            ++deferredFrames;
            wireTail.store(tail + 1, std::memory_order_release);
            ++socketSends;
            failed = !connection->SendBytes(pendingFrame.data(), rest, false);
        }
        else
            wireTail.store(tail + 1, std::memory_order_release);
        if (failed)
        {
            // The frame is lost (with the ones after it) and the worker reconnects.
            ++lostFrames;
            wireFailed = true;
            ++blockWakes;
            worker.TriggerTask();
            return;
        }
    }
}

void CNetworkClientFilter::DrainWire()
{
    if (wireFailed.exchange(false))
        directFailed = true;
    if (directFailed)
    {
        directFailed = false;
        handshakeDone = false;
        if (connection)
            connection->Close();
    }
    for (uint32_t tail = wireTail.load(); tail != wireHead.load(std::memory_order_acquire); ++tail)
    {
        const IO::TCPIO::CFrameImageWriter& image = wireFrames[tail % WireSlots].image;
        bool sent = connection && handshakeDone;
        if (sent)
        {
            ++socketSends;
            sent = connection->SendBytes(image.GetFrame(), image.GetFrameSize());
        }
        if (!sent)
        {
            ++lostFrames;
            handshakeDone = false;
        }
        wireTail.store(tail + 1, std::memory_order_release);
    }
}

// Starts a Stream frame in `frame` with the timing values that changed since the last one.
void CNetworkClientFilter::BeginStreamFrame(IO::TCPIO::CFrameImageWriter& out, double xdly, bool isSynced, double clko)
{
    out.Begin();
    out.WriteString("msgType", "Stream");
    if (xdly != lastXdly)
        out.WriteDouble("xdly", xdly);
    if (isSynced != lastSynced)
        out.WriteBool("synced", isSynced);
    if (clko != lastClko)
        out.WriteDouble("clko", clko);
}

template <class Writer>
bool CNetworkClientFilter::WriteStreamAudio(Writer& out, int samples)
{
    auto& streams = worker.GetWorkerStreams();
    const int count = serverChannels > 0 ? std::min(streams.GetCount(), serverChannels) : streams.GetCount();
    CAudioData& audio = frameAudio;
    audio.sampleRate = sampleRate;
    audio.SetLayout(uint64_t(samples), count);
    bool allSilent = true;
    for (int c = 0; c < count; ++c)
    {
        IAudioStream* stream = streams.GetAt(c);
        const float* data = stream ? stream->GetSamples() : nullptr;
        bool silent = !sendAudio || worker.IsWorkerSilent() || !data || stream->IsSilent();
        for (int i = 0; !silent && i < samples; ++i)
            if (std::fabs(data[ptrdiff_t(i) * stream->GetStride()]) > 1e-10f)
                break;
            else if (i == samples - 1)
                silent = true;
        CAudioStream& view = audio.channels[c];
        view.data = silent ? nullptr : const_cast<float*>(data);
        view.stride = stream ? stream->GetStride() : 1;
        view.length = samples;
        view.silent = silent;
        allSilent = allSilent && silent;
    }
    bool written = false;
    if (serverVersion >= 1 && (compression != 0 || allSilent))
    {
        if (!encoder || encoderChannels != count)
        {
            encoder = std::make_unique<WavpackStreamSingleFrameEncoder>(count);
            encoderChannels = count;
        }
        encoder->SetSampleRate(sampleRate, samples);
        if (compression <= 1)
            encoder->SetLossless(3);
        else
            encoder->SetLossy(float(compression - 2) / 3.0f, 3);
        if (encoded.size() < size_t(encoder->GetMaxSize(samples)))
            encoded.resize(size_t(encoder->GetMaxSize(samples)));
        const int bytes = encoder->Encode(audio.GetStreams(), encoded.data(), int64_t(encoded.size()), samples);
        if (bytes > 0)
            written = out.WriteBinary("wpsAudio", encoded.data(), uint64_t(bytes));
        if (bytes > 0 && allSilent && compression == 0 && size_t(bytes) <= silentBlock.capacity())
        {
            // The same block serves every silent frame of this shape that the audio thread sends.
            silentBlock.assign(encoded.data(), encoded.data() + bytes);
            silentChannels = count;
            silentSamples = samples;
            silentRate = sampleRate;
        }
    }
    if constexpr (std::is_same_v<Writer, CMemDataObject>)
        if (!written)
        {
            CMemDataObject inner;
            IO::TCPIO::WriteClientAudio(inner, audio, packed);
            written = out.WriteObject("audio", Serialization::CMemDataObjectWriter(&inner));
        }
    for (int c = 0; c < count; ++c)
        audio.channels[c].data = nullptr; // borrowed from the worker's streams
    return written;
}

int64_t CNetworkClientFilter::BlocksIn(int64_t samples) const
{
    return std::max<int64_t>(samples / std::max(lastBlock.load(std::memory_order_relaxed), 1), 1);
}

void CNetworkClientFilter::CountLost(int64_t samples)
{
    if (streamBegun && samples > 0)
        lostFrames += BlocksIn(samples);
}

void CNetworkClientFilter::PullPacket()
{
    // A packet the worker took and did not send (a failed send, a connection that went) is
    // lost with this pull.
    CountLost(heldUnsent);
    previousPull = latestPull;
    latestPull = System::CPreciseCPUWatch::ReadCounter();
    worker.PullBlock(packetSize);
    heldUnsent = worker.GetWorkerQueuedCount();
}

bool CNetworkClientFilter::SendStream()
{
    const int samples = worker.GetWorkerQueuedCount();
    const MIDI::CBufferMIDITarget& midi = worker.GetWorkerMIDI();
    const bool midiOut = ((sendMIDI || clockMode != ClockOff) && midi.GetEvents().GetCount() > 0) || serverVersion < 1;
    const double xdly = sampleRate > 0.0 ? extraDelay / sampleRate * 1000.0 : 0.0;
    const double clko = sampleRate > 0.0 ? clockOffset / sampleRate * 1000.0 : 0.0;
    const bool isSynced = synced;
    if (firstStreamSent && !midiOut && nickname == lastNickname)
    {
        // A plain frame that would wait too long behind what is queued goes unsent (as many
        // gaps as blocks).
        if (xdly == lastXdly && isSynced == lastSynced && clko == lastClko &&
            IsStale(samples, worker.GetQueuedCount(),
                    std::max(workerQueueSince.load(std::memory_order_relaxed), previousPull)))
        {
            staleFrames += BlocksIn(samples);
            streamSamples = 0;
            heldUnsent = 0;
            return true;
        }
        // A running stream's WavPack or silent block goes as a frame built in place, as the
        // audio thread builds its plain ones (the worker holds sendLock, so the frame is free).
        BeginStreamFrame(frame, xdly, isSynced, clko);
        if (WriteStreamAudio(frame, samples) && frame.End())
        {
            ++socketSends;
            if (!connection->SendBytes(frame.GetFrame(), frame.GetFrameSize()))
                return false;
            lastXdly = xdly;
            lastSynced = isSynced;
            lastClko = clko;
            streamSamples = samples;
            heldUnsent = 0;
            return true;
        }
    }
    streamSamples = 0; // not a plain audio frame: no pacing after it
    message.Clear();
    message.WriteString("msgType", "Stream");
    if (serverVersion < 1)
    {
        nameTimer += samples;
        if (nameTimer >= int64_t(2.0 * sampleRate))
        {
            message.WriteBool("sendName", true);
            nameTimer = 0;
        }
    }
    if (nickname != lastNickname)
        message.WriteString("client", nickname.c_str());
    if (!firstStreamSent)
    {
        message.WriteDouble("dly", dly);
        message.WriteDouble("cdly", sampleRate > 0.0 ? double(pushedSamples) * 1000.0 / sampleRate : 0.0);
    }
    if ((!firstStreamSent && xdly != 0.0) || (firstStreamSent && xdly != lastXdly))
        message.WriteDouble("xdly", xdly);
    if ((!firstStreamSent && isSynced) || (firstStreamSent && isSynced != lastSynced))
        message.WriteBool("synced", isSynced);
    if ((!firstStreamSent && clko != 0.0) || (firstStreamSent && clko != lastClko))
        message.WriteDouble("clko", clko);
    WriteStreamAudio(message, samples);
    if (midiOut)
    {
        CMemDataObject inner;
        MIDI::CMIDIDataSerializer(const_cast<MIDI::CBufferMIDITarget*>(&midi)).Serialize(inner);
        message.WriteObject("midi", Serialization::CMemDataObjectWriter(&inner));
    }
    ++socketSends;
    if (!connection->Send(message))
        return false;
    lastNickname = nickname;
    lastXdly = xdly;
    lastSynced = isSynced;
    lastClko = clko;
    firstStreamSent = true;
    streamBegun = true;
    heldUnsent = 0;
    return true;
}
} // namespace Velmo::Audio::DSP::Filters
