// Two instances of the module in one process streaming to each other over loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <sstream>

#include "PluginsFilters/NetMixer/FakeReceiverPeer.h"
#include "PluginsFilters/NetMixer/NetworkMessages.h"
#include "PluginsFilters/NetMixer/PathRelay.h"
#include "PluginsFilters/NetMixer/TCPClientConnection.h"
#include "Support/FreeTcpPorts.h"
#include "Support/TemporaryFolder.h"
#include "Support/TimeKeeping.h"
#include "Tools/vhost/VHostCommands.h"
#include "Tools/vhost/VHostInstance.h"
#include "Tools/vhost/VHostModule.h"
#include "Tools/vhost/VHostStreamPair.h"
#include "Tools/vhost/WavFile.h"

namespace
{
using namespace VHost;

double Rms(const std::vector<float>& samples, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += double(samples[i]) * double(samples[i]);
    return samples.size() > from ? std::sqrt(sum / double(samples.size() - from)) : 0.0;
}

bool HasNetworkBusses()
{
    CModule module;
    std::string error;
    if (!module.Load(VHOST_TEST_MODULE, error))
        return false;
    const CComponent* component = module.GetEffect()->FindComponent(2, 2);
    if (!component)
        return false;
    CInstance instance(*module.GetEffect(), *component, 48000.0);
    return instance.Create(error) && instance.FindParameter("B1 Send") != nullptr;
}

// The first instance sends its tone on bus 1 to the second, which receives it on its bus 1
// and plays it on its master.
TEST(VHostSession, TwoInstancesStreamOverLoopback)
{
    if (!HasNetworkBusses())
        GTEST_SKIP() << "the module's core has no network busses";
    Velmo::Tests::CTemporaryFolder folder;
    const std::string& base = folder.Path();
    SAudio tone, silence;
    tone.channels.assign(2, std::vector<float>(48000 * 3));
    silence.channels.assign(2, std::vector<float>(48000 * 3, 0.0f));
    for (size_t i = 0; i < tone.channels[0].size(); ++i)
        tone.channels[0][i] = tone.channels[1][i] = float(0.3 * std::sin(2.0 * 3.14159265358979 * 440.0 * double(i) / 48000.0));
    std::string error;
    ASSERT_TRUE(WriteWav(base + "/tone.wav", tone, error)) << error;
    ASSERT_TRUE(WriteWav(base + "/silence.wav", silence, error)) << error;

    SSessionOptions options;
    options.modulePath = VHOST_TEST_MODULE;
    options.streamPort = Velmo::Tests::FindFreeTcpPorts(2, 1);
    options.instances = {{base + "/tone.wav", base + "/mix1.wav", {}, {}}, {base + "/silence.wav", base + "/mix2.wav", {}, {}}};
    std::ostringstream out, err;
    ASSERT_EQ(RunSession(options, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("latency"), std::string::npos);
    // Each stream's delay as measured in the mix, beside the reported latency and its gaps.
    EXPECT_NE(out.str().find("instance 2: stream from instance 1 on bus 1: measured delay "), std::string::npos);
    EXPECT_NE(out.str().find(", gaps "), std::string::npos);
    // ... the latency the bus measured, its gaps by cause, and the session's total of them.
    for (const char* field : {" smp (measured ", "\"Latency Comp\" Off", "(underruns ", ", settling drops ",
                              ", late frames ", " network gaps\n"})
        EXPECT_NE(out.str().find(field), std::string::npos) << field << "\n" << out.str();
    SAudio mix2;
    ASSERT_TRUE(ReadWav(base + "/mix2.wav", mix2, error)) << error;
    // The second instance's own input is silent: what it plays in the last second came from
    // the first instance's stream.
    EXPECT_GT(Rms(mix2.channels[0], 48000 * 2), 0.01) << out.str();
}

// A one-instance session whose receive bus takes a stream from outside the session (a sender
// of its own here, as another process would be): the report gives that bus's latency, drift
// and gaps by cause, and the session's total of gaps counts them. The sender pauses 200 ms
// in the middle: one underrun at least.
TEST(VHostSession, OneInstanceReportsTheStreamItReceivesFromOutside)
{
    if (!HasNetworkBusses())
        GTEST_SKIP() << "the module's core has no network busses";
    namespace TCPIO = Velmo::Audio::IO::TCPIO;
    Velmo::Tests::CTemporaryFolder folder;
    const std::string& base = folder.Path();
    SAudio silence;
    silence.channels.assign(2, std::vector<float>(48000 * 3, 0.0f));
    std::string error;
    ASSERT_TRUE(WriteWav(base + "/silence.wav", silence, error)) << error;
    const int port = Velmo::Tests::FindFreeTcpPorts(1, 9);
    ASSERT_GT(port, 0);
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread sender([&] {
        constexpr int N = 256;
        TCPIO::CTCPClientConnection connection("localhost", port, 500, 1000, 1000);
        Velmo::Serialization::CMemDataObject connect;
        TCPIO::WriteConnect(connect, "outside");
        std::vector<char> reply;
        while (!done && !(connection.Connect() && connection.Send(connect) && connection.Receive(reply, 1) > 0))
        {
            connection.Close();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::vector<float> tone(N);
        const float* channels[2] = {tone.data(), tone.data()};
        TCPIO::CFrameImageWriter frame;
        frame.Reserve(4096);
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; !done; ++k)
        {
            // Real-time pace, with 200 ms missed after the first second.
            const double at = double(k) * N / 48000.0 + (k >= 48000 / N ? 0.2 : 0.0);
            std::this_thread::sleep_until(start + std::chrono::duration<double>(at));
            for (int i = 0; i < N; ++i)
                tone[size_t(i)] = 0.3f * float(std::sin(2.0 * M_PI * 440.0 * double(k * N + i) / 48000.0));
            frame.Begin();
            frame.WriteString("msgType", "Stream");
            if (!TCPIO::WriteClientAudio(frame, channels, 2, N, 48000.0) || !frame.End() ||
                !connection.SendBytes(frame.GetFrame(), frame.GetFrameSize()))
                break;
            ++frames;
        }
    });
    SSessionOptions options;
    options.modulePath = VHOST_TEST_MODULE;
    options.blockSize = 256;
    const std::string rcv = std::to_string(port);
    options.instances = {{base + "/silence.wav",
                          base + "/mix.wav",
                          {"Busses=3", "B1 Scope=Local Machine", "B1 Rcv Port=" + rcv, "B1 Receive=On"},
                          {}}};
    std::ostringstream out, err;
    const int result = RunSession(options, out, err);
    done = true;
    sender.join();
    ASSERT_EQ(result, 0) << err.str();
    const std::string report = out.str();
    EXPECT_GT(frames.load(), 200) << report;
    const size_t line = report.find("instance 1: stream on bus 1: reported latency ");
    ASSERT_NE(line, std::string::npos) << report;
    for (const char* field : {" (measured ", ", drift ", ", gaps ", "(underruns ", ", overruns ", ", settling drops ",
                              ", late frames "})
        EXPECT_NE(report.find(field, line), std::string::npos) << field << "\n" << report;
    // The missed 200 ms is an underrun, or late frames where its restart left out audio that
    // came too late: one gap either way.
    const size_t underruns = report.find("(underruns ", line);
    const size_t late = report.find(", late frames ", line);
    ASSERT_NE(underruns, std::string::npos);
    ASSERT_NE(late, std::string::npos);
    EXPECT_GE(std::strtol(report.c_str() + underruns + 11, nullptr, 10) +
                  std::strtol(report.c_str() + late + 14, nullptr, 10),
              1)
        << report;
    const size_t total = report.find(" network gaps\n");
    ASSERT_NE(total, std::string::npos) << report;
    EXPECT_GE(std::strtol(report.c_str() + report.rfind("session: ", total) + 9, nullptr, 10), 1) << report;
}

// An instance sends its bus 1 over a link that carries half of the stream's bytes (a relay
// capped at that rate in front of a receiving peer): the send drops the frames that would
// wait too long instead of queueing them, and its bus shows them as "B1 Send Overruns", which
// the session's report gives for each send bus that is on. The stream still flows.
TEST(VHostSession, ASendOverALinkSlowerThanItsStreamReportsItsOverruns)
{
    if (!HasNetworkBusses())
        GTEST_SKIP() << "the module's core has no network busses";
    namespace TCPIO = Velmo::Audio::IO::TCPIO;
    Velmo::Tests::CTemporaryFolder folder;
    const std::string& base = folder.Path();
    SAudio tone;
    tone.channels.assign(2, std::vector<float>(48000 * 4));
    for (size_t i = 0; i < tone.channels[0].size(); ++i)
        tone.channels[0][i] = tone.channels[1][i] = float(0.3 * std::sin(2.0 * M_PI * 440.0 * double(i) / 48000.0));
    std::string error;
    ASSERT_TRUE(WriteWav(base + "/tone.wav", tone, error)) << error;
    TCPIO::Testing::CFakeReceiverPeer peer(TCPIO::ProtocolVersion, 2);
    TCPIO::Testing::CPathRelay relay(peer.GetPort());
    relay.SetCap(0.5 * 2.0 * sizeof(float) * 48000.0);
    SSessionOptions options;
    options.modulePath = VHOST_TEST_MODULE;
    options.blockSize = 256;
    options.instances = {{base + "/tone.wav",
                          base + "/mix.wav",
                          {"Busses=2", "B1 Scope=Local Machine", "B1 Send Port=" + std::to_string(relay.GetPort()),
                           "B1 Send=On"},
                          {}}};
    std::ostringstream out, err;
    ASSERT_EQ(RunSession(options, out, err), 0) << err.str();
    const std::string report = out.str();
    const std::string field = "instance 1: send on bus 1: overruns ";
    const size_t line = report.find(field);
    ASSERT_NE(line, std::string::npos) << report;
    // Half the stream's frames cannot go: hundreds over the 4 s, far more than a stall drops.
    EXPECT_GE(std::strtol(report.c_str() + line + field.size(), nullptr, 10), 100) << report;
    int frames = 0;
    for (const auto& message : peer.GetMessages())
        frames += message.type == "Stream" ? 1 : 0;
    EXPECT_GT(frames, 100) << report;
    std::printf("%s; %d frames arrived\n", report.substr(line, report.find('\n', line) - line).c_str(), frames);
}

} // namespace

namespace
{
using namespace VHost;

int StreamPort(int offset) { return Velmo::Tests::FindFreeTcpPorts(2, 2 + offset); }

// The gap counters of an instance's receive bus, summed.
double CountedGaps(const CStreamPair& pair, int instance)
{
    double sum = 0.0;
    for (const char* cause : {"Underruns", "Overruns", "Settling Drops", "Late Frames"})
        sum += pair.OutputValue(instance, CStreamPair::ReceiveBus(instance) + cause);
    return sum;
}

// The lateness within which threads keep a stream pair's time: the second host runs half a
// period behind the first, so a frame has half a period to cross before it is read.
double HalfAPeriod(const SStreamPairOptions& options) { return 0.5 * options.blockSize / options.rate; }

// The gap counters of an instance's receive bus by cause, for a failure's message.
std::string GapCounters(const CStreamPair& pair, int instance)
{
    std::string text;
    for (const char* cause : {"Underruns", "Overruns", "Settling Drops", "Late Frames"})
        text += std::string(cause) + " " + pair.Output(instance, CStreamPair::ReceiveBus(instance) + cause) + "; ";
    return text + "the sender's Send Overruns " +
           pair.Output(1 - instance, CStreamPair::ReceiveBus(instance) + "Send Overruns");
}

// In real time, every gap found in what instance `i` played is counted, but those of the last
// block and output refresh period, which the outputs may not show yet (they refresh 50 times a
// second by default, not every block). Frames that the sender dropped unsent when its link
// could not carry them (the relay's thread ran late) are counted by the sender's bus, one a
// frame, and leave gaps that the receiver cannot tell.
void ExpectFoundGapsCounted(const CStreamPair& pair, int i, const SStreamPairOptions& options)
{
    const int64_t lag = int64_t(options.rate / 50.0) + options.blockSize;
    const double counted = CountedGaps(pair, i);
    const double unsent = pair.OutputValue(1 - i, CStreamPair::ReceiveBus(i) + "Send Overruns");
    const int found = pair.FindGaps(i, 0, std::max<int64_t>(pair.Played(i) - lag, 0)).gaps;
    EXPECT_GE(counted + unsent, found) << GapCounters(pair, i);
    EXPECT_LE(counted, pair.FindGaps(i).gaps) << GapCounters(pair, i);
}

// Two mixers whose clocks differ by 200 ppm, each streaming to the other (so one stream runs
// fast and the other slow), in lockstep as fast as the machine goes: no gap is counted that
// did not play; when the machine kept time, once the drift estimate has settled, each
// receiver's "Drift" stays within 10 ppm of the truth and nothing drops. (A machine that
// stalls the lockstep for seconds makes the receiving server drop the silent sender, which
// reconnects: a new stream, whose estimate starts over and whose start plays silence.)
TEST(VHostStreamPair, DriftingClocksAreCorrectedWithoutGaps)
{
    if (!HasNetworkBusses())
        GTEST_SKIP() << "the module's core has no network busses";
    SStreamPairOptions options;
    options.modulePath = VHOST_TEST_MODULE;
    options.port = StreamPort(0);
    options.ppm = 200.0;
    options.blockSize = 512; // half the round trips of 256
    options.receiveBuffer = 2048;
    options.lockstep = true;
    options.pace = 0.0;
    Velmo::Tests::CTimeKeeping timing(HalfAPeriod(options));
    CStreamPair pair;
    std::string error;
    ASSERT_TRUE(pair.Open(options, error)) << error;
    // The estimate may still be 20 ppm off at 12 s; it has settled by 30 s.
    pair.Run(28.0);
    const double settled[2] = {CountedGaps(pair, 0), CountedGaps(pair, 1)};
    // What a failure needs to tell its cause: a gap before 28 s restarts the estimate.
    std::string before[2];
    for (int i = 0; i < 2; ++i)
        for (const char* output : {"Underruns", "Overruns", "Settling Drops", "Late Frames", "Drift"})
            before[i] += std::string(output) + " " + pair.Output(i, CStreamPair::ReceiveBus(i) + output) + "; ";
    const int64_t from[2] = {pair.Played(0), pair.Played(1)};
    // The first instance's clock is fast: the second receives 200 ppm too many samples, the
    // first 200 ppm too few.
    const double truth[2] = {-200.0 / 1.0002, 200.0};
    double worst[2] = {0.0, 0.0};
    for (int step = 0; step < 8; ++step)
    {
        pair.Run(0.25);
        for (int i = 0; i < 2; ++i)
            worst[i] = std::max(worst[i], std::fabs(pair.OutputValue(i, CStreamPair::ReceiveBus(i) + "Drift") - truth[i]));
    }
    timing.Add(pair.TakeWorstLateness());
    const bool keptTime = timing.WokeOnTime();
    const std::string judged = timing.Describe();
    SCOPED_TRACE(judged);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_LE(CountedGaps(pair, i), pair.FindGaps(i).gaps) << GapCounters(pair, i);
        if (!keptTime)
        {
            std::printf("instance %d: Drift %.0f ppm off at worst, %.0f gaps counted after 28 s, %d samples "
                        "silent; %s: not judged\n",
                        i + 1, worst[i], CountedGaps(pair, i) - settled[i], int(pair.FindGaps(i, from[i]).silent),
                        judged.c_str());
            continue;
        }
        EXPECT_LE(worst[i], 10.0) << "at 28 s: " << before[i];
        EXPECT_EQ(CountedGaps(pair, i), settled[i]);
        EXPECT_EQ(pair.FindGaps(i, from[i]).silent, 0);
    }
}

// "Lossless" streams both ways between two mixers on one clock, "Drift Comp" On, in lockstep
// at real time (a coded stream's sender paces its frames by the wall clock, as for a host in
// real time). Whatever the machine's load, every gap found in what each mixer played of the
// other's stream is counted. When the threads kept time (the hosts' blocks and a thread of
// the network threads' priority within half a period of their schedule): from the start (the streams'
// first second, while they settle, included) nothing drops, and once they run, for 16 s
// (past the 10 s in which the drift is first estimated), every sample each mixer plays of the
// other's stream is the sample sent, bit for bit.
TEST(VHostStreamPair, LosslessStreamsWithDriftCompensationAreBitExact)
{
    if (!HasNetworkBusses())
        GTEST_SKIP() << "the module's core has no network busses";
    SStreamPairOptions options;
    options.modulePath = VHOST_TEST_MODULE;
    options.port = StreamPort(4);
    options.lockstep = true;
    options.pace = 1.0;
    options.driftComp = true;
    options.settings = {"B1 Compression=Lossless", "B2 Compression=Lossless"};
    const double bound = HalfAPeriod(options);
    Velmo::Tests::CTimeKeeping timing(bound);
    CStreamPair pair;
    std::string error;
    ASSERT_TRUE(pair.Open(options, error)) << error;
    // Lateness counts from the streams' start: connecting runs in real time whatever the load.
    pair.TakeWorstLateness();
    timing.Restart();
    pair.Run(1.0);
    auto state = [&](int i) {
        std::string text = GapCounters(pair, i);
        for (const char* output : {"Drift", "Rcv Latency"})
            text += std::string(output) + " " + pair.Output(i, CStreamPair::ReceiveBus(i) + output) + "; ";
        return text;
    };
    const std::string settling[2] = {state(0), state(1)};
    const int64_t running[2] = {pair.Played(0), pair.Played(1)};
    pair.Run(16.0);
    timing.Add(pair.TakeWorstLateness());
    const bool keptTime = timing.WokeOnTime();
    SCOPED_TRACE(timing.Describe());
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        SCOPED_TRACE("after 1 s: " + settling[i]);
        ExpectFoundGapsCounted(pair, i, options);
        const std::vector<float>& played = pair.PlayedSamples(i);
        const std::vector<float>& sent = pair.SentSamples(1 - i);
        const size_t start = size_t(running[i]);
        const auto at = played[start] == 0.0f ? sent.end() : std::find(sent.begin(), sent.end(), played[start]);
        size_t n = 0, wrong = 0, firstWrong = 0;
        if (at != sent.end())
        {
            const size_t from = size_t(at - sent.begin());
            n = std::min(played.size() - start, sent.size() - from);
            for (size_t k = 0; k < n; ++k)
                if (played[start + k] != sent[from + k] && wrong++ == 0)
                    firstWrong = k;
        }
        if (!keptTime)
        {
            std::printf("instance %d: %.0f gaps counted, %zu of %zu samples not the sent ones; %s: not judged\n",
                        i + 1, CountedGaps(pair, i), wrong, n, timing.Describe().c_str());
            continue;
        }
        EXPECT_EQ(CountedGaps(pair, i), 0.0) << "after 1 s: " << settling[i] << "\nat the end: " << state(i);
        EXPECT_GT(n, size_t(15.9 * options.rate));
        EXPECT_EQ(wrong, 0u) << "first at " << firstWrong << " of " << n << "; " << state(i);
    }
}

