// The connection side of CNetworkClientFilter: the worker's run (connecting, the handshake and
// its round-trip measure, the server's replies, new settings) and its pacing of the blocks it
// codes itself.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

#include "PluginsFilters/NetMixer/LocalAppRegistry.h"
#include "PluginsFilters/NetMixer/NetworkAudioBuffer.h"
#include "PluginsFilters/NetMixer/NetworkClientFilter.h"
#include "Velmo/Core/Lock.h"
#include "Velmo/System/PreciseCPUWatch.h"

namespace Velmo::Audio::DSP::Filters
{

using Core::CLockScope;
using IO::TCPIO::CLocalAppRegistry;
using IO::TCPIO::CNetworkAudioBuffer;

namespace
{

constexpr const char* Connecting = "[CONNECTING...]";
// Pings of a handshake with a server that answers them.
constexpr int HandshakePings = 8;

double ElapsedMs(const System::CPreciseCPUWatch& watch)
{
    return std::max(double(watch.GetElapsedTicks()) * 1000.0 / double(System::CPreciseCPUWatch::CounterFrequency), 0.0);
}

// A text value of the worker's properties, or `fallback`.
std::string Text(const IConstFilterProperties& properties, int index, const char* fallback)
{
    const auto& strings = properties.GetStringValues();
    const StringItem* item = index < strings.GetCount() ? strings.GetValue(index) : nullptr;
    const char* text = item ? item->Get() : nullptr;
    return text ? text : fallback;
}

} // namespace

static_assert(System::CPreciseCPUWatch::CounterFrequency == 1000000000);

void CNetworkClientFilter::WaitUntil(std::atomic<uint32_t>& word, uint32_t seen, int64_t deadline)
{
    const timespec at{time_t(deadline / 1000000000), long(deadline % 1000000000)};
    while (syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, seen, &at, nullptr,
                   FUTEX_BITSET_MATCH_ANY) != 0 &&
           errno == EINTR)
    {
    }
}

bool CNetworkClientFilter::Handshake()
{
    firstStreamSent = false;
    pushedSamples = 0;
    justConnected = false;
    nameTimer = 0;
    serverVersion = 0;
    serverChannels = -1;
    SetStatus(Connecting);
    if (!connection->IsRetryDue() || !connection->Connect())
        return false;
    IO::TCPIO::WriteConnect(message, nickname.c_str());
    System::CPreciseCPUWatch watch;
    watch.Start();
    ++socketSends;
    if (!connection->Send(message))
        return false;
    lastNickname = nickname;
    if (connection->Receive(payload, 1) < 0)
        return false;
    dly = ElapsedMs(watch);
    SetStatus("");
    bool done = true;
    if (IO::TCPIO::ParseMessage(payload, message))
    {
        const IO::TCPIO::SServerReply reply = IO::TCPIO::ReadServerReply(message);
        if (reply.name)
            SetStatus(reply.name->c_str());
        serverVersion = reply.version.value_or(0);
        serverChannels = reply.channels.value_or(-1);
    }
    // A reconnect to the target whose path was measured before: a round trip about as long as
    // that measure (the handshake's own, or else the first ping's: a connection made during an
    // outage waited in it) shows the same path, whose measure stands; the stream then resumes
    // without the further pings' round trips, which cost a long path most of the time its
    // sound takes to come back.
    const auto samePath = [this](double ms) { return pathRoundTrip > 0.0 && ms <= pathRoundTrip * 1.25 + 2.0; };
    if (serverVersion >= 2 && samePath(dly))
        dly = pathRoundTrip = std::min(dly, pathRoundTrip);
    else if (serverVersion >= 2)
    {
        // The least of a few round trips: the first one after connecting also pays for waking
        // both sides, and its half is what the receiver takes as the network's one-way delay.
        double least = HUGE_VAL;
        for (int ping = 0; ping < HandshakePings && done && !samePath(least); ++ping)
        {
            IO::TCPIO::WritePing(message);
            watch.Start();
            ++socketSends;
            done = connection->Send(message) && connection->Receive(payload, 1) == 2 && IO::TCPIO::IsPingReply(payload);
            if (done)
                least = std::min(least, ElapsedMs(watch));
        }
        if (done)
            dly = pathRoundTrip = samePath(least) ? std::min(least, pathRoundTrip) : least;
    }
    else
        SetServerLatency(0.0);
    // Audio queued before the connection is stale (a gap in a stream that ran before it).
    CountLost(worker.ClearPending());
    justConnected = true;
    return done;
}

