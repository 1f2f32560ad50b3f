#include "PluginsFilters/NetMixer/ThreadedTCPAudioMIDIServer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <sys/resource.h>
#include <thread>

#include <gtest/gtest.h>

#include "AudioBlock.h"
#include "FilterFixture.h"
#include "MemoryNetworkStream.h"
#include "PluginsFilters/NetMixer/NetworkServerFilter.h"
#include "PluginsFilters/NetMixer/MIDIDataSerializer.h"
#include "PluginsFilters/NetMixer/NetworkMessages.h"
#include "Velmo/Audio/AudioDataSerialization.h"

namespace Velmo::Audio::IO::TCPIO
{
namespace
{

using namespace Platform::Sockets;
using Serialization::CMemDataObject;
using Clock = std::chrono::steady_clock;

// The CPU time, in microseconds, that the whole process (the server's thread with it) spends
// while the calling thread sleeps for `ms`.
int64_t ProcessCpuUsOverSleep(int ms)
{
    const auto cpuUs = [] {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        return int64_t(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000 + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
    };
    const int64_t before = cpuUs();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return cpuUs() - before;
}

// A started and opened server on 127.0.0.1 and a port the system picks, with a two-channel
// buffer at 48 kHz.
struct SServer
{
    explicit SServer(bool open = true)
    {
        ok = server.Start();
        if (!ok)
            return;
        CNetworkAudioBuffer* buffer = server.GetBuffer();
        buffer->Setup(2, 40960);
        buffer->SetServerName("Receiver");
        buffer->Reset(48000.0);
        if (open)
            server.Open();
    }
    ThreadedTCPAudioMIDIServer server{"127.0.0.1", 0, 48000.0};
    bool ok = false;
};

// A client connection speaking the protocol by hand.
struct SClient
{
    explicit SClient(int port)
    {
        socket = Connect("127.0.0.1", port, 1000);
    }
    ~SClient() { CloseSocket(socket); }
    CSocketNetworkStream Stream(int timeoutMs = 2000) { return CSocketNetworkStream(CSocketStream(socket, timeoutMs, timeoutMs)); }
    bool Send(const CMemDataObject& message)
    {
        auto stream = Stream();
        return SendMessage(stream, message, scratch);
    }
    bool SendRaw(const std::vector<char>& bytes)
    {
        auto stream = Stream();
        return stream.Write(bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size());
    }
    // The next reply payload, or an empty vector after `timeoutMs` without one.
    std::vector<char> Receive(int timeoutMs = 2000)
    {
        auto stream = Stream(timeoutMs);
        std::vector<char> payload;
        if (ReadFrame(stream, payload, 0) <= 0)
            payload.clear();
        return payload;
    }
    CMemDataObject ReceiveObject(int timeoutMs = 2000)
    {
        CMemDataObject reply;
        ParseMessage(Receive(timeoutMs), reply);
        return reply;
    }
    // True when the server closed the connection (a read reports the close).
    bool ClosedByServer()
    {
        char byte;
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < end)
        {
            const int64_t got = CSocketStream(socket, 200, 200).Read(&byte, 1);
            if (got < 0)
                return true;
        }
        return false;
    }
    bool Handshake(const char* name, int version)
    {
        CMemDataObject connect;
        WriteConnect(connect, name);
        if (version < 0)
            connect.Remove("v");
        else
            connect.WriteInt("v", version);
        if (!Send(connect))
            return false;
        return ParseMessage(Receive(), reply) && reply.GetCount() > 0;
    }
    SocketHandle socket = InvalidSocket;
    std::vector<char> scratch;
    CMemDataObject reply;
};

CMemDataObject StreamMessage(int samples, double rate, bool withAudio = true)
{
    CMemDataObject message;
    message.WriteString("msgType", "Stream");
    if (!withAudio)
        return message;
    Testing::CAudioBlock block(2, samples);
    block.Ramp(0);
    block.WriteTo(message, rate);
    return message;
}

// Waits until the buffer holds at least `fill` samples.
bool WaitForFill(CNetworkAudioBuffer& buffer, int fill)
{
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end && buffer.GetFill() < fill)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return buffer.GetFill() >= fill;
}

TEST(ThreadedTCPAudioMIDIServer, HandshakePingAndResampledStream)
{
    SServer s;
    ASSERT_TRUE(s.ok);
    SClient client(s.server.GetListeningPort());
    ASSERT_TRUE(client.Handshake("Sender", 2));
    const SServerReply reply = ReadServerReply(client.reply);
    EXPECT_EQ(reply.name, std::string("Receiver"));
    EXPECT_EQ(reply.version, 2);
    EXPECT_EQ(reply.channels, 2);

    CMemDataObject ping;
    WritePing(ping);
    ASSERT_TRUE(client.Send(ping));
    EXPECT_TRUE(IsPingReply(client.Receive()));

    // 1000 samples at 44.1 kHz into a 48 kHz receiver: about 1088 samples after the
    // resampler's start-up.
    CMemDataObject stream = StreamMessage(1000, 44100.0);
    stream.WriteDouble("dly", 4.0);
    stream.WriteDouble("cdly", 2.0);
    stream.WriteDouble("xdly", 1.5);
    stream.WriteBool("synced", true);
    ASSERT_TRUE(client.Send(stream));
    CNetworkAudioBuffer& buffer = *s.server.GetBuffer();
    ASSERT_TRUE(WaitForFill(buffer, 900));
    EXPECT_LE(buffer.GetFill(), 1089);
    EXPECT_EQ(s.server.GetNetworkLatency(), 2.0);
    EXPECT_EQ(s.server.GetRemoteQueueDelay(), 2.0);
    EXPECT_EQ(s.server.GetRemoteExtraDelay(), 1.5);
    EXPECT_TRUE(s.server.IsRemoteSynced());
    EXPECT_EQ(buffer.GetClientName(), "Sender");
    EXPECT_TRUE(buffer.IsConnected());

    // Equal rates write the block unchanged. A reset starts a new stream, whose first read plays
    // what is there however late it comes; after a flush the read would be a restart after a
    // gap, which leaves out frames that waited past a block for it (a test's read may).
    buffer.Reset(48000.0);
    ASSERT_TRUE(client.Send(StreamMessage(480, 48000.0)));
    ASSERT_TRUE(WaitForFill(buffer, 480));
    EXPECT_EQ(buffer.GetFill(), 480);
    Testing::CAudioBlock out(2, 480);
    ASSERT_TRUE(buffer.Read(out.streams, 480, nullptr));
    EXPECT_EQ(out.data[0][7], 7.0f);
    EXPECT_EQ(out.data[1][7], 1007.0f);

    // With drift compensation switched on and no correction asked, a mono block plays unchanged
    // on both channels; the converter taken into the running stream adds no delay (one there
    // from the stream's start has its own delay from the start).
    s.server.SetDriftCompensation(true);
    buffer.Reset(48000.0);
    Testing::CAudioBlock mono(1, 480);
    mono.Ramp(1);
    CMemDataObject message;
    message.WriteString("msgType", "Stream");
    ASSERT_TRUE(mono.WriteTo(message, 48000.0));
    ASSERT_TRUE(client.Send(message));
    ASSERT_TRUE(WaitForFill(buffer, 480));
    EXPECT_EQ(buffer.GetFill(), 480);
    ASSERT_TRUE(buffer.Read(out.streams, 480, nullptr));
    const auto first = std::find(out.data[0].begin(), out.data[0].end(), 1.0f);
    ASSERT_NE(first, out.data[0].end());
    const ptrdiff_t delay = first - out.data[0].begin();
    EXPECT_EQ(delay, 0);
    for (ptrdiff_t i = 0; i < 480; ++i)
        ASSERT_EQ(out.data[0][size_t(i)], i < delay ? 0.0f : float(i - delay + 1)) << i;
    EXPECT_EQ(out.data[1], out.data[0]);
}

// A stream that starts with drift compensation on, in blocks shorter than the converter's
// delay: the first blocks write no audio yet (the converter holds them), and their MIDI comes
// with the audio that follows, each event on the sample it was sent with.
TEST(ThreadedTCPAudioMIDIServer, MIDIAtAConvertedStreamsStartKeepsItsSample)
{
    SServer s;
    ASSERT_TRUE(s.ok);
    s.server.SetDriftCompensation(true);
    SClient client(s.server.GetListeningPort());
    ASSERT_TRUE(client.Handshake("Sender", 2));
    constexpr int N = 16;
    const struct
    {
        int block, at;
    } notes[] = {{0, 5}, {1, 0}, {3, 9}};
    for (int k = 0; k < 40; ++k)
    {
        Testing::CAudioBlock block(2, N);
        block.Ramp(k * N + 1); // sample i of the stream is i + 1: silence reads 0
        MIDI::CBufferMIDITarget midi(4);
        for (const auto& note : notes)
            if (note.block == k)
            {
                MIDI::CMIDIEvent event;
                event.bytes[0] = 0x90;
                event.bytes[1] = 60;
                event.bytes[2] = 100;
                event.time = note.at;
                midi.ReceiveEvent(event);
            }
        CMemDataObject message;
        message.WriteString("msgType", "Stream");
        ASSERT_TRUE(block.WriteTo(message, 48000.0));
        CMemDataObject inner;
        ASSERT_TRUE(MIDI::CMIDIDataSerializer(&midi).Serialize(inner));
        message.WriteObject("midi", Serialization::CMemDataObjectWriter(&inner));
        ASSERT_TRUE(client.Send(message));
    }
    CMemDataObject ping;
    WritePing(ping);
    ASSERT_TRUE(client.Send(ping));
    ASSERT_TRUE(IsPingReply(client.Receive())); // the stream was handled before
    // Playback starts on all that was written, so that nothing of the start is left out.
    CNetworkAudioBuffer& buffer = *s.server.GetBuffer();
    ASSERT_GT(buffer.GetFill(), 64);
    buffer.SetConfiguredTarget(buffer.GetFill());
    Testing::CAudioBlock out(2, 64);
    MIDI::CBufferMIDITarget played(16);
    ASSERT_TRUE(buffer.Read(out.streams, 64, &played));
    EXPECT_EQ(out.data[0][0], 1.0f) << "starts on the stream's first sample";
    const auto& events = played.GetEvents();
    ASSERT_EQ(events.GetCount(), int(std::size(notes)));
    for (int i = 0; i < events.GetCount(); ++i)
    {
        const int at = int(std::lround(events.GetAt(i)->GetTime()));
        ASSERT_GE(at, 0);
        ASSERT_LT(at, 64);
        EXPECT_EQ(out.data[0][size_t(at)], float(notes[i].block * N + notes[i].at + 1)) << "note " << i;
    }
}

// A message that would resample to more than a second of output audio (a legal low rate
// makes a short message long) is refused before any work and counted as a lost frame; the
// connection and the stream go on. A second exactly is accepted.
TEST(ThreadedTCPAudioMIDIServer, MessagesLongerThanASecondOfOutputAreRefused)
{
    SServer s;
    ASSERT_TRUE(s.ok);
    SClient client(s.server.GetListeningPort());
    ASSERT_TRUE(client.Handshake("Sender", -1));
    CNetworkAudioBuffer& buffer = *s.server.GetBuffer();
    CMemDataObject ping;
    WritePing(ping);
    const struct
    {
        int samples;
        double rate;
        bool accepted;
    } cases[] = {{1001, 1000.0, false}, {48001, 48000.0, false}, {1000, 1000.0, true}, {480, 48000.0, true}};
    int lost = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.samples << " at " << c.rate);
        buffer.Flush();
        ASSERT_TRUE(client.Send(StreamMessage(c.samples, c.rate)));
        ASSERT_TRUE(client.Send(ping));
        ASSERT_TRUE(IsPingReply(client.Receive())); // the stream was handled before
        lost += c.accepted ? 0 : 1;
        EXPECT_EQ(buffer.GetGapCounters().lost, lost);
        if (c.accepted)
            EXPECT_GT(buffer.GetFill(), 0);
        else
            EXPECT_EQ(buffer.GetFill(), 0);
    }
}

