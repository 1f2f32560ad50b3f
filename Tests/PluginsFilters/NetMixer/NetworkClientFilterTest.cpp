#include "PluginsFilters/NetMixer/NetworkClientFilter.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "AudioBlock.h"
#include "FilterFixture.h"
#include "PluginsFilters/NetMixer/NetworkServerFilter.h"
#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"
#include "Velmo/System/Thread.h"
#include "Support/SanitizedBuild.h"
#include "Support/TimeKeeping.h"

namespace Velmo::Audio::DSP::Filters
{
namespace
{

using Clock = std::chrono::steady_clock;
using IO::TCPIO::Testing::CAudioBlock;

// A filter at a rate, with its params and a stereo block of `block` samples; every latency
// value it reported changed together with its watch.
template <class Filter>
struct SChecked : SFixture<Filter>
{
    using SFixture<Filter>::SFixture;
    ~SChecked() { EXPECT_EQ(this->unannouncedLatencyChanges, 0) << "latency changes that did not move the watch"; }
};
using SSender = SChecked<CNetworkClientFilter>;
using SReceiver = SChecked<CNetworkServerFilter>;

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
    // Off, it makes no thread and shows that it is not connected.
    EXPECT_FALSE(s.filter.IsWorkerStarted());
    s.filter.UpdateOutputObjects();
    EXPECT_STREQ(s.filter.GetOutputStringValues().GetValue(0), "[NOT CONNECTED]");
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
        noteIn.ReceiveEvent(NoteOn(10.0, 0));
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

// One block whose changes are flagged in its start set only, as a host's block brings them
// when no ramps run.
template <class Filter>
bool RunWithStartChanges(SFixture<Filter>& f, std::initializer_list<std::pair<int, double>> changes)
{
    CFilterPropertiesVariations variations;
    variations.InitDefaults(f.filter, 0);
    variations.GetStart().ClearDirtyFlags();
    for (auto [param, value] : changes)
    {
        variations.GetStart().GetParamValues().SetValue(param, value);
        variations.GetEnd().GetParamValues().SetValue(param, value);
        variations.GetStart().GetDirtyFlags(FilterObjectParams).GetAt(param)->SetDirty();
    }
    CFilterProcessContext context;
    context.inputs = &f.input.streams;
    context.outputs = &f.output.streams;
    context.samplesCount = f.block;
    context.variations = &variations;
    f.filter.Process(context);
    variations.ReleaseObjects();
    return f.output.data[0] != std::vector<float>(size_t(f.block), 0.0f);
}

// Settings that reach both filters through blocks' start sets take effect: the receiver
// opens its port, the sender connects and the receiver plays what it sends.
TEST(NetworkClientFilter, SettingsInABlocksStartSetTakeEffect)
{
    SReceiver r(48000.0, 256, 2, "QX Gainhall");
    RunWithStartChanges(r, {{CNetworkServerFilter::ParamScope, CNetworkServerFilter::ScopeLocalMachine},
                            {CNetworkServerFilter::ParamPort, 0},
                            {CNetworkServerFilter::ParamReceive, 1}});
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline && r.filter.GetListeningPort() < 0)
    {
        r.Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GT(r.filter.GetListeningPort(), 0);

    SSender s(48000.0, 256, 2);
    FillSine(s.input, 0, 48000.0);
    RunWithStartChanges(s, {{CNetworkClientFilter::ParamScope, 1},
                            {CNetworkClientFilter::ParamPort, double(r.filter.GetListeningPort())},
                            {CNetworkClientFilter::ParamSend, 1}});
    bool played = false;
    deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline && !played)
    {
        s.Run();
        s.Run(); // ahead of playback
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        played = r.Run();
    }
    EXPECT_TRUE(played);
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

constexpr bool SanitizedBuild = Velmo::Tests::SanitizedBuild;

// Two hosts on one clock, each running its blocks of N samples on a time-critical thread the
// way an audio driver calls them: block k at (k + 1) * N / rate, a sample's time being its
// index / rate on both sides.
struct SLoopbackRun
{
    static constexpr int N = 256;
    static constexpr double SendRate = 44100.0, ReceiveRate = 48000.0;

    SLoopbackRun(int compression, Velmo::Tests::CTimeKeeping& timing) : compression(compression), timing(timing) {}

    static bool Entry(void* user)
    {
        static_cast<SLoopbackRun*>(user)->Run();
        return true;
    }

