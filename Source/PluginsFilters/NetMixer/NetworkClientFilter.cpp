#include "PluginsFilters/NetMixer/NetworkClientFilter.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "PluginsFilters/NetMixer/LocalAppRegistry.h"
#include "Velmo/Core/Lock.h"
#include "PluginsFilters/NetMixer/MIDIDataSerializer.h"
#include "PluginsFilters/NetMixer/NetworkAudioBuffer.h"
#include "PluginsFilters/NetMixer/NetworkMessages.h"
#include "PluginsFilters/NetMixer/WavpackStreamCoding.h"
#include "Velmo/Audio/AudioDataSerialization.h"
#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/ConstFilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/DataModel/Objects/ParamValueToTextWithOffThreshold.h"
#include "Velmo/System/PreciseCPUWatch.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CEnumToText;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::CParamValueToText;
using DataModel::Objects::CParamValueToTextWithOffThreshold;
using DataModel::Objects::CStringInfo;
using IO::TCPIO::CLocalAppRegistry;
using Core::CLockScope;
using IO::TCPIO::CNetworkAudioBuffer;
using Serialization::CMemDataObject;

namespace
{

constexpr const char* NotConnected = "[NOT CONNECTED]";
constexpr const char* Connecting = "[CONNECTING...]";
// Pings of a handshake with a server that answers them.
constexpr int HandshakePings = 8;
// MIDI queue of a send whose MIDI input is never sent: room for the clock and time code of the
// queued blocks (a few hundred events a second at the fastest tempos).
constexpr int ClockMIDICapacity = 1024;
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

CParamInfo Enum(int type, double max, double def, const char* name, const char* items)
{
    return CParamInfo(type, 0.0, max, def, name, "", "", new CEnumToText(items, 0, false));
}

CParamInfo Number(int type, double max, double def, const char* name)
{
    return CParamInfo(type, 0.0, max, def, name, "", "", new CParamValueToText("%.0f", false, "{value}"));
}

double ElapsedMs(const System::CPreciseCPUWatch& watch)
{
    return std::max(double(watch.GetElapsedTicks()) * 1000.0 / double(System::CPreciseCPUWatch::CounterFrequency), 0.0);
}

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

uint32_t* FutexWord(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

static_assert(System::CPreciseCPUWatch::CounterFrequency == 1000000000);

// Sleeps while `word` holds `seen`, until `deadline` at most (ns on the monotonic clock, as
// CPreciseCPUWatch::ReadCounter reads it).
void WaitUntil(std::atomic<uint32_t>& word, uint32_t seen, int64_t deadline)
{
    const timespec at{time_t(deadline / 1000000000), long(deadline % 1000000000)};
    while (syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, seen, &at, nullptr,
                   FUTEX_BITSET_MATCH_ANY) != 0 &&
           errno == EINTR)
    {
    }
}

// A text value of the worker's properties, or `fallback`.
std::string Text(const IConstFilterProperties& properties, int index, const char* fallback)
{
    const auto& strings = properties.GetStringValues();
    const StringItem* item = index < strings.GetCount() ? strings.GetValue(index) : nullptr;
    const char* text = item ? item->Get() : nullptr;
    return text ? text : fallback;
}

// Socket writes this filter made on the calling thread.
thread_local int64_t t_socketSends = 0;

// How long the sending thread spins for the next frame before it sleeps (ns): long enough to
// catch frames that come together (several blocks of a faster host). It spins only while the
// frames come that close together (within `WireBurstNs`): a stream in real time leaves a
// period between them, which no spin bridges, so it costs one wake-up per frame and no
// spinning (at short periods the spin was a good part of the sending side's CPU).
constexpr int64_t WireSpinNs = 5000;
constexpr int64_t WireBurstNs = 4 * WireSpinNs;

} // namespace

CNetworkClientFilter::CNetworkClientFilter(int channels)
    : processInfo(MakeSymmetricProcessInfo(std::max(channels, 1))), channels(std::max(channels, 1))
{
    outsideIdleChanges = true;
    SetOutsideIdleCounter(&serverLatencyStores);
    BuildDescriptors();
}

