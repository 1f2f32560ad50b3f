#include "PluginsFilters/NetMixer/NetworkServerFilter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "AudioBlock.h"
#include "FilterFixture.h"
#include "PluginsFilters/NetMixer/LocalAppRegistry.h"
#include "PluginsFilters/NetMixer/NetworkMessages.h"
#include "PluginsFilters/NetMixer/TCPClientConnection.h"
#include "Support/TimeKeeping.h"
#include "Velmo/Audio/AudioDataSerialization.h"

namespace Velmo::Audio::DSP::Filters
{
namespace
{

using Clock = std::chrono::steady_clock;
using IO::TCPIO::CTCPClientConnection;
using Serialization::CMemDataObject;

constexpr int Block = 256;

// A stereo receive filter at 48 kHz that can run blocks until something happened.
struct SReceiver : SFixture<CNetworkServerFilter>
{
    SReceiver() : SFixture(48000.0, Block, 2, "QX Gainhall") {}
    ~SReceiver() { EXPECT_EQ(unannouncedLatencyChanges, 0) << "latency changes that did not move the watch"; }
    // One block, remembered when it played: with no receive buffer a block that played is
    // usually followed by an underrun, so which of two reads plays depends on when the
    // server thread wrote.
    bool Run()
    {
        const bool played = SFixture::Run();
        heard = heard || played;
        return played;
    }
    // Whether a block played since the last call.
    bool Heard() { return std::exchange(heard, false); }
    // Runs blocks (in real time, about) until `done` or 5 s passed.
    template <class Done>
    bool RunUntil(Done done)
    {
        // Long enough for a machine crowded many times over; a run that goes well returns early.
        const auto end = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < end)
        {
            Run();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Serves a port the system picks on this machine; false when it did not open.
    bool Serve()
    {
        Set(CNetworkServerFilter::ParamScope, CNetworkServerFilter::ScopeLocalMachine);
        Set(CNetworkServerFilter::ParamPort, 0);
        Set(CNetworkServerFilter::ParamReceive, 1);
        return RunUntil([&] { return filter.GetListeningPort() > 0; });
    }
    bool heard = false;
};

// A sender connected to the receiver's port after the "Connect" handshake, or null.
std::unique_ptr<CTCPClientConnection> ConnectSender(SReceiver& r)
{
    auto connection = std::make_unique<CTCPClientConnection>("localhost", r.filter.GetListeningPort(), 1000, 1000, 1000);
    CMemDataObject message;
    IO::TCPIO::WriteConnect(message, "Sender");
    std::vector<char> payload;
    if (!connection->Connect() || !connection->Send(message) || connection->Receive(payload, 1) <= 0)
        return nullptr;
    return connection;
}

// A "Ping" sent and its answer taken: everything sent before it has reached the receiver.
bool PingAnswered(CTCPClientConnection& sender)
{
    CMemDataObject ping;
    IO::TCPIO::WritePing(ping);
    std::vector<char> reply;
    if (!sender.Send(ping))
        return false;
    bool answered = false;
    for (int tries = 0; tries < 8 && !answered; ++tries)
        answered = sender.Receive(reply, 1) > 0 && IO::TCPIO::IsPingReply(reply);
    return answered;
}

// The "Stream" message of a block at `rate`.
CMemDataObject StreamMessage(IO::TCPIO::Testing::CAudioBlock& block, double rate)
{
    CMemDataObject message;
    message.WriteString("msgType", "Stream");
    block.WriteTo(message, rate);
    return message;
}

CMemDataObject SineMessage(int index, int samples, double rate)
{
    IO::TCPIO::Testing::CAudioBlock block(2, samples);
    for (int i = 0; i < samples; ++i)
        block.data[0][size_t(i)] = block.data[1][size_t(i)] =
            0.5f * float(std::sin(2.0 * M_PI * 1000.0 * double(index * samples + i) / rate));
    return StreamMessage(block, rate);
}

TEST(NetworkServerFilter, DescriptorAndSilenceWhileOff)
{
    SReceiver r;
    EXPECT_STREQ(r.filter.GetProductInfo().GetName(), "NetReceive Filter");
    EXPECT_EQ(r.filter.GetInputParamInfos().GetCount(), 10);
    EXPECT_STREQ(r.filter.GetInputParamInfos().GetAt(2)->GetName(), "Rcv Port");
    EXPECT_EQ(r.filter.GetInputParamInfos().GetAt(2)->GetDefault(), 8080.0);
    EXPECT_EQ(r.filter.GetOutputParamInfos().GetCount(), 13);
    EXPECT_EQ(r.filter.GetTailSize(), -1);
    EXPECT_FALSE(r.Run());
    r.filter.UpdateOutputParams();
    r.filter.UpdateOutputObjects();
    EXPECT_STREQ(r.filter.GetOutputStringValues().GetValue(0), "[NOT CONNECTED]");
    EXPECT_EQ(r.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputNetworkLatency), -1.0);
    EXPECT_EQ(r.filter.GetListeningPort(), -1);
    // Whatever its inputs and outputs held, every output is silence: a chain may leave out
    // what stages before it would write.
    EXPECT_TRUE(r.filter.OverwritesOutputs());
    for (int c = 0; c < 2; ++c)
    {
        std::fill(r.input.data[size_t(c)].begin(), r.input.data[size_t(c)].end(), 0.5f);
        std::fill(r.output.data[size_t(c)].begin(), r.output.data[size_t(c)].end(), 0.25f);
        r.input.streams.GetAt(c)->SetSilent(false);
        r.output.streams.GetAt(c)->SetSilent(false);
    }
    r.Run();
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(r.output.data[size_t(c)], std::vector<float>(size_t(Block), 0.0f)) << "channel " << c;
}

// Off and without a server, a block over outputs already silent at its length would change
// nothing: it is idle. A sounding output, another length, or Receive switched on between
// blocks makes the next block run.
TEST(NetworkServerFilter, IdleWhileOffOverSilentOutputs)
{
    SReceiver r;
    auto context = [&](int n)
    {
        CFilterProcessContext c;
        c.inputs = &r.input.streams;
        c.outputs = &r.output.streams;
        c.samplesCount = n;
        return c;
    };
    r.output.streams.GetAt(0)->GetSamplesForWrite()[3] = 0.5f;
    EXPECT_FALSE(r.filter.IsIdleFor(context(Block))) << "a sounding output";
    r.Run();
    EXPECT_TRUE(r.filter.IsIdleFor(context(Block)));
    EXPECT_FALSE(r.filter.IsIdleFor(context(Block / 2))) << "another length";
    r.output.streams.GetAt(1)->GetSamplesForWrite()[3] = 0.5f;
    EXPECT_FALSE(r.filter.IsIdleFor(context(Block))) << "a sounding second output";
    r.Run();
    EXPECT_TRUE(r.filter.IsIdleFor(context(Block)));
    r.Set(CNetworkServerFilter::ParamScope, CNetworkServerFilter::ScopeLocalMachine);
    r.Set(CNetworkServerFilter::ParamPort, 0);
    EXPECT_TRUE(r.filter.IsIdleFor(context(Block)));
    r.Set(CNetworkServerFilter::ParamReceive, 1);
    EXPECT_FALSE(r.filter.IsIdleFor(context(Block))) << "switched on";
}

// The texts shown for special values, next to plain numbers of the same params.
TEST(NetworkServerFilter, DisplayTexts)
{
    CNetworkServerFilter filter(2, "QX Gainhall");
    struct SCase
    {
        bool output;
        int index;
        double value;
        const char* text;
    };
    const SCase cases[] = {
        {false, CNetworkServerFilter::ParamBuffer, 0.0, "none"},
        {false, CNetworkServerFilter::ParamBuffer, 512.0, "512"},
        {true, CNetworkServerFilter::OutputDropouts, 100.0, "100"},
        {true, CNetworkServerFilter::OutputDropouts, 101.0, "100+"},
        {true, CNetworkServerFilter::OutputNetworkLatency, -1.0, "Unknown"},
        {true, CNetworkServerFilter::OutputNetworkLatency, -0.1, "Unknown"},
        {true, CNetworkServerFilter::OutputNetworkLatency, 0.0, "0.0"},
        {true, CNetworkServerFilter::OutputNetworkLatency, 12.34, "12.3"},
        {true, CNetworkServerFilter::OutputDrift, 12.0, "+12"},
        {true, CNetworkServerFilter::OutputMIDIActivity, 1.0, "Active"},
        {true, CNetworkServerFilter::OutputUPnPStatus, 1.0, "Connecting..."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto& infos = c.output ? filter.GetOutputParamInfos() : filter.GetInputParamInfos();
        char* text = nullptr;
        infos.GetAt(c.index)->GetValueToText()->ValueToText(c.value, &text);
        EXPECT_STREQ(text, c.text);
        delete[] text;
    }
}

// A sender on this machine streams a sine at 44.1 kHz; the filter serves a port the system
// picks, resamples to 48 kHz and plays it, and reports the sender.
TEST(NetworkServerFilter, PlaysWhatASenderStreamsOverLoopback)
{
    SReceiver r;
    ASSERT_TRUE(r.Serve());
    const auto sender = ConnectSender(r);
    ASSERT_TRUE(sender);
    CTCPClientConnection& connection = *sender;
    int sent = 0;
    bool played = r.RunUntil([&] {
        CMemDataObject stream = SineMessage(sent, Block, 44100.0);
        if (sent == 0)
            stream.WriteDouble("dly", 3.0);
        ++sent;
        EXPECT_TRUE(connection.Send(stream));
        return r.Heard();
    });
    ASSERT_TRUE(played);
    float peak = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        connection.Send(SineMessage(sent++, Block, 44100.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (r.Run())
            for (float v : r.output.data[1])
                peak = std::max(peak, std::fabs(v));
    }
    EXPECT_NEAR(peak, 0.5f, 0.05f);
    r.filter.UpdateOutputParams();
    r.filter.UpdateOutputObjects();
    EXPECT_STREQ(r.filter.GetOutputStringValues().GetValue(0), "Sender");
    EXPECT_EQ(r.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputNetworkLatency), 1.5);
    // The receive latency is measured beside playing, so a slow machine may report it a little
    // later: the stream goes on until it is there.
    EXPECT_TRUE(r.RunUntil([&] {
        connection.Send(SineMessage(sent++, Block, 44100.0));
        return r.filter.GetReceiveLatency() > 0.0;
    }));

    // Receive Off tears the server down at the next worker run; the sender is dropped.
    r.Set(CNetworkServerFilter::ParamReceive, 0);
    EXPECT_TRUE(r.RunUntil([&] { return r.filter.GetListeningPort() < 0; }));
    EXPECT_FALSE(r.Run());
}

// Once Receive is off and the server gone, what playing left (latencies, level) keeps blocks
// from being idle until one has run without the server.
TEST(NetworkServerFilter, NotIdleUntilABlockWithoutTheServerRan)
{
    SReceiver r;
    ASSERT_TRUE(r.Serve());
    const auto sender = ConnectSender(r);
    ASSERT_TRUE(sender);
    int sent = 0;
    ASSERT_TRUE(r.RunUntil([&] { return sender->Send(SineMessage(sent++, Block, 48000.0)) && r.Heard(); }));
    r.Set(CNetworkServerFilter::ParamReceive, 0);
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (r.filter.GetListeningPort() >= 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_LT(r.filter.GetListeningPort(), 0);
    CFilterProcessContext context;
    context.inputs = &r.input.streams;
    context.outputs = &r.output.streams;
    context.samplesCount = Block;
    for (int c = 0; c < 2; ++c)
        r.output.streams.GetAt(c)->SetSilent(true);
    EXPECT_FALSE(r.filter.IsIdleFor(context));
    EXPECT_FALSE(r.Run());
    EXPECT_TRUE(r.filter.IsIdleFor(context));
}

// Reset empties what was buffered: with 16 blocks waiting, the next block is silent.
TEST(NetworkServerFilter, ResetFlushesTheBufferedStream)
{
    SReceiver r;
    r.Set(CNetworkServerFilter::ParamBuffer, 16 * Block);
    ASSERT_TRUE(r.Serve());
    const auto sender = ConnectSender(r);
    ASSERT_TRUE(sender);
    int sent = 0;
    ASSERT_TRUE(r.RunUntil([&] { return sender->Send(SineMessage(sent++, Block, 48000.0)) && r.Run(); }));
    r.filter.ResetDSP();
    EXPECT_FALSE(r.Run());
    // Without the reset the stream would have gone on.
    ASSERT_TRUE(r.RunUntil([&] { return sender->Send(SineMessage(sent++, Block, 48000.0)) && r.Run(); }));
    EXPECT_TRUE(r.Run());
}

// What the remote sender says about itself ("xdly" 10 ms, "clko" 5 ms, "synced") reaches the
// paired sender's interface, and the latency reported to the host follows "Latency Comp" and
// "synced".
TEST(NetworkServerFilter, RemoteSenderValuesAndReportedLatency)
{
    SReceiver r;
    ASSERT_TRUE(r.Serve());
    const auto sender = ConnectSender(r);
    ASSERT_TRUE(sender);
    r.Set(CNetworkServerFilter::ParamLatencyComp, 1);
    int sent = 0;
    for (bool synced : {true, false})
    {
        SCOPED_TRACE(synced);
        // RunUntil plays a block between calls: two blocks go out per call so the stream
        // keeps ahead of playback whatever the scheduling.
        const bool arrived = r.RunUntil([&] {
            for (int twice = 0; twice < 2; ++twice)
            {
                CMemDataObject message = SineMessage(sent++, Block, 48000.0);
                message.WriteDouble("xdly", 10.0);
                message.WriteDouble("clko", 5.0);
                message.WriteBool("synced", synced);
                if (sent == 1)
                    message.WriteDouble("dly", 100.0); // a round trip: 50 ms one way
                sender->Send(message);
            }
            return r.Heard() && r.filter.IsRemoteSynced() == synced;
        });
        ASSERT_TRUE(arrived);
        EXPECT_EQ(r.filter.GetRemoteExtraDelay(), 480.0);
        EXPECT_EQ(r.filter.GetClockOffset(), 240.0);
        EXPECT_TRUE(r.filter.IsReceiving());
        if (synced)
            EXPECT_EQ(r.filter.GetLatency(), 0);
        else
        {
            EXPECT_GT(r.filter.GetReceiveLatency(), 0.0);
            EXPECT_EQ(r.filter.GetLatency(), int(std::lround(r.filter.GetReceiveLatency())));
        }
        // The outputs show the measured latency and what the host is told.
        r.filter.UpdateOutputParams();
        const auto& out = r.filter.GetOutputParamValues();
        EXPECT_EQ(out.GetValue(CNetworkServerFilter::OutputReceiveLatency), std::round(r.filter.GetReceiveLatency()));
        EXPECT_EQ(out.GetValue(CNetworkServerFilter::OutputReportedLatency), r.filter.GetLatency());
        EXPECT_EQ(out.GetValue(CNetworkServerFilter::OutputLatencyComp), 1.0);
    }
    r.Set(CNetworkServerFilter::ParamLatencyComp, 0);
    EXPECT_EQ(r.filter.GetLatency(), 0);
    r.filter.UpdateOutputParams();
    EXPECT_EQ(r.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputReportedLatency), 0.0);
    EXPECT_EQ(r.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputLatencyComp), 0.0);
}

// A sender whose clock runs fast or slow, over loopback in lockstep (each Stream is followed
// by a Ping whose answer shows the server wrote it): the drift correction engages after its
// 10 s, "Drift" and the correction ratio stay within 10 ppm of the true drift a second later,
// and nothing is dropped; a burst of two blocks in the middle is shed once and leaves the
// estimate alone. Without a configured level, a block sent late underruns once and leaves a
// block's cushion, which drains through the resampler once the drift is corrected: "Drift"
// stays within 10 ppm while it drains, and the receive latency ends under a block + 64. An
// underrun after the estimate settled keeps it: the sender's clock did not change. The
// latency is measured on the precise clock, so a machine that stalled the run moves it: that
// bound is judged only where the run kept time to 5 ms.
TEST(NetworkServerFilter, DriftingSenderIsCorrectedWithoutGaps)
{
    struct SCase
    {
        double drift;
        int burstAt; // block of an extra burst, -1 for none
        int lateAt;  // block sent one block late, without a configured level; -1 for none
    };
    constexpr int Second = 48000 / Block;
    for (const SCase c : {SCase{200e-6, -1, -1}, SCase{-200e-6, -1, -1}, SCase{500e-6, -1, -1},
                          SCase{-500e-6, -1, -1}, SCase{200e-6, 14 * Second, -1}, SCase{200e-6, -1, Second / 4},
                          SCase{200e-6, -1, 12 * Second}})
    {
        SCOPED_TRACE(testing::Message() << c.drift * 1e6 << " ppm, burst at " << c.burstAt << ", late at " << c.lateAt);
        SReceiver r;
        r.Set(CNetworkServerFilter::ParamBuffer, c.lateAt < 0 ? 4 * Block : 0);
        r.Set(CNetworkServerFilter::ParamDriftComp, 1);
        ASSERT_TRUE(r.Serve());
        const auto sender = ConnectSender(r);
        ASSERT_TRUE(sender);
        Velmo::Tests::CTimeKeeping timing(0.005);
        int64_t sent = 0, due = 0;
        int silentAfterStart = 0, worst = 0;
        bool started = false;
        for (int k = 0; k < (c.lateAt >= 0 ? 26 : 20) * Second; ++k)
        {
            // The sender's clock makes Block * (1 + drift) samples while the receiver plays Block.
            due = std::llround(double(k + 1) * Block * (1.0 + c.drift)) + (k >= c.burstAt && c.burstAt >= 0 ? 2 * Block : 0);
            const int count = int(due - sent);
            IO::TCPIO::Testing::CAudioBlock block(2, count);
            for (int i = 0; i < count; ++i)
                block.data[0][size_t(i)] = block.data[1][size_t(i)] =
                    0.5f * float(std::sin(2.0 * M_PI * 997.0 * double(sent + i) / 48000.0));
            CMemDataObject message = StreamMessage(block, 48000.0);
            if (k != c.lateAt)
            {
                sent = due;
                ASSERT_TRUE(sender->Send(message));
            }
            ASSERT_TRUE(PingAnswered(*sender)) << "block " << k;
            const bool played = r.Run();
            started = started || played;
            if (started && !played)
                ++silentAfterStart;
            if (k > 11 * Second)
            {
                r.filter.UpdateOutputParams();
                const double shown = r.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputDrift);
                worst = std::max(worst, int(std::fabs(shown - c.drift * 1e6)));
                ASSERT_NEAR(r.filter.GetDriftRatio(), 1.0 - c.drift, 10e-6) << "block " << k;
            }
        }
        EXPECT_LE(worst, 10);
        if (c.lateAt >= 0)
        {
            r.filter.UpdateOutputParams();
            const double latency = r.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputReceiveLatency);
            std::printf("receive latency %.0f samples\n", latency);
            if (timing.Judges("the receive latency under a block + 64"))
            {
                EXPECT_LT(latency, Block + 64);
            }
        }
        const auto gaps = r.filter.GetGapCounters();
        EXPECT_EQ(gaps.underruns, c.lateAt >= 0 ? 1 : 0);
        EXPECT_EQ(gaps.overruns, 0);
        EXPECT_EQ(gaps.sheds, c.burstAt >= 0 ? 1 : 0);
        EXPECT_EQ(gaps.lost, 0);
        EXPECT_EQ(silentAfterStart, c.lateAt >= 0 ? 1 : 0);
    }
}