TEST(ThreadedTCPAudioMIDIServer, RepliesToStreamsFollowTheClientVersion)
{
    const struct
    {
        int version; // -1: no "v" at all
        bool news;
        bool channels;
    } cases[] = {{-1, false, false}, {1, true, false}, {2, true, true}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.version);
        SServer s;
        ASSERT_TRUE(s.ok);
        SClient client(s.server.GetListeningPort());
        ASSERT_TRUE(client.Handshake("Sender", test.version));
        s.server.GetBuffer()->SetServerName("Renamed");
        s.server.GetBuffer()->Setup(1, 40960); // channel count news for version 2
        ASSERT_TRUE(client.Send(StreamMessage(64, 48000.0)));
        const CMemDataObject news = client.ReceiveObject(test.news ? 2000 : 300);
        const SServerReply reply = ReadServerReply(news);
        EXPECT_EQ(reply.name.has_value(), test.news);
        EXPECT_EQ(reply.channels.has_value(), test.channels);
        // A "sendName" request is answered whatever the version.
        CMemDataObject ask = StreamMessage(0, 0.0, false);
        ask.WriteBool("sendName", true);
        ASSERT_TRUE(client.Send(ask));
        EXPECT_EQ(ReadServerReply(client.ReceiveObject()).name, std::string("Renamed"));
    }
}

