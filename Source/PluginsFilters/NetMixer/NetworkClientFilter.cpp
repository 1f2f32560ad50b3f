#include "PluginsFilters/NetMixer/NetworkClientFilter.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>

#include "PluginsFilters/NetMixer/LocalAppRegistry.h"
#include "Velmo/Core/Lock.h"
#include "PluginsFilters/NetMixer/NetworkAudioBuffer.h"
#include "PluginsFilters/NetMixer/NetworkMessages.h"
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

namespace
{

// MIDI queue of a send whose MIDI input is never sent: room for the clock and time code of the
// queued blocks (a few hundred events a second at the fastest tempos).
constexpr int ClockMIDICapacity = 1024;

CParamInfo SendEnum(int type, double max, double def, const char* name, const char* items)
{
    return CParamInfo(type, 0.0, max, def, name, "", "", new CEnumToText(items, 0, false));
}

CParamInfo SendNumber(int type, double max, double def, const char* name)
{
    return CParamInfo(type, 0.0, max, def, name, "", "", new CParamValueToText("%.0f", false, "{value}"));
}

} // namespace

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

thread_local int64_t CNetworkClientFilter::socketSends = 0;

uint32_t* CNetworkClientFilter::FutexWord(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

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
    inputParamInfos[ParamSend] = SendEnum(0, 1, 0, "Send", "Off;On");
    inputParamInfos[ParamScope] = SendEnum(1, 2, 0, "Send Scope", "Application;Local Machine;Network");
    inputParamInfos[ParamPort] = SendNumber(1, 65535, 8080, "Send Port");
    // 0 sends everything queued at once.
    inputParamInfos[ParamPacket] = CParamInfo(2, 0.0, 4096, 0, "Send Packet", "", "",
                                              new CParamValueToTextWithOffThreshold(0.0, "%.0f", "auto", false, "{value}"));
    inputParamInfos[ParamSendAudio] = SendEnum(0, 1, 1, "Send Audio", "Off;On");
    inputParamInfos[ParamSendMIDI] = SendEnum(0, 1, 1, "Send MIDI", "Off;On");
    inputParamInfos[ParamCompression] =
        SendEnum(1, 5, 0, "Compression", "None;Lossless;Lossy UHD;Lossy HD;Lossy;Lossiest");
    inputParamInfos[ParamClock] = SendEnum(1, 3, 0, "Send Clock", "Off;Unaltered;Ahead;Roundtrip");
    inputParamInfos[ParamLatencyComp] = SendEnum(0, 1, 0, "Latency Comp", "Off;On");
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

int64_t CNetworkClientFilter::GetSocketSendsOnThisThread() { return socketSends; }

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
        publishedStatus = CNetworkAudioBuffer::NotConnected;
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

} // namespace Velmo::Audio::DSP::Filters