    void Run()
    {
        // The receiver runs on its schedule from the start; the sender joins at its next
        // block once the port is known.
        SReceiver r(ReceiveRate, N, 2, "QX Gainhall");
        r.Set(CNetworkServerFilter::ParamScope, CNetworkServerFilter::ScopeLocalMachine);
        r.Set(CNetworkServerFilter::ParamPort, 0);
        r.Set(CNetworkServerFilter::ParamBuffer, 2048); // room for a loaded machine's stalls
        r.Set(CNetworkServerFilter::ParamReceive, 1);
        std::unique_ptr<SSender> s;

        MIDI::CBufferMIDITarget noteIn(1), played(64);
        noteIn.ReceiveEvent(NoteOn(100.0));
        int64_t sentBlocks = 0, firstSent = -1, receivedBlocks = 0, firstPlayed = -1;
        const auto start = Clock::now();
        auto due = [&](int64_t block, double rate) {
            return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(block + 1) * N / rate));
        };
        while (Clock::now() - start < std::chrono::seconds(12) && received.size() < size_t(ReceiveRate * 0.75))
        {
            timing.SleepUntil(s ? std::min(due(sentBlocks, SendRate), due(receivedBlocks, ReceiveRate))
                                : due(receivedBlocks, ReceiveRate));
            const auto now = Clock::now();
            if (!s && r.filter.GetListeningPort() > 0)
            {
                s = std::make_unique<SSender>(SendRate, N, 2);
                s->Set(CNetworkClientFilter::ParamScope, 1);
                s->Set(CNetworkClientFilter::ParamPort, r.filter.GetListeningPort());
                s->Set(CNetworkClientFilter::ParamCompression, compression);
                s->Set(CNetworkClientFilter::ParamSend, 1);
                sentBlocks = firstSent = int64_t(std::chrono::duration<double>(Clock::now() - start).count() * SendRate / N);
            }
            // The input of the sender's next block is made ahead, so that it runs on time.
            auto makeInput = [&] {
                for (int i = 0; i < N; ++i)
                    s->input.data[0][size_t(i)] = s->input.data[1][size_t(i)] =
                        float(Noise(double(sentBlocks * N + i) / SendRate));
            };
            if (s && sentBlocks == firstSent)
                makeInput();
            while (s && due(sentBlocks, SendRate) <= now)
            {
                // One note, once the stream has played for a while.
                const bool withNote = noteSent < 0 && received.size() > size_t(ReceiveRate / 4);
                s->Run(nullptr, withNote ? &noteIn.GetEvents() : nullptr);
                if (withNote)
                    noteSent = sentBlocks * N + 100;
                ++sentBlocks;
                makeInput();
            }
            while (due(receivedBlocks, ReceiveRate) <= now)
            {
                const bool playing = r.Run(&played);
                if (playing && firstPlayed < 0)
                    firstPlayed = receivedBlocks;
                r.filter.UpdateOutputParams();
                const double dropouts = r.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputDropouts);
                // A dropout (a stall of the machine longer than the buffer holds) restarts
                // playback at another delay: the stretch starts again after it, and the report
                // has to be right from the first block played.
                if (!received.empty() && dropouts != dropoutsBefore)
                {
                    received.clear();
                    noteSent = -1;
                    noteReceived = -1.0;
                    ++restarts;
                }
                // Settled: a second of playback gives the measurement its earliest times.
                if (firstPlayed >= 0 && receivedBlocks > firstPlayed + 200 && playing)
                {
                    if (received.empty())
                    {
                        first = receivedBlocks * N;
                        latency = r.filter.GetReceiveLatency();
                        dropoutsBefore = dropouts;
                    }
                    received.insert(received.end(), r.output.data[0].begin(), r.output.data[0].end());
                }
                if (noteSent >= 0 && noteReceived < 0.0 && played.GetEvents().GetCount() > 0)
                    noteReceived = double(receivedBlocks * N) + played.GetEvents().GetAt(0)->GetTime();
                played.Clear();
                ++receivedBlocks;
            }
        }
        latencyAfter = r.filter.GetReceiveLatency();
        r.filter.UpdateOutputParams();
        networkMs = r.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputNetworkLatency);
        dropoutsAfter = r.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputDropouts);
    }

    const int compression;
    Velmo::Tests::CTimeKeeping& timing;
    std::vector<float> received;
    int64_t first = 0, noteSent = -1;
    int restarts = 0;
    double networkMs = 0.0;
    double noteReceived = -1.0, latency = 0.0, latencyAfter = 0.0, dropoutsBefore = -1.0, dropoutsAfter = -1.0;
};