void CNetworkClientFilter::RunConnection()
{
    const int64_t wakes = blockWakes.load();
    int frames = 0; // Stream frames of this run
    // The audio thread adds no frame while the worker runs, and the frames it added go
    // first: frames stay in order.
    std::unique_lock<std::mutex> sending(sendLock);
    std::unique_lock<std::mutex> wire(wireLock);
    DrainWire();
    PullPacket();
    for (int rounds = 0; !stop; ++rounds)
    {
        if (packetChanged.exchange(false))
            handshakeDone = false;
        const IConstFilterProperties& properties = worker.GetWorkerProperties();
        const auto& values = properties.GetParamValues();
        bool attached;
        {
            CLockScope hold(lock);
            attached = localBuffer != nullptr;
        }
        if (values.GetCount() >= ParamCount)
        {
            compression = int(std::lround(std::clamp(values.GetValue(ParamCompression), 0.0, 5.0)));
            const bool on = values.GetValue(ParamSend) > 0.5;
            const int newScope = int(std::lround(std::clamp(values.GetValue(ParamScope), 0.0, 2.0)));
            const int newPort = int(std::lround(std::clamp(values.GetValue(ParamPort), 0.0, 65535.0)));
            const std::string newHost = newScope == 2 ? Text(properties, 1, "localhost") : "localhost";
            if (newPort != port || newHost != host || newScope != scope || !on)
            {
                port = newPort;
                host = newHost;
                scope = newScope;
                streamBegun = false;
                ReplaceConnection(nullptr);
                ReleaseLocalBuffer();
                attached = false;
                handshakeDone = false;
                dly = 0.0;
                pathRoundTrip = 0.0;
                SetServerLatency(0.0);
                serverChannels = -1;
                SetStatus(CNetworkAudioBuffer::NotConnected);
            }
            sendOn = on;
            const std::string name = Text(properties, 0, "Anonymous");
            if (name != nickname)
            {
                nickname = name;
                CLockScope hold(lock);
                if (localBuffer)
                    localBuffer->SetClientName(nickname.c_str());
            }
        }
        if (sendOn && scope == 0 && !attached)
        {
            if (CNetworkAudioBuffer* buffer = CLocalAppRegistry::GetInstance().AcquireSender(port))
            {
                buffer->Reset(sampleRate);
                buffer->SetClientName(nickname.c_str());
                CLockScope hold(lock);
                localBuffer = buffer;
                newAttachment = true;
            }
        }
        else if (sendOn && scope > 0 && !connection && !host.empty())
        {
            const bool network = scope == 2;
            ReplaceConnection(std::make_unique<IO::TCPIO::CTCPClientConnection>(
                host.c_str(), port, network ? 5000 : 1000, network ? 2000 : 1000, network ? 2000 : 1000));
            LimitSendQueue();
            handshakeDone = false;
        }
        if (connection && !stop)
        {
            if (!handshakeDone)
            {
                handshakeDone = Handshake();
                if (!handshakeDone)
                    connection->Close();
                // The packet taken before the handshake is stale: take what came since.
                PullPacket();
            }
            if (flushPending.exchange(false) && handshakeDone)
            {
                IO::TCPIO::WriteFlush(message);
                ++socketSends;
                if (!connection->Send(message))
                    handshakeDone = false;
            }
            if (handshakeDone && worker.GetWorkerQueuedCount() > 0)
            {
                if (SendStream())
                    ++frames;
                else
                {
                    handshakeDone = false;
                    connection->Close();
                }
            }
        }
        worker.ClearWorkerVariations();
        {
            std::lock_guard<std::mutex> hold(outputLock);
            if (publishedStatus != status)
                publishedStatus = status;
        }
        // After 64 rounds the rest stays queued for the next run: a block taken now would be
        // dropped by that run's first take, and direct sends wait while blocks are queued.
        if (rounds + 1 >= 64)
            break;
        PullPacket();
        if (worker.GetWorkerQueuedCount() <= 0)
            break;
    }
    // Every reply waiting (the audio thread wakes the worker only now and then). They are
    // read without sendLock, so that the audio thread goes on sending its blocks itself
    // meanwhile: reading and writing one socket do not meet, and only this thread replaces or
    // closes the connection (under the lock, below).
    UpdateDirectState();
    wire.unlock();
    sending.unlock();
    const bool readFailed = !ReadReplies();
    sending.lock();
    wire.lock();
    DrainWire();
    if (readFailed && connection)
    {
        // The reply stream broke off: the stream restarts with a handshake.
        handshakeDone = false;
        connection->Close();
    }
    UpdateDirectState();
    // One coded frame of a running stream, nothing left queued: the next block is due a
    // period after this one came.
    const bool pace = frames == 1 && streamSamples > 0 && compression != 0 && packetSize == 0 && !stop && sendOn &&
                      scope > 0 && connection && handshakeDone && firstStreamSent && !directReady && !directFailed &&
                      sampleRate > 0.0 && worker.GetQueuedCount() == 0;
    const int samples = streamSamples;
    wire.unlock();
    sending.unlock();
    servedWakes = wakes;
    if (pace)
        PaceBlocks(samples);
}