CNetworkClientFilter::CNetworkClientFilter(const CNetworkClientFilter& source)
    : IFilter(source), CBaseCoreDSPFilter(source), processInfo(source.processInfo), channels(source.channels),
      midiInputSendable(source.midiInputSendable)
{
    outsideIdleChanges = true;
    SetOutsideIdleCounter(&serverLatencyStores);
    extraDelay = source.extraDelay.load();
    synced = source.synced.load();
}

CNetworkClientFilter::~CNetworkClientFilter() { TearDown(); }

void CNetworkClientFilter::BuildDescriptors()
{
    tailSize = -1;
    inputParamInfos.Resize(ParamCount);
    inputParamInfos[ParamSend] = Enum(0, 1, 0, "Send", "Off;On");
    inputParamInfos[ParamScope] = Enum(1, 2, 0, "Send Scope", "Application;Local Machine;Network");
    inputParamInfos[ParamPort] = Number(1, 65535, 8080, "Send Port");
    // 0 sends everything queued at once.
    inputParamInfos[ParamPacket] = CParamInfo(2, 0.0, 4096, 0, "Send Packet", "", "",
                                              new CParamValueToTextWithOffThreshold(0.0, "%.0f", "auto", false, "{value}"));
    inputParamInfos[ParamSendAudio] = Enum(0, 1, 1, "Send Audio", "Off;On");
    inputParamInfos[ParamSendMIDI] = Enum(0, 1, 1, "Send MIDI", "Off;On");
    inputParamInfos[ParamCompression] =
        Enum(1, 5, 0, "Compression", "None;Lossless;Lossy UHD;Lossy HD;Lossy;Lossiest");
    inputParamInfos[ParamClock] = Enum(1, 3, 0, "Send Clock", "Off;Unaltered;Ahead;Roundtrip");
    inputParamInfos[ParamLatencyComp] = Enum(0, 1, 0, "Latency Comp", "Off;On");
    inputStringInfos.Resize(2);
    inputStringInfos[0] = CStringInfo("Nickname", "", "Anonymous");
    inputStringInfos[1] = CStringInfo("Hostname", "", "localhost");
    outputStringInfos.Resize(1);
    outputStringInfos[0] = CStringInfo("Sending To", "", "");
    outputStrings.text.reserve(256);
}

const IConstFilterProductInfo& CNetworkClientFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("NetSend Filter");
    return info;
}

void CNetworkClientFilter::RequestStop()
{
    stop = true;
    KickPacing();
    std::lock_guard<std::mutex> hold(connectionLock);
    if (connection)
        connection->Abort();
}

void CNetworkClientFilter::ReplaceConnection(std::unique_ptr<IO::TCPIO::CTCPClientConnection> next)
{
    {
        std::lock_guard<std::mutex> hold(connectionLock);
        connection.swap(next);
    }
    // The previous connection closes here, outside the lock.
}

void CNetworkClientFilter::ReleaseLocalBuffer()
{
    CNetworkAudioBuffer* released;
    {
        CLockScope hold(lock);
        released = localBuffer;
        localBuffer = nullptr;
    }
    CLocalAppRegistry::GetInstance().ReleaseSender(released);
}

int64_t CNetworkClientFilter::GetSocketSendsOnThisThread() { return t_socketSends; }

void CNetworkClientFilter::TearDown()
{
    stop = true;
    KickPacing();
    if (worker.HasTask())
        worker.StopTask();
    StopWire();
    {
        std::lock_guard<std::mutex> hold(sendLock);
        std::lock_guard<std::mutex> wire(wireLock);
        directReady = false;
        wireFailed = false;
        wireTail = wireHead.load();
        ReplaceConnection(nullptr);
    }
    ReleaseLocalBuffer();
}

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
        ++t_socketSends;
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
            ++t_socketSends;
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
            ++t_socketSends;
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

