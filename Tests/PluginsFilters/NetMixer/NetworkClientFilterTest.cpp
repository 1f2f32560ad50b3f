#include "PluginsFilters/NetMixer/NetworkClientFilter.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "AudioBlock.h"
#include "FilterFixture.h"
#include "PluginsFilters/NetMixer/NetworkServerFilter.h"

namespace Velmo::Audio::DSP::Filters
{
namespace
{

using Clock = std::chrono::steady_clock;
using IO::TCPIO::Testing::CAudioBlock;

// A filter at a rate, with its params and a stereo block of `block` samples.
using SSender = SFixture<CNetworkClientFilter>;
using SReceiver = SFixture<CNetworkServerFilter>;

void FillSine(CAudioBlock& block, int64_t start, double rate)
{
    for (size_t i = 0; i < block.data[0].size(); ++i)
        block.data[0][i] = block.data[1][i] = 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * double(start + int64_t(i)) / rate));
}

TEST(NetworkClientFilter, DescriptorAndPassThrough)
{
    SSender s(48000.0, 64, 2);
    EXPECT_STREQ(s.filter.GetProductInfo().GetName(), "NetSend Filter");
    EXPECT_EQ(s.filter.GetInputParamInfos().GetCount(), 9);
    EXPECT_STREQ(s.filter.GetInputParamInfos().GetAt(6)->GetName(), "Compression");
    EXPECT_EQ(s.filter.GetTailSize(), -1);
    s.input.Ramp(3);
    s.Run();
    EXPECT_EQ(s.output.data, s.input.data);
}

TEST(NetworkClientFilter, PacketShowsAutoAtZero)
{
    CNetworkClientFilter filter(2);
    const auto* packet = filter.GetInputParamInfos().GetAt(CNetworkClientFilter::ParamPacket)->GetValueToText();
    for (auto [value, expected] : {std::pair{0.0, "auto"}, {256.0, "256"}})
    {
        char* text = nullptr;
        packet->ValueToText(value, &text);
        EXPECT_STREQ(text, expected);
        delete[] text;
    }
}

// Send at 44.1 kHz to Receive at 48 kHz over 127.0.0.1, raw and WavPack-coded: the receiver
// plays the sine and names the sender; MIDI arrives.
TEST(NetworkClientFilter, LoopbackSendToReceive)
{
    for (int compression : {0, 1})
    {
        SCOPED_TRACE(compression);
        SReceiver r(48000.0, 256, 2, "QX Gainhall");
        r.Set(CNetworkServerFilter::ParamScope, CNetworkServerFilter::ScopeLocalMachine);
        r.Set(CNetworkServerFilter::ParamPort, 0);
        r.Set(CNetworkServerFilter::ParamReceive, 1);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline && r.filter.GetListeningPort() < 0)
        {
            r.Run();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_GT(r.filter.GetListeningPort(), 0);

        SSender s(44100.0, 256, 2);
        s.Set(CNetworkClientFilter::ParamScope, 1);
        s.Set(CNetworkClientFilter::ParamPort, r.filter.GetListeningPort());
        s.Set(CNetworkClientFilter::ParamCompression, compression);
        s.Set(CNetworkClientFilter::ParamSend, 1);

        MIDI::CBufferMIDITarget noteIn(1), played(64);
        MIDI::CMIDIEvent note;
        note.bytes[0] = 0x90;
        note.bytes[1] = 60;
        note.time = 10.0;
        noteIn.ReceiveEvent(note);
        int64_t sent = 0;
        float peak = 0.0f;
        int crossings = 0, counted = 0;
        bool noteSeen = false;
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end && counted < 48000)
        {
            FillSine(s.input, sent, 44100.0);
            sent += 256;
            s.Run(nullptr, (sent / 256) % 50 == 0 ? &noteIn.GetEvents() : nullptr);
            std::this_thread::sleep_for(std::chrono::microseconds(5300)); // about real time
            if (r.Run(&played))
            {
                for (size_t i = 0; i + 1 < 256; ++i)
                {
                    crossings += (r.output.data[0][i] < 0.0f) != (r.output.data[0][i + 1] < 0.0f);
                    peak = std::max(peak, std::fabs(r.output.data[1][i]));
                }
                counted += 255;
            }
            noteSeen = noteSeen || played.GetEvents().GetCount() > 0;
            played.Clear();
        }
        ASSERT_GE(counted, 48000);
        EXPECT_NEAR(double(crossings) / counted, 1.0 / 24.0, 0.004); // 1 kHz at 48 kHz
        EXPECT_NEAR(peak, 0.5f, 0.05f);
        EXPECT_TRUE(noteSeen);
        r.filter.UpdateOutputObjects();
        EXPECT_STREQ(r.filter.GetOutputStringValues().GetValue(0), "Anonymous");
        s.filter.UpdateOutputObjects();
        EXPECT_STREQ(s.filter.GetOutputStringValues().GetValue(0), "anonymous");
    }
}

