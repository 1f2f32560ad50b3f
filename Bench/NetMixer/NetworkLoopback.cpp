// A Network Send filter streaming to a Network Receive filter over 127.0.0.1, one stereo
// stream at 48 kHz with drift resampling on, both hosts running 256-sample periods on one
// time-critical thread, on time, as audio drivers call them:
// - latency: the delay of the received audio (correlation with what was sent), the latency
//   the receiver reports, and the network's own delay (half the handshake's round trip); the
//   added latency is the delay beyond the network's (goal: at most one period + 64 samples);
//   taken in several snapshots over the run (a dropout's restart can fall into any one), each
//   printed, with their medians as counters;
// - load: CPU time per side (the host thread's blocks of that side plus the side's own
//   thread: the sender's worker, the receiver's server; each thread's own CPU clock), in % of
//   one core, next to the floor of that load on this machine: bare threads doing the least
//   the stream needs (the host thread's one send per period, for WavPack after coding it with
//   one libwavpack context; one recv, for WavPack decoding the block with libwavpack, one
//   resampling). The floor runs beside the stream on the same cores, half a period out of
//   step with it, and both are measured over the same window: whatever else loads the
//   machine meanwhile weighs on both alike (in turn, the two met different moments, and
//   single rounds swung tenfold). Several rounds; the median of the rounds' ratios counts
//   (goal: each side within 1.2x of its floor).
// One run per compression (raw, WavPack lossless), reported as counters.

#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <wavpack/wavpack.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "FilterFixture.h"
#include "Platform/Sockets/Socket.h"
#include "PluginsFilters/NetMixer/NetworkClientFilter.h"
#include "PluginsFilters/NetMixer/NetworkServerFilter.h"
#include "Velmo/System/Thread.h"