void CNetworkClientFilter::OnInit(const CFilterInitConfig& config, bool changed)
{
    if (!changed)
        return;
    TearDown();
    serverChannels = -1;
    handshakeDone = false;
    packetChanged = false;
    SetServerLatency(0.0);
    dly = 0.0;
    SetCurrentLatency(0.0);
    clockOffset = 0.0;
    pushedSamples = 0;
    scope = port = -1;
    const int block = std::max(config.maxBlockSize, 4096);
    worker.InitBuffers(channels, block, 4);
    // Without MIDI input to send only the clock and time code go out: a few events per block.
    worker.SetMIDICapacity(midiInputSendable ? 4 * block * 4 : ClockMIDICapacity);
    worker.InitProperties(*this);
    generated = std::make_unique<MIDI::CBufferMIDITarget>(midiInputSendable ? block : ClockMIDICapacity);
    if (!pool)
        pool = std::make_unique<System::CWorkerThreadsPool>(1, 1.0f);
    {
        // A frame of one block of every channel, with room for the keys.
        frameBytes = 4096 + size_t(channels) * (256 + size_t(block) * sizeof(float));
        std::lock_guard<std::mutex> hold(sendLock);
        frame.Reserve(frameBytes);
        pendingFrame.assign(frameBytes, 0);
        // Made again at this size with the sending thread.
        wireFrames.reset();
        wireHead = 0;
        wireTail = 0;
        // WavPack codes a silent block of any length in a few hundred bytes at most.
        silentBlock.reserve(4096 + size_t(channels) * 1024);
        silentBlock.clear();
        silentChannels = silentSamples = 0;
        sinceTrigger = 0;
    }
    {
        // What the worker's first run publishes for a send that is off.
        std::lock_guard<std::mutex> hold(outputLock);
        publishedStatus = NotConnected;
    }
    stop = false;
    // The worker's thread is made only once "Send" is on: a mixer's idle sends cost no
    // thread.
    worker.PrepareTask(&command, pool.get());
    if (sendRequested)
        worker.RequestTaskStart();
}

void CNetworkClientFilter::Reset()
{
    worker.ClearPending();
    flushPending = true;
    WakeWorker();
}

void CNetworkClientFilter::KickPacing()
{
    kick.fetch_add(1);
    syscall(SYS_futex, FutexWord(kick), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, INT_MAX, nullptr, nullptr, 0);
}

void CNetworkClientFilter::WakeWorker()
{
    worker.TriggerTask();
    if (pacing.load() != PacingOff)
        KickPacing();
}

void CNetworkClientFilter::ApplySendParams(const Containers::IConstValueVector<double>& values)
{
    if (values.GetCount() < ParamCount)
        return;
    const int packet = int(std::lround(std::clamp(values.GetValue(ParamPacket), 0.0, 4096.0)));
    if (packet != packetSize)
    {
        packetSize = packet;
        packetChanged = true;
    }
    sendMIDI = values.GetValue(ParamSendMIDI) > 0.5;
    sendRequested = values.GetValue(ParamSend) > 0.5;
    if (sendRequested)
        worker.RequestTaskStart();
    sendAudio = values.GetValue(ParamSendAudio) > 0.5;
    const int mode = int(std::lround(std::clamp(values.GetValue(ParamClock), 0.0, 3.0)));
    if (mode != clockMode && mode == ClockOff)
    {
        clock.Reset();
        timeCode.Reset();
    }
    clockMode = mode;
    applicationScope = std::lround(values.GetValue(ParamScope)) == 0;
    latencyCompensation = values.GetValue(ParamLatencyComp) > 0.5;
}

void CNetworkClientFilter::UpdateInputs(const IConstFilterProperties& properties)
{
    NoteIdleStateChanged();
    if (HasPropertyChanges(properties, FilterObjectParams))
        ApplySendParams(properties.GetParamValues());
    if (sampleRate > 0.0 && worker.PushProperties(properties))
        WakeWorker();
}

int CNetworkClientFilter::GetLatency() const
{
    if (!latencyCompensation || (paired && paired->IsReceiving() && paired->IsRemoteSynced()))
        return 0;
    return int(std::lround(latencyField));
}

bool CNetworkClientFilter::IsIdleFor(const CFilterProcessContext& context) const
{
    // As the block below would find it: nothing to send, no clock, no buffer in this process;
    // in place (or without outputs) nothing to copy.
    return !sendRequested && clockMode == ClockOff && !applicationScope &&
           (!context.outputs || context.outputs == context.inputs) && clockOffset.load() == 0.0 &&
           latencyField == serverLatency * 0.001 * sampleRate;
}