// With no "Rcv Buffer" set, a receiver at a short period keeps a block of cushion: the first
// mixer's frame that comes a period late, together with the next one (its host ran two
// periods back to back), is no gap at 64 samples; at 256 it underruns.
TEST(VHostStreamPair, APeriodLateIsNoGapAtShortPeriods)
{
    if (!HasNetworkBusses())
        GTEST_SKIP() << "the module's core has no network busses";
    for (const int block : {64, 256})
    {
        SCOPED_TRACE(block);
        SStreamPairOptions options;
        options.modulePath = VHOST_TEST_MODULE;
        options.port = StreamPort(6);
        options.blockSize = block;
        options.receiveBuffer = 0;
        options.lockstep = true;
        options.pace = 0.0;
        options.driftComp = false;
        CStreamPair pair;
        std::string error;
        ASSERT_TRUE(pair.Open(options, error)) << error;
        pair.Run(1.0);
        const double before = CountedGaps(pair, 1);
        pair.Shift(-1);
        pair.Run(2.0 * block / options.rate);
        pair.Shift(1);
        pair.Run(1.0);
        const SFoundGaps found = pair.FindGaps(1);
        SCOPED_TRACE(GapCounters(pair, 1));
        EXPECT_EQ(found.gaps, CountedGaps(pair, 1));
        if (block == 64)
        {
            EXPECT_EQ(CountedGaps(pair, 1), 0.0);
            EXPECT_EQ(found.gaps, 0);
        }
        else
            EXPECT_GE(CountedGaps(pair, 1), before + 1.0); // the underrun (a slow machine may add more)
    }
}

