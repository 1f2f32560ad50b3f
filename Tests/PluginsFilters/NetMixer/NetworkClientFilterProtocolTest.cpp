#include "PluginsFilters/NetMixer/NetworkClientFilter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "FakeReceiverPeer.h"
#include "FilterFixture.h"
#include "PluginsFilters/NetMixer/NetworkServerLatency.h"
#include "Velmo/Audio/DSP/FilterChain.h"
#include "Velmo/Audio/DSP/Filters/PhaseFlipFilter.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

// What a Network Send filter says to a receiver on this machine, seen by a fake peer: flush,
// packet sizes, clock messages and offsets, and the latency it reports.

namespace Velmo::Audio::DSP::Filters
{
namespace
{

using IO::TCPIO::Testing::CFakeReceiverPeer;
using Messages = std::vector<CFakeReceiverPeer::SMessage>;

struct SSender : SFixture<CNetworkClientFilter>
{
    explicit SSender(int block = 256) : SFixture(48000.0, block, 2) {}
    ~SSender() { EXPECT_EQ(unannouncedLatencyChanges, 0) << "latency changes that did not move the watch"; }
    void Connect(int port)
    {
        Set(CNetworkClientFilter::ParamScope, 1);
        Set(CNetworkClientFilter::ParamPort, port);
        Set(CNetworkClientFilter::ParamSend, 1);
    }
    // Runs blocks of a ramp, about one per ms, until `done` or 5 s passed.
    template <class Done>
    bool RunUntil(Done done, const MIDIEvents* midi = nullptr)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end)
        {
            input.Ramp(1 + int(sent % 10000));
            sent += block;
            Run(nullptr, midi);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    int64_t sent = 0;
};

// Playing at 120 bpm from 0, at the start of the block that `*sent` ends.
struct SPlayingTransport : ITransportInfo
{
    SPlayingTransport(const int64_t* sent, int block) : sent(sent), block(block) {}
    double GetTempo() const override { return 120.0; }
    int GetTimeSignatureNumerator() const override { return 4; }
    int GetTimeSignatureDenominator() const override { return 4; }
    bool IsPlaying() const override { return true; }
    bool IsLooping() const override { return false; }
    bool IsRecording() const override { return false; }
    int64_t GetPositionInSamples() const override { return *sent - block; }
    double GetPositionInSeconds() const override { return double(*sent - block) / 48000.0; }
    double GetSongPositionInQuarters() const override { return GetPositionInSeconds() * 2.0; }
    double GetBarStartInQuarters() const override { return 0.0; }
    double GetLoopStartInQuarters() const override { return 0.0; }
    double GetLoopEndInQuarters() const override { return 0.0; }
    int GetSMPTEFrameRate() const override { return 0; }
    double GetSMPTEOffset() const override { return 0.0; }
    const int64_t* sent;
    int block;
};

struct SFakePaired : INetworkServerLatency
{
    bool IsReceiving() const override { return receiving; }
    double GetReceiveLatency() const override { return receiveLatency; }
    double GetRemoteExtraDelay() const override { return remoteExtraDelay; }
    bool IsRemoteSynced() const override { return synced; }
    bool receiving = false, synced = false;
    double receiveLatency = 0.0, remoteExtraDelay = 0.0;
};

int Streams(const Messages& messages) { return int(std::count_if(messages.begin(), messages.end(), [](auto& m) { return m.type == "Stream"; })); }

TEST(NetworkClientFilterProtocol, ResetSendsFlushAfterTheStreamStarted)
{
    CFakeReceiverPeer peer;
    SSender s;
    s.Connect(peer.GetPort());
    ASSERT_TRUE(s.RunUntil([&] { return peer.Count("Stream") > 0; }));
    const int flushes = peer.Count("Flush");
    s.filter.ResetDSP();
    ASSERT_TRUE(s.RunUntil([&] { return peer.Count("Flush") == flushes + 1; }));
    // The stream goes on over the same connection.
    const int before = peer.Count("Stream");
    ASSERT_TRUE(s.RunUntil([&] { return peer.Count("Stream") > before; }));
    EXPECT_EQ(peer.Count("Connect"), 1);
}

// "Send Packet" 256 with 100-sample blocks: each message carries exactly 256 samples, and
// changing the packet size performs a new handshake.
TEST(NetworkClientFilterProtocol, PacketSizeChangeReconnectsAndFixesTheMessageLength)
{
    CFakeReceiverPeer peer;
    SSender s(100);
    s.Connect(peer.GetPort());
    ASSERT_TRUE(s.RunUntil([&] { return peer.Count("Stream") > 2; }));
    s.Set(CNetworkClientFilter::ParamPacket, 256);
    ASSERT_TRUE(s.RunUntil([&] { return peer.Count("Connect") == 2; }));
    const size_t handshake = peer.GetMessages().size();
    ASSERT_TRUE(s.RunUntil([&] { return int(peer.GetMessages().size()) > int(handshake) + 6; }));
    const Messages messages = peer.GetMessages();
    for (size_t i = handshake; i < messages.size(); ++i)
        if (messages[i].type == "Stream")
        {
            EXPECT_EQ(messages[i].samples, 256) << i;
        }
    EXPECT_EQ(peer.Count("Connect"), 2);
}

// The MIDI of a stream and its "clko" per clock mode, with the host playing at 120 bpm, an
// extra delay of 480 samples (10 ms), a server latency of 5 ms and a paired receiver with 960
// samples (20 ms) of receive latency and a remote extra delay of 48 samples (1 ms).
TEST(NetworkClientFilterProtocol, ClockModesChooseTheMIDIAndTheClockOffset)
{
    struct SCase
    {
        int mode;
        bool sendMIDI;
        bool notes;      // the block's own note reaches the peer
        bool clock;      // beat clock reaches the peer
        double clkoMs;
    };
    const SCase cases[] = {
        {CNetworkClientFilter::ClockOff, true, true, false, 0.0},
        {CNetworkClientFilter::ClockUnaltered, false, false, true, -10.0 + 1.0},
        {CNetworkClientFilter::ClockAhead, true, true, true, 5.0 - 10.0 + 1.0},
        {CNetworkClientFilter::ClockRoundtrip, false, false, true, 5.0 + 20.0 - 10.0 + 1.0},
    };
    MIDI::CBufferMIDITarget noteIn(1);
    noteIn.ReceiveEvent(NoteOn());
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.mode);
        CFakeReceiverPeer peer(2, 2, 5.0);
        SSender s;
        SPlayingTransport transport(&s.sent, s.block);
        SFakePaired paired;
        paired.receiving = true;
        paired.receiveLatency = 960.0;
        paired.remoteExtraDelay = 48.0;
        s.transport = &transport;
        s.filter.SetPairedReceiver(&paired);
        s.filter.SetExtraDelay(480.0);
        s.Set(CNetworkClientFilter::ParamClock, c.mode);
        s.Set(CNetworkClientFilter::ParamSendMIDI, c.sendMIDI);
        s.Connect(peer.GetPort());
        // Until the server latency came back, a later message carried the final offset, and
        // half a second passed (a restarted clock waits for the next sixteenth).
        double lastClko = 0.0;
        const bool settled = s.RunUntil(
            [&] {
                const Messages messages = peer.GetMessages();
                for (const auto& m : messages)
                    if (m.header.clko)
                        lastClko = *m.header.clko;
                return Streams(messages) > 100 && std::fabs(lastClko - c.clkoMs) < 1e-6;
            },
            &noteIn.GetEvents());
        EXPECT_TRUE(settled) << lastClko;
        bool notes = false, clock = false;
        for (const auto& m : peer.GetMessages())
            for (int status : m.midiStatus)
            {
                notes = notes || status == 0x90;
                clock = clock || status == 0xF8;
            }
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(clock, c.clock);
    }
}