void CNetworkClientFilter::ProcessBlock(const CFilterProcessContext& context)
{
    const int n = context.samplesCount;
    if (context.inputs && context.outputs)
        CopyStreams(*context.inputs, *context.outputs, n);
    else if (context.outputs)
        SilenceStreams(*context.outputs, n);
    // A block's changes are flagged in its start set (its end set when ramps run): both are
    // taken, the start first.
    if (context.variations)
        for (const IConstFilterProperties* set :
             {context.variations->GetStartProperties(), context.variations->GetEndProperties()})
            if (set)
                UpdateInputs(*set);
    if (n <= 0)
        return;
    bool wake = false;
    if (applicationScope && lock.TryLock())
    {
        CNetworkAudioBuffer* buffer = localBuffer;
        if (buffer)
        {
            if (newAttachment.exchange(false))
                buffer->Reset(sampleRate);
            buffer->SetAudioEnabled(sendAudio);
            buffer->SetMIDIEnabled(sendMIDI);
            buffer->Write(context.inputs, n, context.midiInput);
            SetCurrentLatency(buffer->GetLatencyEstimate(0.0));
            clockOffset = 0.0;
        }
        lock.Unlock();
        if (buffer)
            return;
        wake = sendRequested; // the worker attaches
    }
    const bool clocked = clockMode != ClockOff && context.transport && sampleRate > 0.0; // fills `generated`
    // Neither sending nor making a clock (the usual block of an idle send): only the counts.
    if (!sendRequested && !clocked)
    {
        clockOffset = 0.0;
        pushedSamples += n;
        SetCurrentLatency(serverLatency * 0.001 * sampleRate);
        return;
    }
    CFilterProcessContext copy = context;
    double offset = 0.0;
    if (clocked)
    {
        if (clockMode >= ClockAhead)
            offset += serverLatency * 0.001;
        if (paired && paired->IsReceiving())
        {
            if (clockMode == ClockRoundtrip)
                offset += paired->GetReceiveLatency() / sampleRate;
            offset += paired->GetRemoteExtraDelay() / sampleRate;
        }
        offset -= extraDelay / sampleRate;
        timeCode.Generate(*generated, context.transport, sampleRate, n, offset);
        clock.Generate(*generated, context.transport, sampleRate, n, offset);
        if (sendMIDI && context.midiInput)
            generated->ReceiveEvents(*context.midiInput);
        generated->Sort();
        copy.midiInput = &generated->GetEvents();
    }
    else if (!sendMIDI)
        copy.midiInput = nullptr;
    clockOffset = offset * sampleRate;
    pushedSamples += n;
    lastBlock.store(n, std::memory_order_relaxed);
    TrackPace(n);
    // A streaming connection takes plain blocks straight from here; the rest is queued.
    const bool sentDirectly = sendRequested && context.inputs && TrySendDirect(copy, copy.midiInput, n, wake);
    bool queued = false;
    if (!sentDirectly && sendRequested && context.inputs)
        queuedAt = System::CPreciseCPUWatch::ReadCounter(); // for a pacing worker, before the block is visible
    if (!sentDirectly && sendRequested && context.inputs)
    {
        // The oldest block the worker holds came when its queue was last found empty.
        if (!queuedForWorker.load(std::memory_order_relaxed))
            workerQueueSince.store(queuedAt.load(std::memory_order_relaxed), std::memory_order_relaxed);
        queued = worker.PushBlock(copy);
        // After the push: a worker that finds its queue empty clears this before it looks.
        queuedForWorker = true;
        if (queued && justConnected.exchange(false))
            pushedSamples = 0;
    }
    if (clocked)
        generated->Clear();
    SetCurrentLatency(serverLatency * 0.001 * sampleRate);
    if (queued && !wake)
    {
        // A pacing worker takes the block when it is due, or, when it waits for a late one,
        // on this thread's word; also when more than this block waits (a host running faster
        // than real time must not fill the queue while the worker sleeps). The fence pairs
        // with the worker's when it changes its state: either it sees this block queued or
        // this sees the new state.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const int state = pacing.load();
        if (state == PacingWaiting || (state == PacingTimed && worker.GetQueuedCount() > n))
            KickPacing();
        wake = state == PacingOff;
    }
    if (wake)
    {
        ++blockWakes;
        // No kick: a worker that paces by now has taken this block (a signal left pending
        // runs it once more when its pacing ends).
        worker.TriggerTask();
    }
}