// Drift compensation on, in lockstep over loopback. A sender whose clock agrees sends noise,
// with each sample's index on the second channel: for 15 s the filter never corrects, and every
// played sample is the sent one, bit for bit, in order. Sent one block late once after 11 s,
// the stream underruns once; the cushion that leaves drains through the converter within the
// next 15 s (latency back to where it was, no other gap), which then hands back: the last
// seconds are bit-exact again. A sender 200 ppm fast sends a sine: the correction engages once
// the drift is known, and the played sine has no discontinuity (its second difference stays
// within the sine's own: a skipped or repeated sample would be about 30 times more).
TEST(NetworkServerFilter, PassesThroughExactlyUntilTheClocksDisagree)
{
    constexpr int Second = 48000 / Block;
    constexpr double Amplitude = 0.5, W = 2.0 * M_PI * 997.0 / 48000.0;
    struct SCase
    {
        double drift;
        int lateAt; // block sent one block late, -1 for none
    };
    for (const SCase c : {SCase{0.0, -1}, SCase{200e-6, -1}, SCase{0.0, 11 * Second}})
    {
        SCOPED_TRACE(testing::Message() << c.drift * 1e6 << " ppm, late at " << c.lateAt);
        SReceiver r;
        r.Set(CNetworkServerFilter::ParamDriftComp, 1);
        ASSERT_TRUE(r.Serve());
        const auto sender = ConnectSender(r);
        ASSERT_TRUE(sender);
        Velmo::Tests::CTimeKeeping timing(0.005);
        std::vector<float> sent, played, index;
        uint32_t seed = 3;
        bool corrected = false;
        double before = 0.0; // the latency before the late block
        int64_t due = 0;
        for (int k = 0; k < (c.lateAt < 0 ? 15 * Second : c.lateAt + 15 * Second); ++k)
        {
            due = std::llround(double(k + 1) * Block * (1.0 + c.drift));
            if (k == c.lateAt)
                before = r.filter.GetReceiveLatency();
            else
            {
                const int count = int(due - int64_t(sent.size()));
                IO::TCPIO::Testing::CAudioBlock block(2, count);
                for (int i = 0; i < count; ++i)
                {
                    const double t = double(sent.size());
                    const float v = c.drift == 0.0 ? float(int32_t(seed = seed * 1664525u + 1013904223u)) * 4.6e-10f
                                                   : float(Amplitude * std::sin(W * t));
                    block.data[0][size_t(i)] = v;
                    block.data[1][size_t(i)] = float(t);
                    sent.push_back(v);
                }
                CMemDataObject message = StreamMessage(block, 48000.0);
                ASSERT_TRUE(sender->Send(message));
            }
            ASSERT_TRUE(PingAnswered(*sender)) << "block " << k;
            if (r.Run() || !played.empty())
            {
                played.insert(played.end(), r.output.data[0].begin(), r.output.data[0].end());
                index.insert(index.end(), r.output.data[1].begin(), r.output.data[1].end());
            }
            corrected = corrected || r.filter.IsCorrecting();
        }
        const auto gaps = r.filter.GetGapCounters();
        EXPECT_EQ(gaps.underruns, c.lateAt < 0 ? 0 : 1);
        EXPECT_EQ(gaps.overruns + gaps.sheds + gaps.lost, 0);
        ASSERT_GT(played.size(), size_t(14 * 48000));
        if (c.drift == 0.0)
        {
            EXPECT_EQ(corrected, c.lateAt >= 0);
            EXPECT_FALSE(r.filter.IsCorrecting());
            // From the first sample of the stream played (the last 3 s after a late block) on,
            // each is the next one sent.
            size_t i = c.lateAt < 0 ? 0 : played.size() - 3 * 48000;
            while (i < played.size() && played[i] == 0.0f && index[i] == 0.0f)
                ++i;
            int wrong = 0;
            for (size_t at = size_t(index[i]); i < played.size(); ++i, ++at)
                wrong += at >= sent.size() || index[i] != float(at) || played[i] != sent[at];
            EXPECT_EQ(wrong, 0);
            // Back to the start level: a spare block still kept would leave it a block (256)
            // above. The measured latency itself moves by a few samples with the machine's
            // load, and a loaded machine's block that came late since the restart keeps the
            // margin the resampler added after the underrun (24 samples); a machine that did
            // not keep time moves it further.
            if (c.lateAt >= 0)
                std::printf("latency %.1f samples, before the underrun %.1f\n", r.filter.GetReceiveLatency(), before);
            if (c.lateAt >= 0 && timing.Judges("the latency back to where it was"))
            {
                EXPECT_NEAR(r.filter.GetReceiveLatency(), before, 16.0 + 24.0) << "before the underrun: " << before;
            }
        }
        else
        {
            EXPECT_TRUE(corrected);
            EXPECT_TRUE(r.filter.IsCorrecting());
            double worst = 0.0;
            size_t start = 0;
            while (start < played.size() && played[start] == 0.0f)
                ++start;
            for (size_t i = start + 2; i + 1 < played.size(); ++i)
                worst = std::max(worst, std::fabs(double(played[i + 1]) - 2.0 * played[i] + played[i - 1]));
            EXPECT_LT(worst, Amplitude * W * W * 1.01 + 1e-4);
        }
    }
}

