#include "PluginsFilters/NetMixer/TCPClientConnection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "AudioBlock.h"
#include "PluginsFilters/NetMixer/MIDIDataSerializer.h"
#include "PluginsFilters/NetMixer/NetworkMessages.h"
#include "PluginsFilters/NetMixer/ThreadedTCPAudioMIDIServer.h"
#include "PluginsFilters/NetMixer/WavpackStreamCoding.h"
#include "Velmo/Audio/AudioDataSerialization.h"

namespace Velmo::Audio::IO::TCPIO
{
namespace
{

using Serialization::CMemDataObject;
using Clock = std::chrono::steady_clock;

int ClosedPort()
{
    const auto probe = Platform::Sockets::OpenListener("127.0.0.1", 0, 1);
    const int port = Platform::Sockets::GetLocalPort(probe);
    Platform::Sockets::CloseSocket(probe);
    return port;
}

TEST(TCPClientConnection, RefusedTargetIsRetriedWithGrowingPauses)
{
    CTCPClientConnection connection("127.0.0.1", ClosedPort(), 1000, 1000, 1000);
    EXPECT_TRUE(connection.IsRetryDue());
    const int expected[] = {50, 100, 200, 250, 250};
    for (int delay : expected)
    {
        EXPECT_FALSE(connection.Connect());
        EXPECT_EQ(connection.GetRetryDelayMs(), delay);
        EXPECT_FALSE(connection.IsRetryDue());
    }
    EXPECT_FALSE(connection.Send(CMemDataObject()));
    std::vector<char> payload;
    EXPECT_LT(connection.Receive(payload, 0), 0);
}

TEST(TCPClientConnection, AbortEndsABlockedReadAtOnce)
{
    ThreadedTCPAudioMIDIServer server("127.0.0.1", 0, 48000.0);
    ASSERT_TRUE(server.Start());
    server.Open();
    CTCPClientConnection connection("127.0.0.1", server.GetListeningPort(), 1000, 10000, 10000);
    ASSERT_TRUE(connection.Connect());
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        connection.Abort();
    });
    const auto start = Clock::now();
    std::vector<char> payload;
    EXPECT_LT(connection.Receive(payload, 0), 0); // nothing was asked: no reply, woken early
    EXPECT_FALSE(connection.IsConnected());
    aborter.join();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 5000);
}