// Send at 44.1 kHz to Receive at 48 kHz, raw and WavPack-coded: after the latency the
// receiver reports, the received signal is the sent one (correlation peak at it), and a note
// arrives on its sample, delayed by as much. The report is measured from arrival and playback
// times; what it cannot see is the least time a packet takes from the sender's block to its
// arrival (wake-ups, coding, the socket: 0.1 to 0.4 ms on a loaded machine), so the audio
// may come that much later than reported, never earlier. One run, however busy the machine:
// a dropout starts the measured stretch again, the report is taken from its first block. The
// bounds are figures of a machine that kept time to 2 ms; elsewhere the report follows the
// delay within that lateness more. (The report from arrival and playback times on a virtual
// clock: NetworkAudioBuffer's ReportedLatencyIsTheDelayAListenerMeasures.)
TEST(NetworkClientFilter, LoopbackDelayIsTheReportedLatency)
{
    using R = SLoopbackRun;
    for (int compression : {0, 1})
    {
        SCOPED_TRACE(compression);
        const double steadyTolerance = SanitizedBuild ? 16.0 : 4.0;
        Velmo::Tests::CTimeKeeping timing(0.002);
        auto run = std::make_unique<SLoopbackRun>(compression, timing);
        System::CThread host(&SLoopbackRun::Entry, run.get(), false);
        host.Start(1.0f); // time critical, as a host's audio thread
        ASSERT_EQ(host.Wait(30000), System::CThread::WaitEnded);
        ASSERT_GE(run->received.size(), size_t(R::ReceiveRate / 2));
        ASSERT_EQ(run->dropoutsAfter, run->dropoutsBefore);
        // Correlation of a quarter second received with the noise delayed by 0 to 200 ms; the
        // peak is placed between samples by a parabola through its neighbours.
        constexpr int Lags = int(R::ReceiveRate / 5), Length = int(R::ReceiveRate / 4);
        std::vector<double> reference(size_t(Lags + Length));
        for (size_t k = 0; k < reference.size(); ++k)
            reference[k] = Noise(double(run->first - Lags + int64_t(k)) / R::ReceiveRate);
        std::vector<double> c(size_t(Lags), 0.0);
        int best = 0;
        for (int lag = 0; lag < Lags; ++lag)
        {
            for (int j = 0; j < Length; ++j)
                c[size_t(lag)] += run->received[size_t(j)] * reference[size_t(Lags + j - lag)];
            if (c[size_t(lag)] > c[size_t(best)])
                best = lag;
        }
        ASSERT_GT(best, 0);
        ASSERT_LT(best, Lags - 1);
        const double y0 = c[size_t(best - 1)], y1 = c[size_t(best)], y2 = c[size_t(best + 1)];
        const double delay = best + 0.5 * (y0 - y2) / (y0 - 2.0 * y1 + y2);
        ASSERT_GE(run->noteSent, 0);
        ASSERT_GE(run->noteReceived, 0.0);
        const double noteDelay = run->noteReceived - double(run->noteSent) * R::ReceiveRate / R::SendRate;
        const double network = std::max(run->networkMs, 0.0) * R::ReceiveRate / 1000.0;
        const double blur =
            timing.Judges("the report within samples of the delay") ? 0.0 : timing.GetWorstSlip() * R::ReceiveRate;
        std::printf("compression %d: audio delay %.2f, note delay %.2f, reported %.2f then %.2f samples "
                    "(network %.2f, %d dropouts before the stretch)\n",
                    compression, delay, noteDelay, run->latency, run->latencyAfter, network, run->restarts);
        // The path's least time, at most 0.5 ms (24 samples; sanitizers slow it down four
        // times), is all the report may miss; the reader's timeline may stand a few samples
        // late on a loaded machine. The network time the report adds, half the handshake's
        // least ping round trip, also counts the wake-ups of the server's thread and of the
        // sender's worker, which a stream frame stamped by the kernel on arrival never waits
        // for: the report may stand above the audio's delay by that much (1.5 to 3.5 samples
        // on a loaded machine; under the sanitizers, with their slower message handling, up
        // to 0.5 ms).
        EXPECT_GE(delay - run->latency, (SanitizedBuild ? -27.0 : -3.0 - network) - blur);
        EXPECT_LE(delay - run->latency, (SanitizedBuild ? 96.0 : 24.0) + blur);
        // Steady while playing; the arrival times that the report follows jitter more under
        // the sanitizers.
        EXPECT_NEAR(run->latencyAfter, run->latency, steadyTolerance + blur);
        EXPECT_NEAR(noteDelay, delay, 1.0);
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