// "Drift Comp" switched on and off while a stream plays, in lockstep; the channels carry a 50 Hz
// sine and cosine, whose phase tells where in the sent stream each played sample lies (a ramp
// of the sample index would not do: a converter's gain ripple on values that large is most of
// a sample): the played position runs on across every switch (steps of one sample, or of the
// converter's ratio while it corrects), with no sample skipped or repeated and no silence let
// in where the converter starts or is let go of; the same with a sender 200 ppm fast whose
// stream starts with the converter on (no silence before its first sample either),
// switched off while the converter corrects and on again. Any break would have to be a gap
// the counters show: there are none.
TEST(NetworkServerFilter, SwitchingDriftCompensationKeepsTheStreamWhole)
{
    constexpr int Second = 48000 / Block;
    constexpr double Amplitude = 0.5, W = 2.0 * M_PI * 50.0 / 48000.0;
    struct SCase
    {
        double drift;
        int switches[3]; // blocks at which "Drift Comp" goes on, off, on
        int blocks;
    };
    for (const SCase c : {SCase{0.0, {2 * Second, 4 * Second, 6 * Second}, 8 * Second},
                          SCase{200e-6, {0, 13 * Second, 14 * Second}, 16 * Second}})
    {
        SCOPED_TRACE(testing::Message() << c.drift * 1e6 << " ppm");
        SReceiver r;
        r.Set(CNetworkServerFilter::ParamBuffer, 2 * Block);
        // On from block 0: on before the stream, so that its converter takes the first block.
        r.Set(CNetworkServerFilter::ParamDriftComp, c.switches[0] == 0 ? 1 : 0);
        ASSERT_TRUE(r.Serve());
        const auto sender = ConnectSender(r);
        ASSERT_TRUE(sender);
        int64_t sent = 0;
        int breaks = 0, worstAt = -1, switched = 0;
        double worst = 0.0, phase = 0.0;
        bool playing = false, corrected = false, correctingAtOff = false;
        for (int k = 0; k < c.blocks; ++k)
        {
            if (switched < 3 && k == c.switches[switched])
            {
                if (switched == 1)
                    correctingAtOff = r.filter.IsCorrecting();
                r.Set(CNetworkServerFilter::ParamDriftComp, switched == 1 ? 0 : 1);
                ++switched;
            }
            const int64_t due = std::llround(double(k + 1) * Block * (1.0 + c.drift));
            const int count = int(due - sent);
            IO::TCPIO::Testing::CAudioBlock block(2, count);
            for (int i = 0; i < count; ++i)
            {
                block.data[0][size_t(i)] = float(Amplitude * std::sin(W * double(sent + i)));
                block.data[1][size_t(i)] = float(Amplitude * std::cos(W * double(sent + i)));
            }
            sent = due;
            CMemDataObject message = StreamMessage(block, 48000.0);
            ASSERT_TRUE(sender->Send(message));
            ASSERT_TRUE(PingAnswered(*sender)) << "block " << k;
            const bool played = r.Run();
            corrected = corrected || r.filter.IsCorrecting();
            if (!played)
            {
                breaks += playing ? 1 : 0; // silence after playback began
                playing = false;
                continue;
            }
            // The converter's ratio stays within 0.1 % of 1 (a correction and its payback); a
            // skip or repeat of a sample is a step off by one, silence a fall of the amplitude.
            for (int i = 0; i < Block; ++i)
            {
                const double s = r.output.data[0][size_t(i)], co = r.output.data[1][size_t(i)];
                const double now = std::atan2(s, co);
                if (playing)
                {
                    const double step = std::remainder(now - phase, 2.0 * M_PI) / W;
                    const double off = std::max(std::fabs(step - 1.0), std::fabs(std::hypot(s, co) - Amplitude) * 100.0);
                    if (off > worst)
                    {
                        worst = off;
                        worstAt = k;
                    }
                    breaks += off > 0.25;
                }
                phase = now;
                playing = true;
            }
        }
        if (c.drift != 0.0)
        {
            EXPECT_TRUE(corrected);
            EXPECT_TRUE(correctingAtOff) << "switched off while the converter corrects";
        }
        const auto gaps = r.filter.GetGapCounters();
        EXPECT_EQ(gaps.underruns + gaps.overruns + gaps.sheds + gaps.lost, 0)
            << gaps.underruns << " underruns, " << gaps.overruns << " overruns, " << gaps.sheds << " sheds, "
            << gaps.lost << " lost";
        EXPECT_EQ(breaks, 0) << "worst step off by " << worst << " at block " << worstAt;
    }
}