// Hostile or broken peers: the server drops them and serves the next good peer.
TEST(ThreadedTCPAudioMIDIServer, BadFramesCloseTheConnectionAndTheNextPeerIsServed)
{
    SServer s;
    ASSERT_TRUE(s.ok);
    const int port = s.server.GetListeningPort();
    const std::vector<std::vector<char>> attacks = {
        {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'},
        {'V', 't', 'c', 'p', char(0xFF), char(0xFF), char(0xFF), char(0x7F), 0, 0, 0, 0}, // 2 GiB
        {'V', 't', 'c', 'p', 0, 0, 0x20, 0, 0, 0, 0, 0}, // 2 MiB before any handshake
    };
    for (const auto& attack : attacks)
    {
        SClient bad(port);
        ASSERT_NE(bad.socket, InvalidSocket);
        ASSERT_TRUE(bad.SendRaw(attack));
        EXPECT_TRUE(bad.ClosedByServer());
    }
    {
        // A truncated frame, then the peer dies.
        SClient dying(port);
        ASSERT_TRUE(dying.Handshake("Dying", 2));
        ASSERT_TRUE(dying.SendRaw({'V', 't', 'c', 'p', 100, 0, 0, 0, 0, 0, 0, 0, 'x'}));
    }
    SClient good(port);
    ASSERT_TRUE(good.Handshake("Good", 2));
    ASSERT_TRUE(good.Send(StreamMessage(256, 48000.0)));
    EXPECT_TRUE(WaitForFill(*s.server.GetBuffer(), 256));
    EXPECT_EQ(s.server.GetBuffer()->GetClientName(), "Good");
}

// Peers that would hold up a receiver served one at a time: one dribbling a frame before its
// handshake, one that was served and stalls in the middle of a frame, a flood of idle
// connections. Each time a good peer that connects afterwards gets its handshake answered
// within a second (the client's receive time-out) and is played; the dribbling peer is
// closed at the frame deadline and the stalled one gives way.
TEST(ThreadedTCPAudioMIDIServer, HostilePeersDoNotHoldUpAGoodOne)
{
    // The idle flood needs a descriptor per connection on this side.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const rlim_t wanted = std::min<rlim_t>(files.rlim_max, 4200);
    if (files.rlim_cur < wanted)
    {
        files.rlim_cur = wanted;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    getrlimit(RLIMIT_NOFILE, &files);
    const int flood = int(std::min<rlim_t>(2000, files.rlim_cur > 200 ? files.rlim_cur - 200 : 0));
    enum EAttack { DribbleBeforeHandshake, StallWhileServed, IdleFlood };
    for (EAttack attack : {DribbleBeforeHandshake, StallWhileServed, IdleFlood})
    {
        SCOPED_TRACE(attack);
        SServer s;
        ASSERT_TRUE(s.ok);
        s.server.SetFrameDeadline(1500);
        const int port = s.server.GetListeningPort();
        std::vector<std::unique_ptr<SClient>> hostile;
        if (attack == IdleFlood)
        {
            for (int i = 0; i < flood; ++i)
                hostile.push_back(std::make_unique<SClient>(port));
            EXPECT_LE(s.server.GetConnectionCount(), CLightTCPServer::MaxConnections);
        }
        else
        {
            hostile.push_back(std::make_unique<SClient>(port));
            if (attack == StallWhileServed)
            {
                ASSERT_TRUE(hostile[0]->Handshake("Stalled", 2));
            }
            // A frame's header and its first bytes; the rest never comes.
            ASSERT_TRUE(hostile[0]->SendRaw({'V', 't', 'c', 'p', 100, 0, 0, 0, 0, 0, 0, 0, 'x'}));
        }
        SClient good(port);
        ASSERT_NE(good.socket, InvalidSocket);
        CMemDataObject connect;
        WriteConnect(connect, "Good");
        ASSERT_TRUE(good.Send(connect));
        EXPECT_EQ(ReadServerReply(good.ReceiveObject(1000)).name, std::string("Receiver"));
        ASSERT_TRUE(good.Send(StreamMessage(256, 48000.0)));
        EXPECT_TRUE(WaitForFill(*s.server.GetBuffer(), 256));
        EXPECT_EQ(s.server.GetBuffer()->GetClientName(), "Good");
        if (attack != IdleFlood)
        {
            EXPECT_TRUE(hostile[0]->ClosedByServer());
        }
    }
}

TEST(ThreadedTCPAudioMIDIServer, ServerNotYetOpenHoldsTheConnectionWithoutSpinning)
{
    SServer s(false);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.server.GetActiveBuffer(), nullptr);
    SClient client(s.server.GetListeningPort());
    CMemDataObject connect;
    WriteConnect(connect, "Early");
    ASSERT_TRUE(client.Send(connect)); // pending data the server must not busy-poll

    EXPECT_LT(ProcessCpuUsOverSleep(300), 150000); // far below one busy core over 300 ms

    s.server.Open();
    EXPECT_EQ(ReadServerReply(client.ReceiveObject()).name, std::string("Receiver"));
}

// A peer waiting to be served is not read until its turn: once it has hung up, the server
// must neither spin on it meanwhile nor keep it from serving it later (its close is then seen).
TEST(ThreadedTCPAudioMIDIServer, WaitingPeerThatHangsUpDoesNotMakeTheServerSpin)
{
    SServer s;
    ASSERT_TRUE(s.ok);
    const int port = s.server.GetListeningPort();
    SClient served(port);
    ASSERT_TRUE(served.Handshake("Served", 2));
    {
        SClient waiting(port);
        CMemDataObject connect;
        WriteConnect(connect, "Waiting");
        ASSERT_TRUE(waiting.Send(connect)); // a whole frame: it waits for the served one
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } // hangs up while waiting
    EXPECT_LT(ProcessCpuUsOverSleep(200), 100000); // far below one busy core over 200 ms
    // The served peer goes quiet: the waiting one's turn comes, its hang-up closes it, and
    // the next peer is served.
    served.SendRaw({'V', 't', 'c', 'p', 100, 0, 0, 0, 0, 0, 0, 0, 'x'});
    for (int i = 0; i < 300 && s.server.GetConnectionCount() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(s.server.GetConnectionCount(), 1);
}

TEST(ThreadedTCPAudioMIDIServer, StopEndsTheThreadPromptlyAndPortInUseFailsStart)
{
    auto s = std::make_unique<SServer>();
    ASSERT_TRUE(s->ok);
    const int port = s->server.GetListeningPort();
    ThreadedTCPAudioMIDIServer second("127.0.0.1", port, 48000.0);
    EXPECT_FALSE(second.Start());

    SClient idle(port);
    ASSERT_TRUE(idle.Handshake("Idle", 2));
    const auto start = Clock::now();
    s.reset(); // connected and idle: the destructor wakes the thread, which closes its sockets
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 1500);
    EXPECT_TRUE(idle.ClosedByServer());
}

// Faulty peers one after another while a host's audio thread plays the Network Receive filter:
// a peer killed mid-stream, a slow peer dribbling a frame, a peer sending garbage; then a good
// peer. Every block returns at once (the worst block time is printed: the audio thread takes
// no lock a peer's thread holds while it reads), the dead stream stops with a dropout, and
// the good peer is played. The killed peer's phase lasts 56 host blocks (300 ms in real time),
// however slowly a crowded machine runs the host, so that its buffered audio can run dry.
TEST(NetworkReceiveFaults, AudioThreadRunsThroughFaultyPeersAndTheNextGoodPeerPlays)
{
    using DSP::Filters::CNetworkServerFilter;
    DSP::Filters::SFixture<CNetworkServerFilter> r(48000.0, 256, 2, "QX Gainhall");
    r.Set(CNetworkServerFilter::ParamScope, CNetworkServerFilter::ScopeLocalMachine);
    r.Set(CNetworkServerFilter::ParamPort, 0);
    r.Set(CNetworkServerFilter::ParamReceive, 1);
    for (int i = 0; i < 1000 && r.filter.GetListeningPort() < 0; ++i)
    {
        r.Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const int port = r.filter.GetListeningPort();
    ASSERT_GT(port, 0);

    enum EPhase { Streaming, Killed, Slow, Garbage, Good, Done, PhaseCount };
    std::atomic<int> phase{Streaming};
    std::atomic<int> hostBlocks{0};
    std::atomic<bool> scriptFailed{false};
    std::thread peers([&] {
        const auto stream = [&](SClient& client, const char* name, int messages) {
            if (!client.Handshake(name, 2))
                scriptFailed = true;
            for (int i = 0; i < messages && !scriptFailed; ++i)
            {
                scriptFailed = scriptFailed || !client.Send(StreamMessage(256, 48000.0));
                std::this_thread::sleep_for(std::chrono::microseconds(5333));
            }
        };
        {
            SClient killed(port);
            stream(killed, "Killed", 100);
            // Half a frame, then the peer is gone.
            killed.SendRaw({'V', 't', 'c', 'p', 0, 4, 0, 0, 0, 0, 0, 0, 'x', 'y'});
        }
        const int killedAt = hostBlocks;
        phase = Killed;
        for (const auto end = Clock::now() + std::chrono::seconds(30); hostBlocks < killedAt + 56 && Clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        phase = Slow;
        {
            // A whole frame, one byte every 10 ms.
            SClient slow(port);
            scriptFailed = scriptFailed || !slow.Handshake("Slow", 2);
            Testing::CMemoryNetworkStream capture;
            std::vector<char> scratch;
            SendMessage(capture, StreamMessage(0, 48000.0, false), scratch);
            const std::vector<char>& frame = capture.output;
            for (size_t i = 0; i < frame.size() && i < 60; ++i)
            {
                slow.SendRaw({frame[i]});
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        phase = Garbage;
        {
            SClient garbage(port);
            std::vector<char> bytes(4096);
            uint32_t seed = 99;
            for (char& b : bytes)
                b = char((seed = seed * 1664525u + 1013904223u) >> 24);
            garbage.SendRaw(bytes);
            scriptFailed = scriptFailed || !garbage.ClosedByServer();
        }
        phase = Good;
        {
            SClient good(port);
            stream(good, "Good", 200);
        }
        phase = Done;
    });

    // The host: a block every 5.3 ms until the peers are done (at most 60 s).
    int blocks[PhaseCount] = {}, playing[PhaseCount] = {}, lastPlayingKilled = -1;
    double worstMs = 0.0;
    bool goodNamed = false;
    for (int i = 0; i < 60 * 188 && phase != Done; ++i)
    {
        const int p = phase;
        const auto start = Clock::now();
        const bool played = r.Run();
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ++blocks[p];
        ++hostBlocks;
        playing[p] += played;
        if (p == Killed && played)
            lastPlayingKilled = blocks[p];
        if (p == Good && played && !goodNamed)
        {
            r.filter.UpdateOutputObjects();
            goodNamed = std::string(r.filter.GetOutputStringValues().GetValue(0)) == "Good";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(5333));
    }
    peers.join();
    std::printf("blocks per phase %d %d %d %d %d, worst block %.3f ms\n", blocks[Streaming], blocks[Killed], blocks[Slow],
                blocks[Garbage], blocks[Good], worstMs);
    ASSERT_FALSE(scriptFailed);
    EXPECT_GT(playing[Streaming], 0);
    EXPECT_LT(lastPlayingKilled, blocks[Killed]); // the dead stream ran dry
    EXPECT_EQ(playing[Slow], 0);
    EXPECT_EQ(playing[Garbage], 0);
    EXPECT_GT(playing[Good], 0);
    EXPECT_TRUE(goodNamed);
}

} // namespace
} // namespace Velmo::Audio::IO::TCPIO