// The latency reported to the host: the server latency (10 ms = 480 samples) with "Latency
// Comp" on, unless the paired receiver is receiving from a synced sender.
TEST(NetworkClientFilterProtocol, ReportedLatencyFollowsThePairedReceiver)
{
    CFakeReceiverPeer peer(2, 2, 10.0);
    SSender s;
    SFakePaired paired;
    s.filter.SetPairedReceiver(&paired);
    s.Connect(peer.GetPort());
    ASSERT_TRUE(s.RunUntil([&] { return s.filter.GetCurrentLatency() == 480.0; }));
    struct SCase
    {
        bool compensation, receiving, synced;
        int latency;
    };
    const SCase cases[] = {
        {false, false, false, 0}, {true, false, false, 480}, {true, true, false, 480},
        {true, false, true, 480}, {true, true, true, 0},     {false, true, true, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.compensation << c.receiving << c.synced);
        s.Set(CNetworkClientFilter::ParamLatencyComp, c.compensation);
        paired.receiving = c.receiving;
        paired.synced = c.synced;
        EXPECT_EQ(s.filter.GetLatency(), c.latency);
    }
}

// Past a chain's first stage a send that has nothing to do is left out of the blocks: "Send"
// switched on between blocks still streams, and the peer's latency, which the worker clears
// once "Send" is off, still reaches the reported latency. The chain keeps the send left out
// while its idle generation (moved by the parameter change) and its outside generation
// (moved by the worker's every store of the peer's latency) stay.
TEST(NetworkClientFilterProtocol, LeftOutOfAChainWhileIdleItFollowsSendAndThePeersLatency)
{
    CFakeReceiverPeer peer(2, 2, 10.0);
    SSender s;
    CFilterChain chain(2);
    chain.AddFilter(new Filters::CPhaseFlipFilter(2), true);
    chain.AddFilter(&s.filter, false);
    chain.SetProcessInfo(CProcessInfo(2, 2));
    CFilterInitConfig config;
    config.maxBlockSize = s.block;
    chain.Init(48000.0, config);
    // Blocks through the chain, about one per ms, until `done` or 5 s passed.
    auto runUntil = [&](auto done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end)
        {
            s.input.Ramp(1);
            CFilterProcessContext context;
            context.inputs = &s.input.streams;
            context.outputs = &s.output.streams;
            context.samplesCount = s.block;
            chain.Process(context);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    s.Set(CNetworkClientFilter::ParamScope, 1);
    s.Set(CNetworkClientFilter::ParamPort, peer.GetPort());
    int blocks = 0;
    runUntil([&] { return ++blocks == 20; });
    EXPECT_EQ(peer.Count("Connect"), 0);
    uint32_t idle = s.filter.GetIdleGeneration();
    uint64_t outside = s.filter.GetOutsideIdleGeneration();
    s.Set(CNetworkClientFilter::ParamSend, 1);
    EXPECT_NE(s.filter.GetIdleGeneration(), idle);
    EXPECT_TRUE(runUntil([&] { return peer.Count("Stream") > 0 && s.filter.GetCurrentLatency() == 480.0; }))
        << "switched on, the send never streamed";
    EXPECT_NE(s.filter.GetOutsideIdleGeneration(), outside) << "the peer's latency was stored unseen";
    idle = s.filter.GetIdleGeneration();
    outside = s.filter.GetOutsideIdleGeneration();
    s.Set(CNetworkClientFilter::ParamSend, 0);
    EXPECT_NE(s.filter.GetIdleGeneration(), idle);
    EXPECT_TRUE(runUntil([&] { return s.filter.GetCurrentLatency() == 0.0; }))
        << "the latency the worker cleared never reached the send's latency";
    EXPECT_NE(s.filter.GetOutsideIdleGeneration(), outside) << "the cleared latency was stored unseen";
}

// Raw audio goes as one buffer per channel, also from a mono sender (whose single buffer
// would pass for an interleaved one).
TEST(NetworkClientFilterProtocol, RawAudioIsNeverSentInterleaved)
{
    for (int channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        CFakeReceiverPeer peer(IO::TCPIO::ProtocolVersion, channels);
        SFixture<CNetworkClientFilter> s(48000.0, 256, channels);
        s.Set(CNetworkClientFilter::ParamScope, 1);
        s.Set(CNetworkClientFilter::ParamPort, peer.GetPort());
        s.Set(CNetworkClientFilter::ParamSend, 1);
        int64_t sent = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end && peer.Count("Stream") < 3)
        {
            s.input.Ramp(1 + int(sent % 10000));
            sent += 256;
            s.Run();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const Messages messages = peer.GetMessages();
        int raw = 0;
        for (const auto& m : messages)
            if (m.type == "Stream" && m.samples > 0 && !m.wavpack)
            {
                ++raw;
                EXPECT_FALSE(m.interleaved);
            }
        EXPECT_GT(raw, 0);
    }
}

} // namespace
} // namespace Velmo::Audio::DSP::Filters