namespace
{

using namespace Velmo;
using namespace Velmo::Audio::DSP;
using namespace Velmo::Audio::DSP::Filters;
using Clock = std::chrono::steady_clock;

constexpr int Period = 256;
constexpr double Rate = 48000.0;

// CPU seconds of a thread of this process, by its id: the scheduler's exact run time
// (schedstat, ns), or the tick counts of stat where that is missing.
double ThreadCpuSeconds(const std::string& tid)
{
    if (FILE* file = std::fopen(("/proc/self/task/" + tid + "/schedstat").c_str(), "r"))
    {
        unsigned long long ns = 0;
        const bool read = std::fscanf(file, "%llu", &ns) == 1;
        std::fclose(file);
        if (read)
            return double(ns) * 1e-9;
    }
    FILE* file = std::fopen(("/proc/self/task/" + tid + "/stat").c_str(), "r");
    if (!file)
        return 0.0;
    char text[1024] = {};
    const size_t got = std::fread(text, 1, sizeof(text) - 1, file);
    std::fclose(file);
    text[got] = 0;
    const char* rest = std::strrchr(text, ')'); // the name may hold spaces
    unsigned long user = 0, system = 0;
    if (!rest || std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return 0.0;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

std::set<std::string> Threads()
{
    std::set<std::string> ids;
    if (DIR* dir = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ids.insert(entry->d_name);
        closedir(dir);
    }
    return ids;
}

double CpuSeconds(const std::set<std::string>& ids)
{
    double sum = 0.0;
    for (const auto& id : ids)
        sum += ThreadCpuSeconds(id);
    return sum;
}

double HostThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

int GetEnvInt(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

struct SLoopback
{
    int compression = 0;
    double seconds = 10.0;
    Clock::time_point start;           // the first block's period begins here
    double measureFrom = 1.0, measureTo = 9.0; // the load's window, in seconds after `start`
    // A quarter second of output every 1.5 s from 3 s into the run, with the latency reported
    // and the network's delay as they were at its first block, and the delay found in it.
    struct SSnapshot
    {
        int64_t from = 0;
        double reported = 0.0, networkMs = 0.0, delay = -1.0;
        double dropoutsBefore = 0.0;
        bool restarted = false; // a dropout fell into it: its delay is not one figure
        std::vector<float> received;
    };
    std::vector<SSnapshot> snapshots;
    // Results: medians over the snapshots.
    double delay = -1.0, reported = -1.0, networkMs = -1.0, senderCpu = 0.0, receiverCpu = 0.0, dropouts = 0.0;
    double senderHostCpu = 0.0, receiverHostCpu = 0.0; // the host thread's part of the above
    double directShare = 0.0, sendGaps = 0.0; // blocks the host thread framed for the sending thread (%); lost blocks
    double pacedShare = 0.0; // blocks the worker took on its own clock, without any wake-up (%)
    double lateShare = 0.0;  // paced blocks that came late: the worker slept twice for them (%)

    static bool Entry(void* user)
    {
        // Named for profiles (perf report --sort comm); the stream's own threads keep theirs.
        pthread_setname_np(pthread_self(), "stream-host");
        static_cast<SLoopback*>(user)->Run();
        return true;
    }

    void Run()
    {
        const std::set<std::string> before = Threads();
        SFixture<CNetworkServerFilter> r(Rate, Period, 2, "QX Gainhall");
        r.Set(CNetworkServerFilter::ParamScope, CNetworkServerFilter::ScopeLocalMachine);
        r.Set(CNetworkServerFilter::ParamPort, 0);
        r.Set(CNetworkServerFilter::ParamDriftComp, 1);
        r.Set(CNetworkServerFilter::ParamReceive, 1);
        std::unique_ptr<SFixture<CNetworkClientFilter>> s;
        std::set<std::string> receiverThreads, senderThreads;

        // Reserved whole: growing it on the host thread between blocks would move megabytes and
        // fault in pages, costs the floor's host thread does not have.
        std::vector<float> sent;
        sent.reserve(size_t((seconds + 3.0) * Rate) + Period);
        snapshots.reserve(size_t(seconds / 1.5) + 2);
        uint32_t seed = 1;
        int64_t sentBlocks = 0, receivedBlocks = 0;
        double senderHost = 0.0, receiverHost = 0.0, senderStart = 0.0, receiverStart = 0.0;
        Clock::time_point measuredFrom, measuredTo;
        bool measuring = false;
        auto due = [&](int64_t block) {
            return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(block + 1) * Period / Rate));
        };
        const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds + 2.0));
        while (Clock::now() < end)
        {
            std::this_thread::sleep_until(s ? std::min(due(sentBlocks), due(receivedBlocks)) : due(receivedBlocks));
            const auto now = Clock::now();
            if (!s && r.filter.GetListeningPort() > 0)
            {
                for (const auto& id : Threads())
                    if (!before.count(id))
                        receiverThreads.insert(id);
                const std::set<std::string> withReceiver = Threads();
                s = std::make_unique<SFixture<CNetworkClientFilter>>(Rate, Period, 2);
                s->Set(CNetworkClientFilter::ParamScope, 1);
                s->Set(CNetworkClientFilter::ParamPort, r.filter.GetListeningPort());
                s->Set(CNetworkClientFilter::ParamCompression, compression);
                s->Set(CNetworkClientFilter::ParamSend, 1);
                // The sender's worker thread is made by another thread once "Send" is on: its
                // load counts only when it is there (a bound guards the wait).
                for (int k = 0; k < 5000 && !s->filter.IsWorkerStarted(); ++k)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                for (const auto& id : Threads())
                    if (!withReceiver.count(id))
                        senderThreads.insert(id);
                sentBlocks = int64_t(std::chrono::duration<double>(now - start).count() * Rate / Period);
            }
            // The load's window: the threads' CPU clocks are read at its edges, the host
            // thread's blocks counted inside it.
            if (s && !measuring && measuredTo == Clock::time_point{} &&
                now - start >= std::chrono::duration<double>(measureFrom))
            {
                measuring = true;
                measuredFrom = now;
                senderStart = CpuSeconds(senderThreads);
                receiverStart = CpuSeconds(receiverThreads);
            }
            else if (measuring && now - start >= std::chrono::duration<double>(measureTo))
            {
                measuring = false;
                measuredTo = now;
                senderStart -= CpuSeconds(senderThreads);
                receiverStart -= CpuSeconds(receiverThreads);
            }
            while (s && due(sentBlocks) <= now)
            {
                for (int i = 0; i < Period; ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    s->input.data[0][size_t(i)] = s->input.data[1][size_t(i)] = 0.25f * (float(seed >> 8) / 8388608.0f - 1.0f);
                }
                if (sent.size() < size_t(sentBlocks * Period))
                    sent.resize(size_t(sentBlocks * Period), 0.0f); // the time before the sender joined
                sent.insert(sent.end(), s->input.data[0].begin(), s->input.data[0].end());
                // The filter's own call, as a host makes it (the fixture's Run also compares
                // the output, which is no part of the sender's cost).
                CFilterProcessContext context;
                context.inputs = &s->input.streams;
                context.outputs = &s->output.streams;
                context.samplesCount = Period;
                const double t0 = HostThreadSeconds();
                s->filter.Process(context);
                if (measuring)
                    senderHost += HostThreadSeconds() - t0;
                ++sentBlocks;
            }
            while (due(receivedBlocks) <= now)
            {
                const double t0 = HostThreadSeconds();
                r.Run();
                if (measuring)
                    receiverHost += HostThreadSeconds() - t0;
                const size_t quarter = size_t(Rate / 4);
                if (s && now - start > std::chrono::duration<double>(3.0 + 1.5 * double(snapshots.size())) &&
                    now < end - std::chrono::milliseconds(300) &&
                    (snapshots.empty() || snapshots.back().received.size() >= quarter))
                {
                    SSnapshot& snapshot = snapshots.emplace_back();
                    snapshot.received.reserve(quarter + Period);
                    snapshot.from = receivedBlocks;
                    snapshot.reported = r.filter.GetReceiveLatency();
                    r.filter.UpdateOutputParams();
                    snapshot.networkMs = r.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputNetworkLatency);
                    snapshot.dropoutsBefore = r.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputDropouts);
                    if (snapshots.size() == 1)
                        dropouts = snapshot.dropoutsBefore;
                }
                if (!snapshots.empty() && snapshots.back().received.size() < quarter)
                {
                    std::vector<float>& received = snapshots.back().received;
                    received.insert(received.end(), r.output.data[0].begin(), r.output.data[0].end());
                    if (received.size() >= quarter)
                    {
                        r.filter.UpdateOutputParams();
                        snapshots.back().restarted =
                            r.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputDropouts) !=
                            snapshots.back().dropoutsBefore;
                    }
                }
                ++receivedBlocks;
            }
        }
        r.filter.UpdateOutputParams();
        dropouts = r.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputDropouts) - dropouts;
        const double streamed = std::max(std::chrono::duration<double>(measuredTo - measuredFrom).count(), 1e-3);
        senderHostCpu = 100.0 * senderHost / streamed;
        receiverHostCpu = 100.0 * receiverHost / streamed;
        senderCpu = 100.0 * (senderHost - senderStart) / streamed;
        if (s && sentBlocks > 0)
        {
            directShare = 100.0 * double(s->filter.GetDirectFrameCount()) / double(sentBlocks);
            pacedShare = 100.0 * double(s->filter.GetPacedFrameCount() - s->filter.GetLateFrameCount()) / double(sentBlocks);
            lateShare = 100.0 * double(s->filter.GetLateFrameCount()) / double(sentBlocks);
            sendGaps = double(s->filter.GetSendGapCount());
        }
        receiverCpu = 100.0 * (receiverHost - receiverStart) / streamed;

        // The lag (0 to 100 ms) where each received quarter second matches what was sent.
        for (SSnapshot& snapshot : snapshots)
        {
            const int64_t first = snapshot.from * Period;
            double best = -1e300;
            for (int lag = 0; lag < int(Rate / 10) && first - lag >= 0; ++lag)
            {
                double c = 0.0;
                for (size_t j = 0; j < snapshot.received.size() && size_t(first - lag) + j < sent.size(); ++j)
                    c += double(snapshot.received[j]) * sent[size_t(first - lag) + j];
                if (c > best)
                    best = c, snapshot.delay = lag;
            }
        }
        delay = Median([](const SSnapshot& x) { return x.delay; });
        reported = Median([](const SSnapshot& x) { return x.reported; });
        networkMs = Median([](const SSnapshot& x) { return x.networkMs; });
    }

    template <typename Value>
    double Median(Value value) const
    {
        std::vector<double> values;
        for (const SSnapshot& snapshot : snapshots)
            values.push_back(value(snapshot));
        if (values.empty())
            return -1.0;
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
    }
};