// Finds the gaps in a stream whose second channel carries each sample's index, one played
// block at a time: a block that breaks the index (or plays nothing) after playback began is a
// gap, and a silent stretch with the jump where playback resumes is one.
struct SIndexGapFinder
{
    void Add(bool played, const std::vector<float>& index)
    {
        started = started || played; // the silence before the first block is no gap
        bool broken = !played;
        if (played)
        {
            broken = expected >= 0.0f && index[0] != expected;
            for (int i = 1; i < Block; ++i)
                broken = broken || index[size_t(i)] != index[size_t(i - 1)] + 1.0f;
            expected = index[size_t(Block - 1)] + 1.0f;
        }
        if (broken && !inGap && started)
            ++found;
        inGap = !played;
    }
    int found = 0;
    float expected = -1.0f; // index of the next sample if the stream plays on
    bool inGap = false, started = false;
};

// Noise streamed in lockstep with a sample index on the second channel, while the sender is
// late once (underrun, then its catch-up is shed), bursts once (shed), floods once (overrun)
// and once sends a frame the receiver must refuse (lost). Comparing what played with what was sent finds every gap, and
// every gap found is in the receiver's counters, one for one, under any load. Which cause each
// gap is given follows the frames' arrival times: a machine that stalls the lockstep bunches
// them (a flood then looks like a burst), so the causes are judged where it kept time.
TEST(NetworkServerFilter, EveryGapInTheStreamIsCounted)
{
    Velmo::Tests::CTimeKeeping timing(0.005);
    SReceiver r;
    r.Set(CNetworkServerFilter::ParamBuffer, 4 * Block);
    ASSERT_TRUE(r.Serve());
    const auto sender = ConnectSender(r);
    ASSERT_TRUE(sender);
    constexpr int Second = 48000 / Block;
    const int late = 2 * Second, burst = 4 * Second, flood = 6 * Second + Second / 2, refused = 9 * Second;
    uint32_t seed = 1;
    std::vector<float> noise;
    const auto send = [&](int64_t first, int count, double rate) {
        IO::TCPIO::Testing::CAudioBlock block(2, count);
        for (int i = 0; i < count; ++i)
        {
            block.data[0][size_t(i)] = float(int32_t(seed = seed * 1664525u + 1013904223u)) * 4.6e-10f;
            block.data[1][size_t(i)] = float(first + i);
        }
        CMemDataObject message = StreamMessage(block, rate);
        return sender->Send(message);
    };
    int64_t next = 0;
    int ahead = 0;
    SIndexGapFinder finder;
    for (int k = 0; k < 11 * Second; ++k)
    {
        if (k == burst)
            ahead += 3;
        if (k == flood)
            ahead += 6;
        const int64_t due = int64_t(k + 1 + ahead) * Block;
        if (k == refused)
        {
            ASSERT_TRUE(send(0, 1001, 1000.0)); // a second and a bit at 48 kHz: refused
            next += Block;
        }
        else if (!(k >= late && k < late + 6) && due > next)
        {
            ASSERT_TRUE(send(next, int(due - next), 48000.0));
            next = due;
        }
        ASSERT_TRUE(PingAnswered(*sender)) << "block " << k;
        const bool played = r.Run();
        finder.Add(played, r.output.data[1]);
    }
    const int found = finder.found;
    const auto gaps = r.filter.GetGapCounters();
    std::printf("%d gaps found: %d underruns, %d overruns, %d sheds, %d lost\n", found, gaps.underruns, gaps.overruns,
                gaps.sheds, gaps.lost);
    if (timing.Judges("each gap's cause"))
    {
        EXPECT_EQ(gaps.underruns, 1);
        EXPECT_EQ(gaps.overruns, 1);
        EXPECT_EQ(gaps.sheds, 2); // the late sender's catch-up after the restart, and the burst
        EXPECT_EQ(gaps.lost, 1);
    }
    EXPECT_EQ(found, gaps.underruns + gaps.overruns + gaps.sheds + gaps.lost);
    r.filter.UpdateOutputParams();
    const auto& out = r.filter.GetOutputParamValues();
    EXPECT_EQ(out.GetValue(CNetworkServerFilter::OutputDropouts), found);
    EXPECT_EQ(out.GetValue(CNetworkServerFilter::OutputUnderruns), gaps.underruns);
    EXPECT_EQ(out.GetValue(CNetworkServerFilter::OutputOverruns), gaps.overruns);
    EXPECT_EQ(out.GetValue(CNetworkServerFilter::OutputSettlingDrops), gaps.sheds);
    EXPECT_EQ(out.GetValue(CNetworkServerFilter::OutputLateFrames), gaps.lost);
}