bool CNetworkClientFilter::TrySendDirect(const CFilterProcessContext& context,
                                         const Containers::IConstVector<MIDI::IConstMIDIEvent>* midi, int n, bool& wake)
{
    if ((packetSize != 0 && packetSize != n) || (midi && midi->GetCount() > 0) || flushPending || packetChanged ||
        sampleRate <= 0.0 || n > IO::TCPIO::MaxNetworkSamples)
        return false;
    std::unique_lock<std::mutex> hold(sendLock, std::try_to_lock);
    if (!hold.owns_lock() || !directReady || !connection || queuedForWorker || wireFailed.load(std::memory_order_relaxed))
        return false;
    // A free slot, else the block goes to the worker (which sends it after the slots).
    const uint32_t head = wireHead.load(std::memory_order_relaxed);
    if (head - wireTail.load(std::memory_order_acquire) >= WireSlots)
        return false;
    SWireFrame& slot = wireFrames[head % WireSlots];
    IO::TCPIO::CFrameImageWriter& frame = slot.image;
    auto& inputs = *context.inputs;
    const int count = directChannels > 0 ? std::min(channels, directChannels) : channels;
    if (count > IO::TCPIO::MaxNetworkChannels)
        return false;
    // Channels that are silent (or below the noise floor) go without samples; plain
    // contiguous input only, anything else is the worker's.
    const float* data[IO::TCPIO::MaxNetworkChannels];
    bool allSilent = true;
    uint64_t silentMask = 0;
    for (int c = 0; c < count; ++c)
    {
        IAudioStream* stream = c < inputs.GetCount() ? inputs.GetAt(c) : nullptr;
        const float* samples = stream && sendAudio && !stream->IsSilent() ? stream->GetSamples() : nullptr;
        if (samples && (stream->GetStride() != 1 || stream->GetLength() < n))
            return false;
        bool silent = samples == nullptr;
        for (int i = 0; !silent && i < n; ++i)
            if (std::fabs(samples[i]) > 1e-10f)
                break;
            else if (i == n - 1)
                silent = true;
        data[c] = silent ? nullptr : samples;
        allSilent = allSilent && silent;
        if (silent)
            silentMask |= uint64_t(1) << c;
    }
    const double xdly = extraDelay / sampleRate * 1000.0;
    const double clko = clockOffset / sampleRate * 1000.0;
    const bool isSynced = synced;
    // A frame without header changes, of the slot's last frame's layout, differs from it only
    // in the samples: they are written over that frame's, keys and header stay.
    const bool plain = !allSilent && xdly == lastXdly && isSynced == lastSynced && clko == lastClko;
    if (plain && slot.reusable && slot.channels == count && slot.samples == n && slot.rate == sampleRate &&
        slot.silent == silentMask)
    {
        for (int c = 0; c < count; ++c)
            if (data[c])
                frame.Rewrite(slot.sampleOffsets[c], data[c], size_t(n) * sizeof(float));
    }
    else
    {
        slot.reusable = false;
        BeginStreamFrame(frame, xdly, isSynced, clko);
        if (allSilent)
        {
            // Silence goes as the worker codes it; WavPack is not run here (it allocates).
            if (silentChannels != count || silentSamples != n || silentRate != sampleRate || silentBlock.empty())
                return false;
            frame.WriteBinary("wpsAudio", silentBlock.data(), silentBlock.size());
        }
        else
            IO::TCPIO::WriteClientAudio(frame, data, count, n, sampleRate, slot.sampleOffsets);
        if (!frame.End())
            return false;
        slot.reusable = plain;
        slot.channels = count;
        slot.samples = n;
        slot.rate = sampleRate;
        slot.silent = silentMask;
    }
    slot.queuedAt = System::CPreciseCPUWatch::ReadCounter();
    wireHead.store(head + 1, std::memory_order_release);
    // Pairs with the sending thread's fence before it sleeps.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (wireSleeping.load(std::memory_order_relaxed))
    {
        wireWord.fetch_add(1, std::memory_order_relaxed);
        syscall(SYS_futex, FutexWord(wireWord), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr, nullptr, 0);
    }
    lastXdly = xdly;
    lastSynced = isSynced;
    lastClko = clko;
    ++directFrames;
    // The worker still reads the server's replies now and then: five times a second keeps
    // the status and the server's latency fresh, and costs the stream a wake-up per 0.2 s.
    sinceTrigger += n;
    if (sinceTrigger >= int64_t(sampleRate * 0.2))
        wake = true;
    if (wake)
        sinceTrigger = 0;
    return true;
}