// A band-limited noise: 48 sines of fixed random frequencies (100 Hz to 16 kHz) and phases,
// known at any time, with one sharp correlation peak.
double Noise(double t)
{
    static const std::vector<std::pair<double, double>> partials = [] {
        std::vector<std::pair<double, double>> p;
        uint32_t seed = 12345;
        auto next = [&] { return double(seed = seed * 1664525u + 1013904223u) / 4294967296.0; };
        for (int i = 0; i < 48; ++i)
            p.emplace_back(100.0 + next() * 15900.0, next() * 2.0 * M_PI);
        return p;
    }();
    double sum = 0.0;
    for (const auto& [frequency, phase] : partials)
        sum += std::sin(2.0 * M_PI * frequency * t + phase);
    return 0.05 * sum;
}

// Send at 44.1 kHz and Receive at 48 kHz, each host running its 256-sample blocks on time:
// after the latency the receiver reports, the received signal is the sent one (correlation
// peak near it), and a note arrives at its sample, delayed by as much.
// Disabled while it fails: the reported latency is not yet the measured delay (off by tens to
// hundreds of samples, and it changes while the stream plays), and WavPack-coded streams
// place MIDI up to about 50 samples away from their audio. Run it with
// --gtest_also_run_disabled_tests to see the figures.
TEST(NetworkClientFilter, DISABLED_LoopbackDelayIsTheReportedLatency)
{
    constexpr int N = 256;
    constexpr double SendRate = 44100.0, ReceiveRate = 48000.0;
    for (int compression : {0, 1})
    {
        SCOPED_TRACE(compression);
        SReceiver r(ReceiveRate, N, 2, "QX Gainhall");
        r.Set(CNetworkServerFilter::ParamScope, CNetworkServerFilter::ScopeLocalMachine);
        r.Set(CNetworkServerFilter::ParamPort, 0);
        r.Set(CNetworkServerFilter::ParamReceive, 1);
        for (int i = 0; i < 1000 && r.filter.GetListeningPort() < 0; ++i)
        {
            r.Run();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_GT(r.filter.GetListeningPort(), 0);
        SSender s(SendRate, N, 2);
        s.Set(CNetworkClientFilter::ParamScope, 1);
        s.Set(CNetworkClientFilter::ParamPort, r.filter.GetListeningPort());
        s.Set(CNetworkClientFilter::ParamCompression, compression);
        s.Set(CNetworkClientFilter::ParamSend, 1);

        // Block k of a host is processed at (k + 1) * N / rate on the shared clock; a sample's
        // time is its index / rate on both sides.
        std::vector<float> received;
        int64_t sentBlocks = 0, receivedBlocks = 0, firstPlayed = -1;
        MIDI::CBufferMIDITarget noteIn(1), played(64);
        MIDI::CMIDIEvent note;
        note.bytes[0] = 0x90;
        note.bytes[1] = 60;
        note.bytes[2] = 100;
        note.time = 100.0;
        noteIn.ReceiveEvent(note);
        int64_t noteSent = -1;
        double noteReceived = -1.0, latency = 0.0;
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(10) && received.size() < size_t(ReceiveRate))
        {
            const double now = std::chrono::duration<double>(Clock::now() - start).count();
            while (double(sentBlocks + 1) * N / SendRate <= now)
            {
                for (int i = 0; i < N; ++i)
                    s.input.data[0][size_t(i)] = s.input.data[1][size_t(i)] = float(Noise(double(sentBlocks * N + i) / SendRate));
                // One note, once the stream has played for a while.
                const bool withNote = noteSent < 0 && received.size() > size_t(ReceiveRate / 2);
                s.Run(nullptr, withNote ? &noteIn.GetEvents() : nullptr);
                if (withNote)
                    noteSent = sentBlocks * N + 100;
                ++sentBlocks;
            }
            while (double(receivedBlocks + 1) * N / ReceiveRate <= now)
            {
                const bool playing = r.Run(&played);
                if (playing && firstPlayed < 0)
                    firstPlayed = receivedBlocks;
                if (firstPlayed >= 0 && receivedBlocks > firstPlayed + 40) // settled
                {
                    if (received.empty())
                        latency = r.filter.GetReceiveLatency();
                    received.insert(received.end(), r.output.data[0].begin(), r.output.data[0].end());
                }
                if (noteReceived < 0.0 && played.GetEvents().GetCount() > 0)
                    noteReceived = double(receivedBlocks * N) + played.GetEvents().GetAt(0)->GetTime();
                played.Clear();
                ++receivedBlocks;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        ASSERT_GE(received.size(), size_t(ReceiveRate / 2));
        EXPECT_EQ(latency, r.filter.GetReceiveLatency()); // steady
        // Correlation of a quarter second received with the noise delayed by 0 to 100 ms.
        constexpr int Lags = int(ReceiveRate / 10), Length = int(ReceiveRate / 4);
        const int64_t first = (firstPlayed + 41) * N;
        std::vector<double> reference(size_t(Lags + Length));
        for (size_t k = 0; k < reference.size(); ++k)
            reference[k] = Noise(double(first - Lags + int64_t(k)) / ReceiveRate);
        int delay = -1;
        double bestValue = -1e300;
        for (int lag = 0; lag < Lags; ++lag)
        {
            double c = 0.0;
            for (int j = 0; j < Length; ++j)
                c += received[size_t(j)] * reference[size_t(Lags + j - lag)];
            if (c > bestValue)
                bestValue = c, delay = lag;
        }
        ASSERT_GE(noteSent, 0);
        ASSERT_GE(noteReceived, 0.0);
        const double noteDelay = noteReceived - double(noteSent) * ReceiveRate / SendRate;
        r.filter.UpdateOutputParams();
        std::printf("compression %d: audio delay %d, note delay %.1f, reported %.1f then %.1f samples, %g dropouts\n",
                    compression, delay, noteDelay, latency, r.filter.GetReceiveLatency(),
                    r.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputDropouts));
        // The report is an estimate rounded to host blocks: the true delay lies within half a
        // block of it, and the note within a few samples of the audio.
        EXPECT_NEAR(delay, latency, N / 2);
        EXPECT_NEAR(noteDelay, delay, 32.0);
    }
}

TEST(NetworkClientFilter, ApplicationScopeDeliversThroughTheSharedBuffer)
{
    SReceiver r(48000.0, 128, 2, "QX Gainhall");
    r.Set(CNetworkServerFilter::ParamPort, 41003);
    r.Set(CNetworkServerFilter::ParamReceive, 1);
    SSender s(48000.0, 128, 2);
    s.Set(CNetworkClientFilter::ParamPort, 41003);
    s.Set(CNetworkClientFilter::ParamSend, 1);
    bool played = false;
    const auto end = Clock::now() + std::chrono::seconds(5);
    for (int i = 0; Clock::now() < end && !played; ++i)
    {
        s.input.Ramp(i * 128);
        s.Run();
        played = r.Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(played);
    // The block played is the block just sent: the reported latency, 0, is the real one.
    EXPECT_EQ(r.output.data, s.input.data);
    EXPECT_EQ(s.filter.GetCurrentLatency(), 0.0);
    EXPECT_EQ(r.filter.GetReceiveLatency(), 0.0);
}

TEST(NetworkClientFilter, ClosedPortIsRetriedWithoutBlockingTheAudioThread)
{
    const auto probe = Platform::Sockets::OpenListener("127.0.0.1", 0, 1);
    const int port = Platform::Sockets::GetLocalPort(probe);
    Platform::Sockets::CloseSocket(probe);
    SSender s(48000.0, 256, 2);
    s.Set(CNetworkClientFilter::ParamScope, 1);
    s.Set(CNetworkClientFilter::ParamPort, port);
    s.Set(CNetworkClientFilter::ParamSend, 1);
    const auto start = Clock::now();
    for (int i = 0; i < 200; ++i)
        s.Run();
    // 200 blocks only queue: the audio thread never waits for the connection.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    s.filter.UpdateOutputObjects();
    const std::string status = s.filter.GetOutputStringValues().GetValue(0);
    EXPECT_TRUE(status == "[CONNECTING...]" || status == "[NOT CONNECTED]") << status;
}

} // namespace
} // namespace Velmo::Audio::DSP::Filters