// The least a sender and a receiver on two threads must spend on this machine for the same
// stream: the host thread itself (for a WavPack stream, after coding the period with
// libwavpack) sends the packet's bytes in one call over loopback TCP; with `direct` off it
// wakes a sender thread per period (futex) that sends instead, as the Network Send filter's
// audio thread wakes its sending thread once it streams; the receiver thread sleeps in recv until a whole
// packet is there and resamples it with one libsamplerate converter (the receiver's "Fast"
// quality). A raw packet has a fixed size; a WavPack packet is the coded block with its
// length before it, which the receiver decodes as a raw libwavpack block (one decoder per
// block, as blocks decode alone) before resampling. Its CPU shares, counted as the
// framework's, are the floor of the load figures.
struct SFloor
{
    double seconds = 10.0;
    Clock::time_point start; // the first period begins here
    int packetBytes = 2200;
    bool wavpack = false; // the sender also codes each packet as a WavPack block of its own
    bool direct = true;   // the host thread sends (no hand-off to a sender thread)

    static int Collect(void* id, void* data, int32_t bytes)
    {
        auto* out = static_cast<std::vector<char>*>(id);
        out->insert(out->end(), static_cast<char*>(data), static_cast<char*>(data) + bytes);
        return 1;
    }

    // One lossless block of a stereo period from the stream's one context (each block still
    // decodes alone), set up at the first block.
    WavpackContext* context = nullptr;
    void Encode(const std::vector<int32_t>& samples, std::vector<char>& out)
    {
        out.clear();
        if (context)
        {
            WavpackPackSamples(context, const_cast<int32_t*>(samples.data()), uint32_t(Period));
            WavpackFlushSamples(context);
            return;
        }
        context = WavpackOpenFileOutput(&Collect, &out, nullptr);
        WavpackConfig config{};
        config.bits_per_sample = 32;
        config.bytes_per_sample = 4;
        config.float_norm_exp = 127;
        config.num_channels = 2;
        config.channel_mask = 3;
        config.flags = 0x2001000;
        config.xmode = 1;
        config.block_samples = Period;
        config.sample_rate = int(Rate);
        WavpackSetConfiguration64(context, &config, -1, nullptr);
        WavpackPackInit(context);
        WavpackPackSamples(context, const_cast<int32_t*>(samples.data()), uint32_t(Period));
        WavpackFlushSamples(context);
    }
    double senderCpu = 0.0, receiverCpu = 0.0;
    // The host thread's whole CPU share, its sleeps and clock wake-ups included: the floor of a
    // sender that wakes on its own clock each period (the stream's worker does).
    double wokenSenderCpu = 0.0;
    int64_t sentPackets = 0, decodedFrames = 0; // for WavPack: every sent period must decode whole
    // The sender's hand-off, which no receiver can see: from the host thread's wake call to
    // the send (waking the sender, plus coding for WavPack), in µs per period.
    std::vector<double> handoffs, encodes;