void CNetworkClientFilter::UpdateDirectState()
{
    // Cleared before the queue is looked at: a block the audio thread queues meanwhile sets it
    // again, or is seen here.
    queuedForWorker = false;
    if (worker.GetQueuedCount() > 0)
        queuedForWorker = true;
    directReady = connection && connection->IsConnected() && handshakeDone && firstStreamSent && !stop && sendOn &&
                  scope > 0 && serverVersion >= 1 && compression == 0 && nickname == lastNickname &&
                  worker.GetWorkerQueuedCount() == 0 && !directFailed && !wireFailed && EnsureWire();
    directChannels = serverChannels;
}

void CNetworkClientFilter::UpdateOutputObjects()
{
    std::string text;
    {
        CLockScope hold(lock);
        if (localBuffer)
            text = localBuffer->GetServerName();
    }
    if (text.empty())
    {
        std::lock_guard<std::mutex> hold(outputLock);
        text = publishedStatus;
    }
    if (outputStrings.text != text)
    {
        outputStrings.text = text;
        outputStringFlags[0].SetDirty();
    }
}

void CNetworkClientFilter::SetStatus(const char* text) { status = text; }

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
    ++t_socketSends;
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
            ++t_socketSends;
            done = connection->Send(message) && connection->Receive(payload, 1) == 2 && IO::TCPIO::IsPingReply(payload);
            if (done)
                least = std::min(least, ElapsedMs(watch));
        }
        if (done)
            dly = pathRoundTrip = samePath(least) ? std::min(least, pathRoundTrip) : least;
    }
    else
        SetServerLatency(0.0);
    // Audio queued before the connection is stale.
    worker.ClearPending();
    justConnected = true;
    return done;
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

void CNetworkClientFilter::PullPacket()
{
    previousPull = latestPull;
    latestPull = System::CPreciseCPUWatch::ReadCounter();
    worker.PullBlock(packetSize);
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
            staleFrames += std::max(samples / std::max(lastBlock.load(std::memory_order_relaxed), 1), 1);
            streamSamples = 0;
            return true;
        }
        // A running stream's WavPack or silent block goes as a frame built in place, as the
        // audio thread builds its plain ones (the worker holds sendLock, so the frame is free).
        BeginStreamFrame(frame, xdly, isSynced, clko);
        if (WriteStreamAudio(frame, samples) && frame.End())
        {
            ++t_socketSends;
            if (!connection->SendBytes(frame.GetFrame(), frame.GetFrameSize()))
                return false;
            lastXdly = xdly;
            lastSynced = isSynced;
            lastClko = clko;
            streamSamples = samples;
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
    ++t_socketSends;
    if (!connection->Send(message))
        return false;
    lastNickname = nickname;
    lastXdly = xdly;
    lastSynced = isSynced;
    lastClko = clko;
    firstStreamSent = true;
    return true;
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
                ReplaceConnection(nullptr);
                ReleaseLocalBuffer();
                attached = false;
                handshakeDone = false;
                dly = 0.0;
                pathRoundTrip = 0.0;
                SetServerLatency(0.0);
                serverChannels = -1;
                SetStatus(NotConnected);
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
                ++t_socketSends;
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