// Sends one block of the sender's stream (or none), waits until the server has taken it in
// (a ping answered after it), then runs one block of the receiver.
bool StepInLockstep(SReceiver& r, CTCPClientConnection& sender, int index, bool send)
{
    if (send && !sender.Send(SineMessage(index, Block, 48000.0)))
        return false;
    const bool answered = PingAnswered(sender);
    r.Run();
    return answered;
}

// A sender that goes silent, is dropped and connects again resets the buffer: the gaps counted
// before stay on every counter until "Dropouts Reset" changes.
TEST(NetworkServerFilter, GapCountersSurviveAReconnect)
{
    SReceiver r;
    r.Set(CNetworkServerFilter::ParamBuffer, 2 * Block);
    ASSERT_TRUE(r.Serve());
    const auto output = [&](int index) {
        r.filter.UpdateOutputParams();
        return r.filter.GetOutputParamValues().GetValue(index);
    };
    int index = 0;
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        auto sender = ConnectSender(r);
        ASSERT_TRUE(sender);
        for (int k = 0; k < 20; ++k)
            ASSERT_TRUE(StepInLockstep(r, *sender, index++, true));
        // Three blocks without audio: one underrun.
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(StepInLockstep(r, *sender, index, false));
        for (int k = 0; k < 20; ++k)
            ASSERT_TRUE(StepInLockstep(r, *sender, index++, true));
        EXPECT_EQ(r.filter.GetGapCounters().underruns, round + 1);
        // The second connection cut the stream that played: a gap too, of the audio left.
        EXPECT_EQ(r.filter.GetGapCounters().lost, round);
        EXPECT_EQ(output(CNetworkServerFilter::OutputDropouts), 2 * round + 1);
        EXPECT_EQ(output(CNetworkServerFilter::OutputUnderruns), round + 1);
    }
    r.Set(CNetworkServerFilter::ParamDropoutsReset, 1);
    r.Run();
    EXPECT_EQ(output(CNetworkServerFilter::OutputDropouts), 0);
    EXPECT_EQ(output(CNetworkServerFilter::OutputUnderruns), 0);
    // A new level resets the buffer too, and keeps what was counted since.
    auto sender = ConnectSender(r);
    ASSERT_TRUE(sender);
    for (int k = 0; k < 20; ++k)
        ASSERT_TRUE(StepInLockstep(r, *sender, index++, true));
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(StepInLockstep(r, *sender, index, false));
    r.Set(CNetworkServerFilter::ParamBuffer, 3 * Block);
    for (int k = 0; k < 10; ++k)
        ASSERT_TRUE(StepInLockstep(r, *sender, index++, true));
    // The new connection found all played and started its stream a read later (a silent
    // read), then the three blocks without audio.
    EXPECT_EQ(output(CNetworkServerFilter::OutputUnderruns), 2);
}

