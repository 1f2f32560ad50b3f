#pragma once

// The built-in effect "Network Send": passes its audio and MIDI through and delivers them to
// one Network Receive filter identified by a port, in this process (through the shared buffer
// of the port) or over TCP. A worker thread of the filter's own connects, performs the
// handshake, reads the server's replies and sends what the audio thread queues. Once a
// connection streams, the audio thread builds each plain block's "Stream" frame in place, in
// one of a few frame slots (while a slot's layout stays, only the samples are written over
// its last frame), and hands it to the filter's sending thread, which writes it to the socket
// without waiting: the audio thread makes no socket call, and wakes the sending thread only
// when it sleeps (it spins briefly for the next frame while frames come close together, as
// from a host faster than real time; in real time it sleeps at once). So a period wakes no
// worker either.
// What a full socket leaves goes to the worker, which sends it, and every slot after it,
// before anything newer.
// Blocks the audio thread cannot send that way (MIDI, packets of another size, compression,
// the first message of a connection, while the worker runs, all slots taken) are queued for
// the worker as before. A refused or unreachable target is retried after growing pauses (at
// most a quarter of a second). A handshake measures the path's round trip with a few pings; a
// reconnect to the same target whose handshake shows the same path keeps that measure, so
// that a stream comes back after an outage one round trip after its connection does. A
// stream the worker codes (WavPack) is paced by the worker's own clock: after a block it
// sleeps until the next one is due and takes it then, so the audio thread wakes nobody while
// the blocks come on time (it wakes the worker for a block that comes late, and when a second
// block waits: a host faster than real time); new settings, a stop, a failure, a block of
// another size or a host that stopped end the pacing, and the audio thread's wake-ups take
// over again. The worker paces inside its run, holding sendLock only while it sends a block.
//
// Threads: the audio thread processes and applies parameters; the worker runs RunConnection
// on the filter's single-thread pool, whose thread is made only once "Send" is first on (a
// thread of the background pool registers the task when the audio thread asks); the sending
// thread is made by the worker when a connection first streams. The filter's lock guards the
// shared buffer pointer; the audio thread only tries it. The worker holds sendLock for each
// run but the reading of the server's replies (which only the worker's own connection state
// follows, and the socket's closing waits for the lock); the audio thread only tries it, and
// fills a slot only while it holds it. wireLock guards writing to the socket and the slots'
// consumer side: the sending thread holds it for one non-blocking send at a time, the worker
// whenever it holds sendLock (so it never replaces or closes the connection under a send).
// Lock order: sendLock before wireLock, then connectionLock, outputLock and the filter's
// lock; none of these is held when sendLock is taken. Not copyable but cloneable.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PluginsFilters/NetMixer/MIDIClockGenerator.h"
#include "PluginsFilters/NetMixer/MIDITimeCodeGenerator.h"
#include "PluginsFilters/NetMixer/NetworkMessages.h"
#include "PluginsFilters/NetMixer/NetworkServerLatency.h"
#include "PluginsFilters/NetMixer/TCPClientConnection.h"
#include "PluginsFilters/NetMixer/WavpackStreamCoding.h"
#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FilterBackgroundWorker.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/Thread.h"
#include "Velmo/System/WorkerThreadsPool.h"

namespace Velmo::Audio::IO::TCPIO
{
class CNetworkAudioBuffer;
}

namespace Velmo::Audio::DSP::Filters
{

class CNetworkClientFilter : public CBaseCoreDSPFilter
{
public:
    enum EParam
    {
        ParamSend,
        ParamScope,
        ParamPort,
        ParamPacket,
        ParamSendAudio,
        ParamSendMIDI,
        ParamCompression,
        ParamClock,
        ParamLatencyComp,
        ParamCount
    };
    enum EClock
    {
        ClockOff,
        ClockUnaltered,
        ClockAhead,
        ClockRoundtrip
    };

    explicit CNetworkClientFilter(int channels);
    CNetworkClientFilter(const CNetworkClientFilter& source);
    ~CNetworkClientFilter() override;