// The first mixer's host is late once and hurries once: comparing what each mixer played with
// what the other was given finds the gaps, and each receiver counted every one of them.
TEST(VHostStreamPair, EveryGapFoundIsCounted)
{
    if (!HasNetworkBusses())
        GTEST_SKIP() << "the module's core has no network busses";
    SStreamPairOptions options;
    options.modulePath = VHOST_TEST_MODULE;
    options.port = StreamPort(2);
    options.lockstep = true;
    options.pace = 0.0;
    options.driftComp = false; // played samples stay the sent ones
    CStreamPair pair;
    std::string error;
    ASSERT_TRUE(pair.Open(options, error)) << error;
    pair.Run(1.0);
    pair.Shift(-8); // late
    pair.Run(1.0);
    pair.Shift(6); // a burst
    pair.Run(1.5);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        SCOPED_TRACE(GapCounters(pair, i));
        const SFoundGaps found = pair.FindGaps(i);
        EXPECT_GT(found.matched, int64_t(options.rate));
        EXPECT_GE(found.gaps, 1);
        EXPECT_EQ(found.gaps, CountedGaps(pair, i));
        EXPECT_EQ(pair.OutputValue(i, CStreamPair::ReceiveBus(i) + "Drop Outs"), found.gaps);
    }
}