// A sender and a receiver over 127.0.0.1: handshake, then a 1 kHz sine at 44.1 kHz in
// 64-sample messages, raw and WavPack-coded, with MIDI, played by the 48 kHz receiver.
TEST(TCPClientConnection, LoopbackStreamArrivesResampledWithItsMIDI)
{
    for (bool wavpack : {false, true})
    {
        SCOPED_TRACE(wavpack ? "WavPack" : "raw");
        ThreadedTCPAudioMIDIServer server("127.0.0.1", 0, 48000.0);
        ASSERT_TRUE(server.Start());
        CNetworkAudioBuffer& buffer = *server.GetBuffer();
        buffer.Setup(2, 40960);
        buffer.SetServerName("Receiver");
        buffer.Reset(48000.0);
        server.Open();

        CTCPClientConnection connection("127.0.0.1", server.GetListeningPort(), 1000, 1000, 1000);
        ASSERT_TRUE(connection.Connect());
        CMemDataObject message;
        WriteConnect(message, "Sender");
        ASSERT_TRUE(connection.Send(message));
        std::vector<char> payload;
        ASSERT_GT(connection.Receive(payload, 1), 0);
        ASSERT_TRUE(ParseMessage(payload, message));
        EXPECT_EQ(ReadServerReply(message).version, 2);
        WritePing(message);
        ASSERT_TRUE(connection.Send(message));
        ASSERT_EQ(connection.Receive(payload, 1), 2);
        EXPECT_TRUE(IsPingReply(payload));

        constexpr int Block = 64;
        constexpr int Blocks = 150;
        DSP::WavpackStreamSingleFrameEncoder encoder(2);
        encoder.SetSampleRate(44100.0, Block);
        std::vector<unsigned char> coded(size_t(encoder.GetMaxSize(Block)));
        for (int b = 0; b < Blocks; ++b)
        {
            Testing::CAudioBlock block(2, Block);
            for (int i = 0; i < Block; ++i)
                block.data[0][size_t(i)] = block.data[1][size_t(i)] =
                    0.5f * float(std::sin(2.0 * M_PI * 1000.0 * (b * Block + i) / 44100.0));
            message.Clear();
            message.WriteString("msgType", "Stream");
            if (b == 0)
                message.WriteDouble("dly", 0.4);
            if (wavpack)
            {
                const int bytes = encoder.Encode(block.streams, coded.data(), int64_t(coded.size()), Block);
                ASSERT_GT(bytes, 0);
                message.WriteBinary("wpsAudio", coded.data(), uint64_t(bytes));
            }
            else
                ASSERT_TRUE(block.WriteTo(message, 44100.0));
            MIDI::CBufferMIDITarget events(1);
            if (b == 10)
            {
                MIDI::CMIDIEvent note;
                note.bytes[0] = 0x90;
                note.time = 32.0;
                events.ReceiveEvent(note);
            }
            CMemDataObject midi;
            MIDI::CMIDIDataSerializer(&events).Serialize(midi);
            message.WriteObject("midi", Serialization::CMemDataObjectWriter(&midi));
            ASSERT_TRUE(connection.Send(message));
        }
        // The server handles a connection's frames in order: once the ping after the stream is
        // answered, every block has been written. (Read while the last block was still on its
        // way, the start would keep only the newest samples at the level and leave out the
        // first block's worth with its MIDI.)
        WritePing(message);
        ASSERT_TRUE(connection.Send(message));
        bool answered = false;
        for (int frame = 0; frame < 10 && !answered; ++frame)
            answered = connection.Receive(payload, 4) > 0 && IsPingReply(payload);
        ASSERT_TRUE(answered);
        // Everything sent, resampled to 48 kHz: about 150 x 64 x 48000 / 44100 samples, less
        // what the resampler holds back.
        const int total = buffer.GetFill();
        ASSERT_GE(total, Blocks * Block * 48000 / 44100 - 128);
        EXPECT_EQ(server.GetNetworkLatency(), 0.2);

        Testing::CAudioBlock out(2, total);
        MIDI::CBufferMIDITarget played(8);
        buffer.SetConfiguredTarget(total);
        ASSERT_TRUE(buffer.Read(out.streams, total, &played));
        // Past the resampler's start-up, a 1 kHz sine at 48 kHz: 2 zero crossings per 48
        // samples and its amplitude.
        int crossings = 0;
        float peak = 0.0f;
        const int from = 500, to = total - 100;
        for (int i = from; i < to; ++i)
        {
            crossings += (out.data[0][size_t(i)] < 0.0f) != (out.data[0][size_t(i + 1)] < 0.0f);
            peak = std::max(peak, std::fabs(out.data[1][size_t(i)]));
        }
        EXPECT_NEAR(double(crossings), (to - from) / 24.0, 3.0);
        EXPECT_NEAR(peak, 0.5f, 0.02f);
        // The note sent 10 blocks and 32 samples in (input sample 672) plays with that sample:
        // `lead` output samples after a rising crossing of the sine (one every 48), as the
        // sample lies that far after the crossing at 15 ms. The whole stream played from its
        // first sample, so that is also the note's place in the stream.
        ASSERT_EQ(played.GetEvents().GetCount(), 1);
        const double sentAt = (10 * Block + 32) * 48000.0 / 44100.0;
        const double lead = sentAt - 720.0;
        const double noteAt = played.GetEvents().GetAt(0)->GetTime();
        int below = std::max(int(noteAt - lead) - 24, 0);
        const int last = std::min(below + 48, total - 1);
        while (below < last && !(out.data[0][size_t(below)] < 0.0f && out.data[0][size_t(below + 1)] >= 0.0f))
            ++below;
        ASSERT_LT(below, last);
        const float a = out.data[0][size_t(below)], b = out.data[0][size_t(below + 1)];
        EXPECT_NEAR(noteAt, below + a / (a - b) + lead, 0.5);
        EXPECT_NEAR(noteAt, sentAt, 2.0);
    }
}

} // namespace
} // namespace Velmo::Audio::IO::TCPIO