    IFilter* Clone() const override { return new CNetworkClientFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    void UpdateInputs(const IConstFilterProperties& properties) override;
    // Idle: not sending nor making a clock, outside this process's scope, and the block would
    // leave the clock offset and the latency as they are. Only the peer's latency changes it
    // from outside (the worker counts each store of it).
    bool IsIdleFor(const CFilterProcessContext& context) const override;
    bool IdleFollowsInputs() const override { return true; }
    uint64_t GetOutsideIdleGeneration() const override
    {
        return serverLatencyStores.load(std::memory_order_acquire);
    }
    int GetLatency() const override;
    // Measured and peer-dependent: its chain asks after each block.
    bool AnnouncesLatencyChanges() const override { return false; }
    const OutputStringValues& GetOutputStringValues() const override { return outputStrings; }
    DirtyFlags& GetOutputStringDirtyFlags() const override { return outputStringFlags; }
    void UpdateOutputObjects() override;

    void SetExtraDelay(double samples) { extraDelay = samples; }
    void SetSynced(bool value) { synced = value; }
    void RequestStop();
    double GetCurrentLatency() const { return latencyField; }
    // Moved whenever GetCurrentLatency changes (null: the filter's own), for an owner that
    // reads several such values per block with one comparison. Set before processing.
    void SetLatencyWatch(std::atomic<uint64_t>* counter) { latencyWatch = counter ? counter : &latencyWatchSpare; }
    // Blocks that could not be queued or sent, were lost with a failed connection, or were
    // dropped as too old to send (any thread).
    int64_t GetSendGapCount() const { return worker.GetDroppedBlocksCount() + lostFrames.load() + staleFrames.load(); }
    // Frames dropped unsent because the audio queued ahead of them, here and in the kernel,
    // was more than the stream may wait (a link slower than the stream), any thread.
    int64_t GetStaleFrameCount() const { return staleFrames.load(); }
    // Frames the audio thread built and handed to the sending thread (any thread).
    int64_t GetDirectFrameCount() const { return directFrames.load(); }
    // Socket sends made on the calling thread by this filter, since the thread began (a test
    // shows the audio thread makes none).
    static int64_t GetSocketSendsOnThisThread();
    // Direct frames that a full socket took in part, the rest sent after a wait (any thread).
    int64_t GetDeferredFrameCount() const { return deferredFrames.load(); }
    // True once every worker run that a processed block asked for has finished and the
    // sending thread has taken every frame (any thread): the next plain block then meets no
    // run of the worker and finds a free frame slot.
    bool HasWorkerCaughtUp() const
    {
        return servedWakes.load() == blockWakes.load() && wireTail.load() == wireHead.load();
    }
    // Frames the worker sent while pacing, the late ones included (any thread).
    int64_t GetPacedFrameCount() const { return pacedFrames.load(); }
    // Paced blocks that came after their due time, so that the audio thread woke the worker
    // (any thread).
    int64_t GetLateFrameCount() const { return lateFrames.load(); }
    // True once the worker's thread exists: it is made when "Send" is first on (any thread).
    bool IsWorkerStarted() const { return worker.IsTaskStarted(); }
    void SetPairedReceiver(INetworkServerLatency* receiver) { paired = receiver; }
    // False when the owner fixes "Send MIDI" off: the MIDI queue and the generated-MIDI buffer
    // are then sized at Init for the clock generators' events alone instead of the block's MIDI
    // input.
    void SetMIDIInputSendable(bool value) { midiInputSendable = value; }

protected:
    void OnInit(const CFilterInitConfig& config, bool changed) override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;
    bool ProducesOutputWithoutInput() const override { return true; }

private:
    class COutputStrings : public virtual Containers::IConstValueVector<const char*>
    {
    public:
        int GetCount() const override { return 1; }
        const char* GetValue(int index) const override { return index == 0 ? text.c_str() : ""; }
        std::string text;
    };

    void BuildDescriptors();
    void ApplySendParams(const Containers::IConstValueVector<double>& values);
    void RunConnection();
    void TearDown();
    bool Handshake();
    bool SendStream();
    // Writes the queued audio as "wpsAudio" or "audio"; false when it was not written (the
    // frame writer takes WavPack blocks only).
    template <class Writer>
    bool WriteStreamAudio(Writer& message, int samples);
    void BeginStreamFrame(IO::TCPIO::CFrameImageWriter& out, double xdly, bool isSynced, double clko);
    void SetStatus(const char* text);
    void ReleaseLocalBuffer();
    bool TrySendDirect(const CFilterProcessContext& context, const Containers::IConstVector<MIDI::IConstMIDIEvent>* midi,
                       int n, bool& wake);
    void UpdateDirectState();
    // Worker, under sendLock: makes the frame slots and the sending thread once; false when
    // the thread cannot be made.
    bool EnsureWire();
    // Worker, holding sendLock and wireLock: sends what a full socket left and every frame
    // the sending thread has not taken yet, in order (or counts them lost).
    void DrainWire();
    // Sending thread: sends the slots' frames as they come, spinning briefly after each
    // before it sleeps.
    static bool WireEntry(void* self);
    void RunWire();
    // Sending thread, holding wireLock: sends the frames waiting; only the rest of a frame
    // that a full socket took in part is waited for.
    void SendWireFrames();
    void StopWire();
    // Worker: sends the blocks of `samples` of a running stream as they become due; returns
    // on anything irregular (a stop, new settings, a failure, a block of another size, no
    // block for a few periods).
    void PaceBlocks(int samples);
    // Worker, without sendLock: reads every reply waiting; false when the reply stream broke.
    bool ReadReplies();
    // Any thread: makes the worker run soon, also when it is pacing.
    void WakeWorker();
    void KickPacing();
    // The futex word of an atomic, and a sleep while `word` holds `seen` until `deadline` at
    // most (ns on the monotonic clock, as CPreciseCPUWatch::ReadCounter reads it).
    static uint32_t* FutexWord(std::atomic<uint32_t>& word);
    static void WaitUntil(std::atomic<uint32_t>& word, uint32_t seen, int64_t deadline);
    // Socket writes this filter made on the calling thread.
    static thread_local int64_t socketSends;

    CProcessInfo processInfo;
    int channels;

    // Audio thread.
    std::atomic<int> packetSize{0}; // set by the audio thread, read by the worker
    std::atomic<bool> packetChanged{false};
    // Also read by the worker when it writes a message.
    std::atomic<bool> sendMIDI{true};
    // "Send" as the audio thread last saw it: blocks are queued for the worker only while on.
    bool sendRequested = false;
    std::atomic<bool> sendAudio{true};
    std::atomic<int> clockMode{ClockOff};
    bool applicationScope = true;
    bool latencyCompensation = false;
    std::atomic<bool> newAttachment{false};
    double latencyField = 0.0;
    std::atomic<uint64_t> latencyWatchSpare{0};
    std::atomic<uint64_t>* latencyWatch = &latencyWatchSpare;
    void SetCurrentLatency(double value)
    {
        if (value != latencyField)
        {
            latencyField = value;
            latencyWatch->fetch_add(1, std::memory_order_relaxed);
        }
    }
    std::atomic<double> clockOffset{0.0};
    std::atomic<double> extraDelay{0.0};
    std::atomic<bool> synced{false};
    std::atomic<int64_t> pushedSamples{0};
    std::atomic<bool> justConnected{false};
    INetworkServerLatency* paired = nullptr;
    bool midiInputSendable = true;
    std::atomic<bool> stop{false};
    MIDI::CMIDIClockGenerator clock;
    MIDI::CMIDITimeCodeGenerator timeCode;
    std::unique_ptr<MIDI::CBufferMIDITarget> generated = std::make_unique<MIDI::CBufferMIDITarget>(4096);

    // Worker side.
    int compression = 0;
    bool sendOn = false;
    int scope = -1;
    int port = -1;
    std::string host;
    std::unique_ptr<IO::TCPIO::CTCPClientConnection> connection;
    // Only the worker replaces `connection`, under connectionLock, so RequestStop can abort it
    // from another thread.
    std::mutex connectionLock;
    void ReplaceConnection(std::unique_ptr<IO::TCPIO::CTCPClientConnection> next);
    bool handshakeDone = false;
    std::atomic<bool> flushPending{false};
    double dly = 0.0;
    // The least ping round trip (ms) to the present target, 0 before one was measured: a
    // reconnect whose handshake takes about as long keeps it instead of pinging again.
    double pathRoundTrip = 0.0;
    std::atomic<double> serverLatency{0.0};
    std::atomic<uint64_t> serverLatencyStores{0};
    // Stores the peer's latency, then counts the store.
    void SetServerLatency(double value)
    {
        serverLatency = value;
        serverLatencyStores.fetch_add(1, std::memory_order_release);
    }
    int serverChannels = -1;
    int serverVersion = 0;
    bool firstStreamSent = false;
    std::string lastNickname;
    int64_t nameTimer = 0;
    std::string nickname = "Anonymous";
    std::string status = "[NOT CONNECTED]";
    std::vector<char> payload;
    std::vector<unsigned char> encoded; // the WavPack block of a message; only grows
    // One encoder for the stream's messages: each block still decodes alone, and the context
    // is not set up again per message.
    std::unique_ptr<WavpackStreamSingleFrameEncoder> encoder;
    int encoderChannels = 0;
    std::vector<float> packed;          // a strided channel packed for sending; only grows
    CAudioData frameAudio;              // views of the block a message sends; kept between messages
    Serialization::CMemDataObject message;

    // Direct sending, all guarded by sendLock. What the audio thread touches per block lies
    // together, on few cache lines: a period leaves them cold.
    alignas(64) std::mutex sendLock;
    bool directReady = false; // the worker left a streaming connection with nothing queued
    // Set by the audio thread after it queues a block, cleared by the worker when it finds the
    // queue empty: while set the audio thread sends nothing itself (blocks stay in order). Read
    // by the audio thread instead of the queue's count, which takes the queue's lock.
    std::atomic<bool> queuedForWorker{false};
    bool directFailed = false; // a direct send failed: the worker reconnects
    int directChannels = -1;
    // Frames the audio thread built, waiting for the sending thread: slots [wireTail,
    // wireHead) modulo WireSlots. The audio thread moves the head (under sendLock), the
    // sending thread or the worker the tail (under wireLock).
    static constexpr uint32_t WireSlots = 4;
    std::atomic<uint32_t> wireHead{0};
    std::atomic<uint32_t> wireTail{0};
    // Set by the sending thread while it sleeps on wireWord: the audio thread then bumps the
    // word and wakes it.
    std::atomic<bool> wireSleeping{false};
    std::atomic<uint32_t> wireWord{0};
    // Set by the sending thread when a send failed: the worker reconnects.
    std::atomic<bool> wireFailed{false};
    int64_t sinceTrigger = 0; // audio thread: samples since it last woke the worker
    std::atomic<int64_t> directFrames{0};
    // The header values the last Stream frame carried (the worker's frames too).
    double lastXdly = 0.0, lastClko = 0.0;
    bool lastSynced = false;
    IO::TCPIO::CFrameImageWriter frame; // the worker's frame
    // A frame slot of the audio thread, with the layout of the last frame built in it, when
    // another of its layout may reuse it.
    struct SWireFrame
    {
        IO::TCPIO::CFrameImageWriter image;
        bool reusable = false;
        int channels = 0, samples = 0;
        double rate = 0.0;
        uint64_t silent = 0; // bit c: channel c went without samples
        int64_t queuedAt = 0; // precise counter when the audio thread handed it over
        size_t sampleOffsets[IO::TCPIO::MaxNetworkChannels] = {};
    };
    std::unique_ptr<SWireFrame[]> wireFrames; // WireSlots, made with the sending thread
    size_t frameBytes = 0;
    std::vector<char> pendingFrame; // sending thread: what a full socket left of a frame
    std::vector<unsigned char> silentBlock; // the WavPack block of silence, as the worker codes it
    int silentChannels = 0, silentSamples = 0;
    double silentRate = 0.0;
    // Frames (a block each) lost with a failed connection, and the blocks the worker held or
    // had queued then.
    std::atomic<int64_t> lostFrames{0};
    std::atomic<int64_t> staleFrames{0};
    // The most audio, in samples, that may wait to be sent (queued here, and written to the
    // kernel but not sent), the bytes a sample of all channels takes on the wire and the bytes
    // the kernel may hold unsent; set by the worker when it connects (0: no bound). The audio
    // thread's last block length.
    std::atomic<int64_t> sendQueueLimit{0};
    std::atomic<double> bytesPerSample{0.0};
    std::atomic<int> notSentShare{0};
    std::atomic<int> lastBlock{1};
    // Whether a frame of `samples` with `queuedAfter` more samples waiting behind it, the
    // oldest of them queued at `since` (precise counter), would wait longer than the limit
    // (sending thread or worker, with the connection).
    bool IsStale(int samples, int64_t queuedAfter, int64_t since) const;
    std::atomic<int64_t> workerQueueSince{0};
    // Audio thread: whether the host ran in real time over the last window (not faster).
    void TrackPace(int n);
    int64_t paceStart = 0, paceSamples = 0, paceLast = 0;
    std::atomic<bool> realTimeHost{false};
    // Worker: takes the next packet; the blocks of the packet it takes came after the pull
    // before (precise counter), which bounds how long they waited.
    void PullPacket();
    int64_t latestPull = 0, previousPull = 0;
    // Worker: the samples of the packet it holds that were neither sent nor counted, and
    // whether a stream to the present target has begun (audio lost since is a gap in it).
    int64_t heldUnsent = 0;
    bool streamBegun = false;
    // The blocks (at least one) that `samples` of the stream made up.
    int64_t BlocksIn(int64_t samples) const;
    // Worker: counts `samples` of a begun stream lost unsent, in blocks.
    void CountLost(int64_t samples);
    // Bounds the kernel's share of the queue on a new connection (worker).
    void LimitSendQueue();
    std::atomic<int64_t> deferredFrames{0};
    std::atomic<int64_t> blockWakes{0};  // audio thread: blocks that woke the worker
    std::atomic<int64_t> servedWakes{0}; // worker: blockWakes as its last finished run began
    // Set by the worker while it paces: the audio thread then queues blocks without waking it
    // (PacingTimed), or wakes it through `kick` (PacingWaiting, for a late block).
    enum EPacing
    {
        PacingOff,
        PacingTimed,
        PacingWaiting
    };
    std::atomic<int> pacing{PacingOff};
    // Bumped (and futex-woken) to end the worker's paced wait early.
    std::atomic<uint32_t> kick{0};
    std::atomic<int64_t> queuedAt{0}; // audio thread: when it last queued a block (monotonic ns)
    int streamSamples = 0; // worker: samples of the last Stream frame
    std::atomic<int64_t> pacedFrames{0};
    std::atomic<int64_t> lateFrames{0};

    std::mutex wireLock;
    std::atomic<bool> wireQuit{false};
    System::CThread wireThread{&CNetworkClientFilter::WireEntry, this, false};
    bool wireStarted = false; // worker, under sendLock

    // Shared.
    System::CCriticalSection lock; // guards localBuffer
    IO::TCPIO::CNetworkAudioBuffer* localBuffer = nullptr;
    std::mutex outputLock;         // guards publishedStatus
    std::string publishedStatus;
    std::unique_ptr<System::CWorkerThreadsPool> pool;
    CFilterBackgroundWorker worker;
    Core::TCommand<CNetworkClientFilter> command{this, &CNetworkClientFilter::RunConnection};

    COutputStrings outputStrings;
    mutable TDynamicCollection<Core::CDirty, Core::IDirty> outputStringFlags{1};
};

} // namespace Velmo::Audio::DSP::Filters
