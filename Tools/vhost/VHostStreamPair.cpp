#include "Tools/vhost/VHostStreamPair.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "Tools/vhost/VHostCommands.h"
#include "Tools/vhost/VHostEngine.h"

namespace VHost
{

namespace
{

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr int64_t Chunk = 64;
// A played sample matches a sent one this closely (the path applies unity gains).
constexpr float Tolerance = 1e-6f;

// The port of a TCP socket's end (IPv4 or IPv6) by `get` (getsockname or getpeername); -1
// when `fd` is no such socket or not connected.
int SocketPort(int fd, int (*get)(int, sockaddr*, socklen_t*))
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (get(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return -1;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

} // namespace

CStreamPair::~CStreamPair()
{
    // The instances go before the module that holds their code.
    for (SSide& side : sides)
        side.instance.reset();
}

// The sockets of the stream that `from` sends: its sending end and the receiver's end, found
// among this process's descriptors by their ports; -1 for one not found.
void CStreamPair::FindSockets()
{
    // The receiving servers' threads, known by their name: after each block they are
    // waited for until none of them runs (one preempted while it converts a frame counts).
    servers = ThreadsNamed(ReceiverThreadName);
    for (int from = 0; from < 2; ++from)
    {
        const int port = from == 0 ? options.port : options.port + 1;
        sockets[from][0] = sockets[from][1] = -1;
        DIR* folder = opendir("/proc/self/fd");
        if (!folder)
            return;
        while (dirent* entry = readdir(folder))
        {
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] == '.')
                continue;
            const int local = SocketPort(fd, getsockname), peer = SocketPort(fd, getpeername);
            if (local < 0 || peer < 0)
                continue;
            if (peer == port)
                sockets[from][0] = fd;
            else if (local == port)
                sockets[from][1] = fd;
        }
        closedir(folder);
    }
}

int64_t CStreamPair::Written(int from) const
{
    return TcpBytesWritten(sockets[from][0]);
}

void CStreamPair::WaitDelivered(int from, int64_t before)
{
    // The block's frame first: a sender whose audio thread could not send it itself left it
    // to its worker, which may not have run yet or paces it to the wall clock. A sender that
    // let a block go without a frame is not waited for again until it sends one, but while
    // the streams start: a frame that came a block late then would keep its stream a block
    // behind until its worker caught up, after the receiver had started on it (a surplus it
    // then sheds).
    const int limit = framesFlow[from] ? 250 : (starting ? 50 : 0);
    const auto wait = std::chrono::milliseconds(before >= 0 ? limit : 0);
    const int64_t after = WaitWritten(sockets[from][0], before, std::chrono::steady_clock::now() + wait);
    framesFlow[from] = before < 0 || after != before;
    // Until nothing is left unsent at the sender's end nor unread at the receiver's, at most
    // a second. Sockets not there (before the stream connects) are looked up again once.
    const double end = Now() + 1.0;
    bool lookedUp = false;
    for (int round = 0; Now() < end; ++round)
    {
        int unsent = 0, unread = 0;
        const int send = sockets[from][0], receive = sockets[from][1];
        if (send < 0 || receive < 0 || ioctl(send, SIOCOUTQNSD, &unsent) != 0 || ioctl(receive, SIOCINQ, &unread) != 0)
        {
            if (lookedUp)
                return;
            FindSockets();
            lookedUp = true;
            continue;
        }
        // Sent is not yet read while it is still on its way (a busy machine may leave
        // loopback segments queued between the two sockets), and read is not yet written while
        // the receiver's thread converts what it read.
        const int64_t out = TcpBytes(send, true), in = TcpBytes(receive, false);
        const bool arrived = out < 0 || in < 0 || in >= out;
        if (unsent == 0 && unread == 0 && arrived && !AnyThreadBusy(servers))
            return;
        if (round < 16)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

bool CStreamPair::Apply(CInstance& instance, const std::vector<std::string>& settings, std::string& error)
{
    for (const std::string& setting : settings)
    {
        const size_t equals = setting.find('=');
        if (!instance.SetParameter(setting.substr(0, equals), setting.substr(equals + 1), error))
            return false;
    }
    return true;
}

bool CStreamPair::Open(const SStreamPairOptions& wanted, std::string& error)
{
    options = wanted;
    if (!module.Load(options.modulePath, error))
        return false;
    const CComponent* component = module.GetEffect()->FindComponent(2, 2);
    if (!component)
    {
        error = "the module has no stereo component";
        return false;
    }
    std::vector<std::string> sends[2];
    for (int i = 0; i < 2; ++i)
    {
        SSide& side = sides[i];
        side.seed = uint32_t(i + 1) * 2654435761u;
        side.instance = std::make_unique<CInstance>(*module.GetEffect(), *component, options.rate);
        if (!side.instance->Create(error))
            return false;
        // Room for the longer blocks of a fast clock.
        const size_t n = size_t(options.blockSize) * 2;
        side.in.assign(size_t(side.instance->InputPointerCount()) * n, 0.0f);
        side.out.assign(size_t(side.instance->OutputPointerCount()) * n, 0.0f);
        for (int c = 0; c < side.instance->InputPointerCount(); ++c)
            side.inPointers.push_back(side.in.data() + size_t(c) * n);
        for (int c = 0; c < side.instance->OutputPointerCount(); ++c)
            side.outPointers.push_back(side.out.data() + size_t(c) * n);
        std::vector<std::string> settings = StreamSettings(options.port, i == 0);
        sends[i] = {settings.back()};
        settings.pop_back();
        const std::string bus = ReceiveBus(i);
        settings.push_back(bus + "Rcv Buffer=" + std::to_string(options.receiveBuffer));
        settings.push_back(bus + "Drift Comp=" + (options.driftComp ? "On" : "Off"));
        settings.insert(settings.end(), options.settings.begin(), options.settings.end());
        if (!Apply(*side.instance, settings, error))
            return false;
    }
    // The receivers listen once a block has passed their settings on; then the senders start.
    Run(0.05);
    for (int i = 0; i < 2; ++i)
        if (!Apply(*sides[i].instance, sends[i], error))
            return false;
    // Connecting runs on the module's worker threads in real time, whatever the hosts' pace: a
    // busy machine may take seconds before the first frames arrive. In lockstep the blocks go
    // one at a time until both connections are up and are then in lockstep too, so that
    // playback starts on frames that crossed within their block: run ahead of the network
    // while a receiver fills, the hosts would leave it frames still on their way when it
    // starts (a surplus that settling sheds later) or read on before they come (an underrun).
    const double step = options.lockstep ? double(options.blockSize) / options.rate : 0.05;
    for (const double limit = Now() + 20.0; Now() < limit;)
    {
        Run(step);
        if (options.lockstep && !connected)
        {
            FindSockets();
            connected = sockets[0][0] >= 0 && sockets[0][1] >= 0 && sockets[1][0] >= 0 && sockets[1][1] >= 0;
            starting = connected;
            if (!connected)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (OutputValue(0, ReceiveBus(0) + "Buffer Level") > 0.0 && OutputValue(1, ReceiveBus(1) + "Buffer Level") > 0.0)
        {
            FindSockets();
            connected = true;
            starting = false;
            return true;
        }
    }
    error = "the streams never arrived";
    return false;
}

void CStreamPair::Process(SSide& side, size_t n)
{
    const size_t stride = size_t(options.blockSize) * 2;
    const size_t channels = size_t(side.instance->InputChannels());
    for (size_t i = 0; i < n; ++i)
    {
        side.seed = side.seed * 1664525u + 1013904223u;
        const float sample = float(double(side.seed >> 8) / double(1u << 24) - 0.5) * 0.5f;
        for (size_t c = 0; c < channels; ++c)
            side.in[c * stride + i] = sample;
        side.sent.push_back(sample);
    }
    side.instance->PrepareBlock(side.inPointers.data(), side.outPointers.data(), int32_t(n));
    void* context = const_cast<void*>(static_cast<const void*>(side.instance->Fields()));
    side.instance->ProcessProc()(&context, &context + 1);
    side.instance->MIDIIn().Clear();
    side.instance->MIDIOut().Clear();
    side.instance->AdvanceTransport(int32_t(n));
    // What the instance played of the other's stream: its own input, summed in unchanged, is
    // taken out.
    for (size_t i = 0; i < n; ++i)
        side.played.push_back(side.out[i] - side.in[i]);
    ++side.blocks;
    side.samples += int64_t(n);
}

void CStreamPair::Run(double seconds)
{
    // Room for the whole run first: growing the records on the audio thread would stall it.
    for (SSide& side : sides)
    {
        const size_t room = size_t((clock + seconds) * options.rate * 1.01) + size_t(64 * options.blockSize);
        side.sent.reserve(room);
        side.played.reserve(room);
    }
    // A caller back within a period of the last run's end finds the hosts on their schedule
    // (their next block runs at once, as a host's thread woken late would, and the rest in
    // time); later, both clocks stood still since the last run and go on from now. Hosts
    // that stopped each time a caller reads their outputs would drop time many times a
    // second, which no host does.
    const double period = double(options.blockSize) / options.rate;
    if (options.pace <= 0.0 || runs == 0 || Now() > wallStart + (clock + period) / options.pace)
        wallStart = Now() - clock / (options.pace > 0.0 ? options.pace : 1.0);
    ++runs;
    // The blocks run on a thread of their own, paced ones at the real-time priority a host's
    // audio thread has (best effort), so that a busy machine delays them as little as it
    // would a host's.
    std::thread audio([&] {
        sched_param param{};
        param.sched_priority = 10;
        if (!options.lockstep)
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        const double end = clock + seconds;
        for (;;)
        {
            // Both hosts call every period; the second runs half a period behind, so that each
            // instance's frame has half a period to cross before the other reads. The first
            // host's clock makes its block longer or shorter by what its offset has gathered.
            const double dueSecond = (double(sides[1].blocks) + 0.5) * period;
            const double dueFirst = double(sides[0].blocks - shift) * period;
            const bool first = dueFirst <= dueSecond;
            const double due = first ? dueFirst : dueSecond;
            if (due >= end)
                break;
            if (options.pace > 0.0)
            {
                const double wait = wallStart + due / options.pace - Now();
                if (wait > 0.0)
                    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
                worstLateness = std::max(worstLateness, Now() - (wallStart + due / options.pace));
            }
            size_t n = size_t(options.blockSize);
            if (first)
                n = size_t(std::llround(double(sides[0].blocks + 1) * double(options.blockSize) * (1.0 + options.ppm * 1e-6)) -
                           sides[0].samples);
            const int64_t before = options.lockstep && connected ? Written(first ? 0 : 1) : -1;
            Process(sides[first ? 0 : 1], n);
            if (options.lockstep && connected)
                WaitDelivered(first ? 0 : 1, before);
        }
        clock = end;
    });
    audio.join();
    for (SSide& side : sides)
        side.instance->Pump();
}

double CStreamPair::TakeWorstLateness()
{
    const double worst = worstLateness;
    worstLateness = 0.0;
    return worst;
}

std::string CStreamPair::Output(int instance, const std::string& name) const
{
    AAX_IParameter* parameter = sides[instance].instance->FindParameter("OUT:" + name);
    std::string value;
    if (!parameter || !parameter->GetValueString(32, &value))
        return "?";
    return value;
}

double CStreamPair::OutputValue(int instance, const std::string& name) const
{
    return std::strtod(Output(instance, name).c_str(), nullptr);
}

SFoundGaps CStreamPair::FindGaps(int to, int64_t from, int64_t until) const
{
    const std::vector<float>& played = sides[to].played;
    const std::vector<float>& sent = sides[1 - to].sent;
    const int64_t all = int64_t(played.size());
    const int64_t size = until >= 0 ? std::min(until, all) : all, sentSize = int64_t(sent.size());
    // Whether played[t..t+Chunk) is sent[t-d..].
    auto matches = [&](int64_t t, int64_t d) {
        if (t - d < 0 || t - d + Chunk > sentSize)
            return false;
        for (int64_t i = 0; i < Chunk; ++i)
            if (std::fabs(played[size_t(t + i)] - sent[size_t(t - d + i)]) > Tolerance)
                return false;
        return true;
    };
    SFoundGaps found;
    const int64_t window = int64_t(5.0 * options.rate);
    // The sent samples by value (made at the first search for an alignment) and the positions
    // a search tries.
    std::vector<std::pair<float, int64_t>> byValue;
    std::vector<int64_t> candidates;
    bool started = false, inGap = false;
    int64_t d = 0;
    for (int64_t t = from; t + Chunk <= size; t += Chunk)
    {
        bool silent = true;
        for (int64_t i = 0; i < Chunk && silent; ++i)
            silent = played[size_t(t + i)] == 0.0f;
        if (silent)
        {
            if (started)
            {
                found.silent += Chunk;
                found.gaps += inGap ? 0 : 1;
                inGap = true;
            }
            continue;
        }
        if (started && matches(t, d))
        {
            found.matched += Chunk;
            inGap = false;
            continue;
        }
        // A new alignment: the stream started, or jumped after a gap (which may fall inside
        // this chunk: its second half is tried too). A silence and the jump where playback
        // resumes are one gap.
        bool aligned = false;
        for (int64_t offset : {int64_t(0), Chunk / 2})
        {
            const int64_t at = t + offset;
            if (at + Chunk > size)
                continue;
            // The first sent sample of the window that the played one starts: only sent samples
            // of about its value can (a stream played through a resampler matches nowhere, and
            // a walk through the whole window for each of its chunks took most of a test's time).
            if (byValue.empty())
            {
                byValue.reserve(sent.size());
                for (int64_t k = 0; k < sentSize; ++k)
                    byValue.emplace_back(sent[size_t(k)], k);
                std::sort(byValue.begin(), byValue.end());
            }
            const float value = played[size_t(at)];
            const int64_t low = std::max<int64_t>(at - window, 0), high = std::min(sentSize, at + window);
            candidates.clear();
            for (auto it = std::lower_bound(byValue.begin(), byValue.end(),
                                            std::make_pair(float(double(value) - 4.0 * Tolerance), int64_t(-1)));
                 it != byValue.end() && double(it->first) <= double(value) + 4.0 * Tolerance; ++it)
                if (it->second >= low && it->second < high && std::fabs(value - sent[size_t(it->second)]) <= Tolerance)
                    candidates.push_back(it->second);
            std::sort(candidates.begin(), candidates.end());
            for (int64_t k : candidates)
                if (matches(at, at - k))
                {
                    d = at - k;
                    aligned = true;
                    break;
                }
            if (aligned)
                break;
        }
        if (started && !inGap)
            ++found.gaps;
        inGap = !aligned;
        started = started || aligned;
    }
    return found;
}

} // namespace VHost