// A sender that streams a sample index in lockstep, disconnects, stays away, comes back, and
// is then replaced at once by a new connection that goes on with its stream: every break the
// played index shows after playback began is counted once, under any load.
TEST(NetworkServerFilter, EveryGapAReconnectMakesIsCounted)
{
    SReceiver r;
    r.Set(CNetworkServerFilter::ParamBuffer, 2 * Block);
    ASSERT_TRUE(r.Serve());
    int64_t next = 0;
    SIndexGapFinder finder;
    const auto step = [&](CTCPClientConnection* sender) {
        if (sender)
        {
            IO::TCPIO::Testing::CAudioBlock block(2, Block);
            for (int i = 0; i < Block; ++i)
                block.data[0][size_t(i)] = block.data[1][size_t(i)] = float(next + i);
            CMemDataObject message = StreamMessage(block, 48000.0);
            if (!sender->Send(message) || !PingAnswered(*sender))
                return false;
        }
        next += Block; // the sender's timeline runs on while it is away
        const bool played = r.Run();
        finder.Add(played, r.output.data[1]);
        return true;
    };
    constexpr int Second = 48000 / Block;
    {
        auto sender = ConnectSender(r);
        ASSERT_TRUE(sender);
        for (int k = 0; k < Second; ++k)
            ASSERT_TRUE(step(sender.get())) << "block " << k;
    }
    for (int k = 0; k < Second / 4; ++k)
        ASSERT_TRUE(step(nullptr));
    for (int connection = 0; connection < 2; ++connection)
    {
        auto sender = ConnectSender(r);
        ASSERT_TRUE(sender);
        for (int k = 0; k < Second; ++k)
            ASSERT_TRUE(step(sender.get())) << "connection " << connection << ", block " << k;
    }
    const int found = finder.found;
    const auto gaps = r.filter.GetGapCounters();
    std::printf("%d gaps found: %d underruns, %d overruns, %d sheds, %d lost\n", found, gaps.underruns, gaps.overruns,
                gaps.sheds, gaps.lost);
    EXPECT_GE(found, 2);
    EXPECT_EQ(found, gaps.underruns + gaps.overruns + gaps.sheds + gaps.lost);
}

