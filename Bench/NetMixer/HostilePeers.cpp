// A Network Receive filter served on 127.0.0.1, its host calling 256-sample blocks at 48 kHz
// on time, while peers act against it, one scenario at a time:
// - quiet: one good sender streaming in real time (the reference);
// - low rate: the served sender streams a legal low rate (1 kHz, messages just under a
//   second of output each) as fast as the socket takes them;
// - slow loris: a peer sends a frame's header and then a byte every 0.9 s, while a good peer
//   connects and streams;
// - idle flood: up to 2000 idle connections (as many as the descriptor limit allows) are
//   open, while a good peer connects and streams.
// Prints per scenario the audio callback's maximum and 99th percentile against its budget
// (one period), and the time the good peer needed from connecting to its handshake's answer
// (goal: the callback within budget; the good peer answered within 1 s).

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "AudioBlock.h"
#include "FilterFixture.h"
#include "Platform/Sockets/Socket.h"
#include "PluginsFilters/NetMixer/NetworkMessages.h"
#include "PluginsFilters/NetMixer/NetworkServerFilter.h"
#include "PluginsFilters/NetMixer/TCPClientConnection.h"
#include "Velmo/Audio/AudioDataSerialization.h"

namespace
{
using namespace Velmo::Audio;
namespace Sockets = Velmo::Platform::Sockets;
using DSP::Filters::CNetworkServerFilter;
using IO::TCPIO::CTCPClientConnection;
using Velmo::Serialization::CMemDataObject;
using Clock = std::chrono::steady_clock;

constexpr double Rate = 48000.0;
constexpr int Block = 256;
constexpr double Budget = Block / Rate; // seconds

CMemDataObject StreamMessage(int samples, double rate)
{
    IO::TCPIO::Testing::CAudioBlock block(2, samples);
    block.Ramp(0);
    CMemDataObject message;
    message.WriteString("msgType", "Stream");
    block.WriteTo(message, rate);
    return message;
}

// Connects and gets the handshake answered; null on failure. `seconds` gets the time it took.
std::unique_ptr<CTCPClientConnection> ConnectGood(int port, double& seconds)
{
    const auto start = Clock::now();
    auto connection = std::make_unique<CTCPClientConnection>("127.0.0.1", port, 5000, 5000, 5000);
    CMemDataObject message;
    IO::TCPIO::WriteConnect(message, "Good");
    std::vector<char> payload;
    const bool ok = connection->Connect() && connection->Send(message) && connection->Receive(payload, 1) > 0;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return ok ? std::move(connection) : nullptr;
}

struct SResult
{
    double maxMs = 0.0, p99Ms = 0.0, connectMs = -1.0;
    int blocks = 0, played = 0, peers = 0;
};

enum EScenario
{
    Quiet,
    LowRate,
    SlowLoris,
    IdleFlood,
    ScenarioCount
};
const char* const Names[ScenarioCount] = {"quiet", "low rate", "slow loris", "idle flood"};

// The idle flood's size: a descriptor per connection on this side, with room to spare.
int FloodSize()
{
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const rlim_t wanted = std::min<rlim_t>(files.rlim_max, 4200);
    if (files.rlim_cur < wanted)
    {
        files.rlim_cur = wanted;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    getrlimit(RLIMIT_NOFILE, &files);
    return int(std::min<rlim_t>(2000, files.rlim_cur > 200 ? files.rlim_cur - 200 : 0));
}

SResult RunScenario(EScenario scenario, double seconds)
{
    SResult result;
    DSP::Filters::SFixture<CNetworkServerFilter> r(Rate, Block, 2, "QX Gainhall");
    r.Set(CNetworkServerFilter::ParamScope, CNetworkServerFilter::ScopeLocalMachine);
    r.Set(CNetworkServerFilter::ParamPort, 0);
    r.Set(CNetworkServerFilter::ParamBuffer, 1024);
    r.Set(CNetworkServerFilter::ParamReceive, 1);
    for (int i = 0; i < 2500 && r.filter.GetListeningPort() < 0; ++i)
    {
        r.Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const int port = r.filter.GetListeningPort();
    if (port <= 0)
        return result;

    std::atomic<bool> done{false};
    std::atomic<double> connectSeconds{-1.0};
    std::atomic<int> peers{0};
    std::thread actors([&] {
        std::vector<Sockets::SocketHandle> hostile;
        if (scenario == SlowLoris)
        {
            hostile.push_back(Sockets::Connect("127.0.0.1", port, 1000));
            const char header[] = {'V', 't', 'c', 'p', 100, 0, 0, 0, 0, 0, 0, 0};
            ::send(hostile.back(), header, sizeof header, MSG_NOSIGNAL);
        }
        if (scenario == IdleFlood)
            for (int i = 0, n = FloodSize(); i < n && !done; ++i)
            {
                const auto socket = Sockets::Connect("127.0.0.1", port, 1000);
                if (socket != Sockets::InvalidSocket)
                    hostile.push_back(socket);
            }
        peers = int(hostile.size());
        double took = 0.0;
        auto sender = ConnectGood(port, took);
        connectSeconds = sender ? took : -1.0;
        // The stream: real time, or the low rate as fast as the socket takes it.
        const CMemDataObject low = StreamMessage(999, 1000.0), normal = StreamMessage(Block, Rate);
        auto next = Clock::now();
        auto dribble = Clock::now();
        while (!done && sender)
        {
            if (scenario == LowRate)
            {
                if (!sender->Send(low))
                    break;
                continue;
            }
            if (!sender->Send(normal))
                break;
            next += std::chrono::microseconds(5333);
            std::this_thread::sleep_until(next);
            if (scenario == SlowLoris && Clock::now() >= dribble)
            {
                ::send(hostile.front(), "x", 1, MSG_NOSIGNAL);
                dribble += std::chrono::milliseconds(900);
            }
        }
        for (auto socket : hostile)
            Sockets::CloseSocket(socket);
    });

    // The host: best-effort real-time priority, a block per period.
    sched_param param{};
    param.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    std::vector<double> times;
    times.reserve(size_t(seconds / Budget) + 16);
    const auto start = Clock::now();
    for (int k = 0; k < int(seconds / Budget); ++k)
    {
        const auto before = Clock::now();
        result.played += r.Run() ? 1 : 0;
        times.push_back(std::chrono::duration<double>(Clock::now() - before).count());
        std::this_thread::sleep_until(start + std::chrono::duration<double>((k + 1) * Budget));
    }
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
    done = true;
    actors.join();
    result.blocks = int(times.size());
    std::sort(times.begin(), times.end());
    result.maxMs = times.back() * 1e3;
    result.p99Ms = times[size_t(0.99 * double(times.size() - 1))] * 1e3;
    result.connectMs = connectSeconds * 1e3;
    result.peers = peers;
    return result;
}

void BM_HostilePeers(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::printf("budget %.3f ms (%d samples at %.0f Hz)\n", Budget * 1e3, Block, Rate);
        for (int s = 0; s < ScenarioCount; ++s)
        {
            const SResult result = RunScenario(EScenario(s), 3.0);
            std::printf("%-10s: callback max %.3f ms (%.2fx budget), p99 %.3f ms (%.2fx), %d of %d blocks played, "
                        "good peer answered in %.1f ms, %d hostile connections\n",
                        Names[s], result.maxMs, result.maxMs / (Budget * 1e3), result.p99Ms,
                        result.p99Ms / (Budget * 1e3), result.played, result.blocks, result.connectMs, result.peers);
            state.counters[std::string(Names[s]) + " max/budget"] = result.maxMs / (Budget * 1e3);
            state.counters[std::string(Names[s]) + " connect ms"] = result.connectMs;
        }
    }
}
BENCHMARK(BM_HostilePeers)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