// The delay, in samples, at which what instance `to` played of the other's stream around
// sample `at` (of its own) was sent: the newest 64 samples it played there that match sent
// ones; -1 when none do (silence, a gap).
int64_t PlayedDelay(const CStreamPair& pair, int to, int64_t at)
{
    const std::vector<float>& played = pair.PlayedSamples(to);
    const std::vector<float>& sent = pair.SentSamples(1 - to);
    constexpr int64_t Chunk = 64;
    if (at < Chunk || at > int64_t(played.size()) || played[size_t(at - Chunk)] == 0.0f)
        return -1;
    const int64_t t = at - Chunk;
    for (int64_t k = std::min<int64_t>(t, int64_t(sent.size()) - Chunk); k >= std::max<int64_t>(0, t - 48000); --k)
    {
        bool same = true;
        for (int64_t i = 0; i < Chunk && same; ++i)
            same = played[size_t(t + i)] == sent[size_t(k + i)];
        if (same)
            return t - k;
    }
    return -1;
}

// A stream through a path of 10 ms each way (a relay in front of the second instance), both
// hosts in real time, the test reading the outputs every 50 ms: the latency the receive bus
// reports ("Rcv Latency") follows the delay at which its samples play, in real time (the
// second host runs half a block behind the first, so that is their delay in samples and half
// a block). Read 80 times over 4 s. Whatever the load, every gap found in what the second
// instance played is counted; when the threads kept time (the hosts' blocks and a thread of
// the network threads' priority within half a period of their schedule), nine in ten reads
// are within a block and a half and the median within a block. (Before, hosts that stopped at each read
// and a read timeline that did not follow them took it from 1400 samples down to 0 while 1800
// played.)
TEST(VHostStreamPair, ReportedLatencyFollowsThePlayedDelayOverARelay)
{
    if (!HasNetworkBusses())
        GTEST_SKIP() << "the module's core has no network busses";
    namespace TCPIO = Velmo::Audio::IO::TCPIO;
    SStreamPairOptions options;
    options.modulePath = VHOST_TEST_MODULE;
    options.port = StreamPort(8);
    options.pace = 1.0;
    options.driftComp = false; // played samples stay the sent ones
    TCPIO::Testing::CPathRelay relay(options.port);
    relay.SetDelay(0.010);
    relay.SetReturnDelay(0.010);
    options.settings = {"B1 Send Port=" + std::to_string(relay.GetPort())};
    const double bound = HalfAPeriod(options);
    Velmo::Tests::CTimeKeeping timing(bound);
    CStreamPair pair;
    std::string error;
    ASSERT_TRUE(pair.Open(options, error)) << error;
    pair.Run(1.5);
    // Lateness counts over the reads and the 1.5 s before them, in which the estimate follows
    // a timeline that moved.
    pair.TakeWorstLateness();
    timing.Restart();
    pair.Run(1.5);
    const double block = options.blockSize;
    std::vector<double> errors;
    std::string trace;
    for (int step = 0; step < 80; ++step)
    {
        pair.Run(0.05);
        const double reported = pair.OutputValue(1, CStreamPair::ReceiveBus(1) + "Rcv Latency");
        const int64_t played = PlayedDelay(pair, 1, pair.Played(1));
        trace += std::to_string(int(reported)) + "/" + std::to_string(played) + " ";
        if (played >= 0)
            errors.push_back(reported - (double(played) + 0.5 * block));
    }
    timing.Add(pair.TakeWorstLateness());
    SCOPED_TRACE("reported/played: " + trace);
    SCOPED_TRACE(timing.Describe());
    ExpectFoundGapsCounted(pair, 1, options);
    const size_t within =
        size_t(std::count_if(errors.begin(), errors.end(), [&](double e) { return std::fabs(e) <= 1.5 * block; }));
    double median = std::nan("");
    if (!errors.empty())
    {
        std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
        median = errors[errors.size() / 2];
    }
    std::printf("reported latency less the played delay: median %.0f samples, %zu of %zu reads within 1.5 blocks; "
                "%s%s\n",
                median, within, errors.size(), timing.Describe().c_str(),
                timing.WokeOnTime() ? "" : ": not judged");
    if (!timing.WokeOnTime())
    {
        std::printf("reported/played: %s\n", trace.c_str());
        return;
    }
    // A kept schedule breaks the stream rarely: most reads find it playing.
    ASSERT_GE(errors.size(), size_t(40));
    EXPECT_GE(double(within), 0.9 * double(errors.size()));
    EXPECT_LE(std::fabs(median), block);
}

} // namespace