bool CNetworkClientFilter::ReadReplies()
{
    for (int replies = 0; replies < 256 && connection && handshakeDone && !stop && connection->HasDataWaiting(); ++replies)
    {
        const int64_t read = connection->Receive(payload, 0, false);
        if (read < 0)
            return false;
        if (read == 0)
            break;
        if (!IO::TCPIO::ParseMessage(payload, message))
            continue;
        const IO::TCPIO::SServerReply reply = IO::TCPIO::ReadServerReply(message);
        if (reply.name)
        {
            SetStatus(reply.name->c_str());
            std::lock_guard<std::mutex> hold(outputLock);
            publishedStatus = status;
        }
        if (reply.latencyMs)
            SetServerLatency(*reply.latencyMs);
        if (reply.channels)
            serverChannels = *reply.channels;
    }
    return true;
}

void CNetworkClientFilter::PaceBlocks(int samples)
{
    const int64_t period = int64_t(double(samples) * 1e9 / sampleRate);
    // How long after its due time a block is waited for on the clock: what a host's callbacks
    // commonly jitter by, short against the path's own delay, since each paced block may wait
    // that long (the receiver cannot see it). A later block costs one wake-up.
    const int64_t margin = 20000 + period / 128;
    // The server's replies are read five times a second, as the audio thread's own sends
    // wake the worker for them.
    const int64_t repliesEvery = int64_t(sampleRate * 0.2);
    int64_t sinceReplies = 0;
    bool failed = false;
    const auto irregular = [this] { return stop || flushPending || packetChanged || worker.HasPendingProperties(); };
    // When the next block should come: the last one's time plus a period, followed closely
    // when blocks come earlier (no block waits longer than it must) and slowly when they come
    // later (one late block does not shift the blocks after it), so the host's clock drift
    // is followed too.
    int64_t expected = queuedAt.load();
    pacing = PacingTimed;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    while (!irregular())
    {
        uint32_t seen = kick.load();
        const int64_t due = expected + period;
        // A block already waiting (the host ran early) goes at once.
        if (worker.GetQueuedCount() < samples)
            WaitUntil(kick, seen, due + margin);
        if (irregular())
            break;
        if (worker.GetQueuedCount() < samples)
        {
            // Late: the audio thread wakes this thread once it has queued the block (within a
            // few periods, else the host has stopped).
            seen = kick.load();
            pacing = PacingWaiting;
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (worker.GetQueuedCount() < samples)
                WaitUntil(kick, seen, due + 4 * period);
            pacing = PacingTimed;
            if (irregular() || worker.GetQueuedCount() < samples)
                break;
            ++lateFrames;
        }
        const int64_t came = queuedAt.load();
        expected = came <= due ? came : due + (came - due) / 8;
        std::unique_lock<std::mutex> sending(sendLock);
        std::unique_lock<std::mutex> wire(wireLock);
        DrainWire();
        if (!connection || !handshakeDone)
            break;
        PullPacket();
        failed = worker.GetWorkerQueuedCount() > 0 && !SendStream();
        worker.ClearWorkerVariations();
        if (failed)
        {
            handshakeDone = false;
            connection->Close();
            break;
        }
        ++pacedFrames;
        if (streamSamples != samples)
            break;
        wire.unlock();
        sending.unlock();
        if ((sinceReplies += samples) >= repliesEvery)
        {
            sinceReplies = 0;
            if (!ReadReplies())
            {
                sending.lock();
                wire.lock();
                handshakeDone = false;
                connection->Close();
                failed = true;
                break;
            }
        }
    }
    pacing = PacingOff;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // A block queued while the audio thread saw the pacing woke nobody; a failed stream needs
    // a new connection.
    if (failed || worker.GetQueuedCount() > 0)
        worker.TriggerTask();
}
} // namespace Velmo::Audio::DSP::Filters