TEST(NetworkServerFilter, ApplicationScopePlaysTheSharedBuffer)
{
    SReceiver r;
    r.Set(CNetworkServerFilter::ParamPort, 41002);
    r.Set(CNetworkServerFilter::ParamReceive, 1);
    auto& registry = IO::TCPIO::CLocalAppRegistry::GetInstance();
    IO::TCPIO::CNetworkAudioBuffer* shared = registry.AcquireSender(41002);
    ASSERT_TRUE(shared);
    IO::TCPIO::Testing::CAudioBlock block(2, Block);
    block.Ramp(1);
    const bool played = r.RunUntil([&] {
        shared->Write(&block.streams, Block, nullptr);
        return r.Run();
    });
    EXPECT_TRUE(played);
    EXPECT_EQ(r.output.data[0][0], 1.0f);
    r.filter.UpdateOutputParams();
    EXPECT_EQ(r.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputNetworkLatency), 0.0);
    registry.ReleaseSender(shared);
}

// Tearing the filter down while a sender streams and the worker may be busy: the server is
// stopped and joined outside the lock the audio thread takes.
TEST(NetworkServerFilter, TeardownWhileStreamingIsPrompt)
{
    auto r = std::make_unique<SReceiver>();
    ASSERT_TRUE(r->Serve());
    const auto sender = ConnectSender(*r);
    ASSERT_TRUE(sender);
    for (int i = 0; i < 20; ++i)
        sender->Send(SineMessage(i, Block, 48000.0));
    const auto start = Clock::now();
    r.reset();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 3000);
}

} // namespace
} // namespace Velmo::Audio::DSP::Filters