    static bool Entry(void* user)
    {
        pthread_setname_np(pthread_self(), "floor-host");
        static_cast<SFloor*>(user)->Run();
        return true;
    }

    void Run()
    {
        using namespace Velmo::Platform::Sockets;
        const SocketHandle listener = OpenListener("127.0.0.1", 0, 1);
        const SocketHandle out = Connect("127.0.0.1", GetLocalPort(listener), 1000);
        const SocketHandle in = Accept(listener);
        if (listener == InvalidSocket || out == InvalidSocket || in == InvalidSocket)
            return;
        handoffs.reserve(size_t(seconds * Rate / Period) + 64);
        encodes.reserve(handoffs.capacity());
        std::atomic<uint32_t> wakes{0};
        std::atomic<int64_t> wokenAt{0};
        std::atomic<bool> running{true};
        auto microseconds = [] { return std::chrono::duration<double, std::micro>(Clock::now().time_since_epoch()).count(); };
        double senderThread = 0.0, receiverThread = 0.0;
        std::vector<char> packet(static_cast<size_t>(packetBytes), 1), coded;
        packet.reserve(size_t(64 * 1024));
        coded.reserve(packet.capacity());
        std::vector<int32_t> samples(size_t(2 * Period));
        uint32_t seed = 1;
        // One period's sending: coding for WavPack, then the send.
        auto sendPeriod = [&] {
            if (wavpack)
            {
                // The stream's data: the same noise, in both channels.
                for (size_t i = 0; i < samples.size(); i += 2)
                {
                    seed = seed * 1664525u + 1013904223u;
                    const float value = 0.25f * (float(seed >> 8) / 8388608.0f - 1.0f);
                    std::memcpy(&samples[i], &value, sizeof(value));
                    samples[i + 1] = samples[i];
                }
                // The coding time is sampled (every 16th period): clock reads are system calls
                // on some machines, and the floor must not carry more of them than the stream.
                const bool timed = sentPackets % 16 == 0;
                const double before = timed ? microseconds() : 0.0;
                Encode(samples, coded);
                if (timed)
                    encodes.push_back(microseconds() - before);
                // The least framing: the block's length, then the block.
                const uint32_t length = uint32_t(coded.size());
                packet.resize(sizeof(length) + coded.size());
                std::memcpy(packet.data(), &length, sizeof(length));
                std::memcpy(packet.data() + sizeof(length), coded.data(), coded.size());
            }
            if (!direct)
                handoffs.push_back(microseconds() - double(wokenAt.load()));
            send(out, packet.data(), packet.size(), MSG_NOSIGNAL);
            ++sentPackets;
        };
        std::thread sender([&] {
            pthread_setname_np(pthread_self(), "floor-send");
            if (direct)
                return;
            uint32_t seen = 0;
            while (running)
            {
                wakes.wait(seen);
                seen = wakes.load();
                if (!running)
                    break;
                sendPeriod();
            }
            senderThread = HostThreadSeconds();
        });
        std::thread receiver([&] {
            pthread_setname_np(pthread_self(), "floor-recv");
            std::vector<char> packet(static_cast<size_t>(packetBytes));
            const int frames = Period;
            std::vector<float> interleaved(size_t(frames * 2)), resampled(size_t(frames * 2 + 64));
            int error = 0;
            SRC_STATE* converter = src_new(SRC_SINC_FASTEST, 2, &error);
            auto resample = [&](long count) {
                SRC_DATA data{};
                data.data_in = interleaved.data();
                data.data_out = resampled.data();
                data.input_frames = count;
                data.output_frames = frames + 32;
                data.src_ratio = 1.0001;
                src_process(converter, &data);
            };
            // WavPack: whatever the socket holds in one recv, each whole block in it decoded
            // and resampled.
            std::vector<char> held(size_t(64 * 1024));
            std::vector<int32_t> unpacked(size_t(frames * 2));
            size_t have = 0;
            while (wavpack)
            {
                const ssize_t got = recv(in, held.data() + have, held.size() - have, 0);
                if (got <= 0)
                    break;
                have += size_t(got);
                size_t at = 0;
                uint32_t length = 0;
                while (have - at >= sizeof(length))
                {
                    std::memcpy(&length, held.data() + at, sizeof(length));
                    if (have - at - sizeof(length) < length)
                        break;
                    char message[80] = {};
                    if (WavpackContext* decoder = WavpackOpenRawDecoder(held.data() + at + sizeof(length), int32_t(length),
                                                                        nullptr, 0, 0, message, 0, 0))
                    {
                        const uint32_t count = WavpackUnpackSamples(decoder, unpacked.data(), uint32_t(frames));
                        WavpackCloseFile(decoder);
                        decodedFrames += count;
                        std::memcpy(interleaved.data(), unpacked.data(), size_t(count) * 2 * sizeof(float));
                        resample(long(count));
                    }
                    at += sizeof(length) + length;
                }
                if (at == 0 && have == held.size())
                    break; // a length no packet of this stream can have
                std::memmove(held.data(), held.data() + at, have - at);
                have -= at;
            }
            while (!wavpack && recv(in, packet.data(), packet.size(), MSG_WAITALL) == ssize_t(packet.size()))
            {
                std::memcpy(interleaved.data(), packet.data(), std::min(packet.size(), interleaved.size() * sizeof(float)));
                resample(frames);
            }
            src_delete(converter);
            receiverThread = HostThreadSeconds();
        });
        double host = 0.0;
        std::this_thread::sleep_until(start);
        const double hostStart = HostThreadSeconds();
        int64_t blocks = 0;
        while (Clock::now() - start < std::chrono::duration<double>(seconds))
        {
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(double(++blocks) * Period / Rate)));
            // A WavPack floor counts the host thread's whole share (see wokenSenderCpu): its
            // periods are not timed one by one.
            const double t0 = wavpack ? 0.0 : HostThreadSeconds();
            if (direct)
                sendPeriod();
            else
            {
                wokenAt.store(int64_t(microseconds()));
                wakes.fetch_add(1);
                wakes.notify_one();
            }
            if (!wavpack)
                host += HostThreadSeconds() - t0;
        }
        const double streamed = std::chrono::duration<double>(Clock::now() - start).count();
        running = false;
        wakes.fetch_add(1);
        wakes.notify_one();
        sender.join();
        ShutdownSocket(out);
        receiver.join();
        CloseSocket(out);
        CloseSocket(in);
        CloseSocket(listener);
        if (context)
            WavpackCloseFile(context);
        context = nullptr;
        wokenSenderCpu = 100.0 * (HostThreadSeconds() - hostStart + senderThread) / streamed;
        senderCpu = wavpack ? wokenSenderCpu : 100.0 * (host + senderThread) / streamed;
        receiverCpu = 100.0 * receiverThread / streamed;
    }
};

void BM_LoopbackLatencyAndLoad(benchmark::State& state)
{
    SLoopback run;
    run.compression = int(state.range(0));
    SFloor floor;
    floor.wavpack = run.compression != 0;
    // Rounds of the stream with its floor beside it: the first round's stream gives the
    // latency; the load figures are the medians over the rounds, the ratios the medians of
    // each round's own ratio.
    const int rounds = std::max(1, GetEnvInt("VELMO_BENCH_ROUNDS", 5));
    std::vector<double> senders, receivers, senderFloors, receiverFloors, wokenSenderFloors;
    std::vector<double> senderRatios, receiverRatios;
    for (auto _ : state)
        for (int round = 0; round < rounds; ++round)
        {
            SLoopback again;
            again.compression = run.compression;
            again.seconds = 8.0;
            SLoopback& stream = round == 0 ? run : again;
            SFloor floorAgain;
            floorAgain.wavpack = floor.wavpack;
            SFloor& bare = round == 0 ? floor : floorAgain;
            // The floor's periods fall half-way between the stream's, from a second in (the
            // stream has connected), to 0.5 s before the stream ends; the stream's load is
            // measured over the same window.
            const double period = Period / Rate;
            stream.start = Clock::now() + std::chrono::milliseconds(50);
            stream.measureFrom = std::ceil(1.0 / period) * period + 0.5 * period;
            stream.measureTo = stream.seconds + 1.5;
            bare.start = stream.start + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(stream.measureFrom));
            bare.seconds = stream.measureTo - stream.measureFrom;
            System::CThread host(&SLoopback::Entry, &stream, false);
            System::CThread floorHost(&SFloor::Entry, &bare, false);
            host.Start(1.0f);
            floorHost.Start(1.0f);
            host.Wait(-1);
            floorHost.Wait(-1);
            const double senderFloor = run.compression ? bare.wokenSenderCpu : bare.senderCpu;
            senders.push_back(stream.senderCpu);
            receivers.push_back(stream.receiverCpu);
            senderFloors.push_back(bare.senderCpu);
            wokenSenderFloors.push_back(bare.wokenSenderCpu);
            receiverFloors.push_back(bare.receiverCpu);
            senderRatios.push_back(senderFloor > 0.0 ? stream.senderCpu / senderFloor : 0.0);
            receiverRatios.push_back(bare.receiverCpu > 0.0 ? stream.receiverCpu / bare.receiverCpu : 0.0);
            std::printf("%s round %d: sender %.2f %% (host thread %.2f %%; floor %.2f %%, ratio %.2f; %.1f %% of blocks "
                        "late), receiver %.2f %% (host thread %.2f %%; floor %.2f %%, ratio %.2f)\n",
                        run.compression ? "WavPack" : "raw", round + 1, stream.senderCpu, stream.senderHostCpu,
                        senderFloor, senderRatios.back(), stream.lateShare, stream.receiverCpu, stream.receiverHostCpu,
                        bare.receiverCpu, receiverRatios.back());
        }
    auto median = [](std::vector<double> values) {
        if (values.empty())
            return 0.0;
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
    };
    run.senderCpu = median(senders);
    run.receiverCpu = median(receivers);
    floor.senderCpu = median(senderFloors);
    floor.wokenSenderCpu = median(wokenSenderFloors);
    floor.receiverCpu = median(receiverFloors);
    const double network = run.networkMs > 0.0 ? run.networkMs * 0.001 * Rate : 0.0;
    state.counters["delay"] = run.delay;
    state.counters["reported"] = run.reported;
    state.counters["network"] = network;
    state.counters["added"] = run.delay - network;
    state.counters["added_goal"] = Period + 64;
    // Each snapshot: the added latency, whether it meets the goal, and how far the reported
    // latency falls short of the delay found; '*' marks one that a dropout fell into, which
    // the median shortfall leaves out.
    int met = 0;
    double worst = 0.0;
    std::vector<double> shorts;
    std::printf("%s snapshots (delay - network = added, delay - reported):", run.compression ? "WavPack" : "raw");
    for (const auto& snapshot : run.snapshots)
    {
        const double added = snapshot.delay - (snapshot.networkMs > 0.0 ? snapshot.networkMs * 0.001 * Rate : 0.0);
        met += added <= Period + 64 ? 1 : 0;
        worst = std::max(worst, added);
        std::printf(" %.0f (%.1f)%s", added, snapshot.delay - snapshot.reported, snapshot.restarted ? "*" : "");
        if (!snapshot.restarted)
            shorts.push_back(snapshot.delay - snapshot.reported);
    }
    std::printf("\n");
    std::sort(shorts.begin(), shorts.end());
    state.counters["added_worst"] = worst;
    state.counters["snapshots"] = double(run.snapshots.size());
    state.counters["snapshots_in_goal"] = met;
    state.counters["short"] = shorts.empty() ? -1.0 : shorts[shorts.size() / 2];
    state.counters["sender_cpu_pct"] = run.senderCpu;
    state.counters["receiver_cpu_pct"] = run.receiverCpu;
    state.counters["sender_host_pct"] = run.senderHostCpu;
    state.counters["sender_direct_pct"] = run.directShare;
    state.counters["sender_paced_pct"] = run.pacedShare;
    state.counters["sender_gaps"] = run.sendGaps;
    state.counters["receiver_host_pct"] = run.receiverHostCpu;
    state.counters["dropouts"] = run.dropouts;
    state.counters["sender_floor_pct"] = floor.senderCpu;
    state.counters["sender_floor_woken_pct"] = floor.wokenSenderCpu;
    state.counters["receiver_floor_pct"] = floor.receiverCpu;
    // A WavPack stream is coded and sent by a worker woken by its own clock each period: its
    // floor is a sender woken the same way (its sleep and wake-up counted). A raw stream is
    // framed by the host thread and sent by the filter's sending thread, which the host thread
    // wakes; its floor is the least a stream costs, the host thread sending itself.
    const double senderFloor = run.compression ? floor.wokenSenderCpu : floor.senderCpu;
    const auto [senderLeast, senderMost] = std::minmax_element(senderRatios.begin(), senderRatios.end());
    const auto [receiverLeast, receiverMost] = std::minmax_element(receiverRatios.begin(), receiverRatios.end());
    std::printf("%s medians of %d rounds: sender %.2f %% of a core (floor %.2f %%), ratio %.2f (rounds %.2f-%.2f), "
                "receiver %.2f %% (floor %.2f %%), ratio %.2f (rounds %.2f-%.2f); goal within 1.2x of the floor\n",
                run.compression ? "WavPack" : "raw", rounds, run.senderCpu, senderFloor, median(senderRatios),
                *senderLeast, *senderMost, run.receiverCpu, floor.receiverCpu, median(receiverRatios), *receiverLeast,
                *receiverMost);
    state.counters["sender_ratio"] = median(senderRatios);
    state.counters["receiver_ratio"] = median(receiverRatios);
    if (floor.wokenSenderCpu > 0.0)
        std::printf("%s: a floor sender woken by its own clock each period (sleep and wake-up counted) %.2f %% "
                    "(the sender %.2fx of it)\n",
                    run.compression ? "WavPack" : "raw", floor.wokenSenderCpu, run.senderCpu / floor.wokenSenderCpu);
    std::printf("%s: sender host thread %.2f %%, other threads %.2f %%; %.1f %% of the blocks framed by the host thread for the sending thread, "
                "%.1f %% by the worker on its own clock, %.0f lost\n",
                run.compression ? "WavPack" : "raw", run.senderHostCpu, run.senderCpu - run.senderHostCpu, run.directShare,
                run.pacedShare, run.sendGaps);
    auto quantile = [](std::vector<double> values, double q) {
        if (values.empty())
            return 0.0;
        std::sort(values.begin(), values.end());
        return values[size_t(q * double(values.size() - 1))];
    };
    const double samplesPerUs = Rate * 1e-6;
    if (floor.direct && floor.wavpack)
        std::printf("WavPack floor: the host thread sends itself; coding %.0f us median (%.1f samples); %lld of %lld "
                    "periods decoded\n",
                    quantile(floor.encodes, 0.5), quantile(floor.encodes, 0.5) * samplesPerUs,
                    static_cast<long long>(floor.decodedFrames / Period), static_cast<long long>(floor.sentPackets));
    else if (floor.direct)
        std::printf("raw floor: the host thread sends itself\n");
    else
        std::printf("%s floor: sender hand-off before the send %.0f us median, %.0f us at the 5th percentile (%.1f / %.1f "
                "samples); coding %.0f us median (%.1f samples)\n",
                run.compression ? "WavPack" : "raw", quantile(floor.handoffs, 0.5), quantile(floor.handoffs, 0.05),
                quantile(floor.handoffs, 0.5) * samplesPerUs, quantile(floor.handoffs, 0.05) * samplesPerUs,
                quantile(floor.encodes, 0.5), quantile(floor.encodes, 0.5) * samplesPerUs);
    state.counters["sender_handoff_us"] = quantile(floor.handoffs, 0.5);
}
BENCHMARK(BM_LoopbackLatencyAndLoad)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
