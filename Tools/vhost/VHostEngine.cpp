#include "Tools/vhost/VHostEngine.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace VHost
{

void CMainWaiter::WaitUntil(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    std::unique_lock<std::mutex> guard(lock);
    if (deadline)
        condition.wait_until(guard, *deadline, [&] { return woken; });
    else
        condition.wait(guard, [&] { return woken; });
    woken = false;
}

void CMainWaiter::Wake(bool)
{
    std::lock_guard<std::mutex> guard(lock);
    woken = true;
    condition.notify_one();
}

namespace
{
// Frames each ring holds (a power of two), and the frames the main thread moves at a time.
constexpr size_t RingFrames = 65536;
constexpr size_t Transfer = 4096;

// One writer thread, one reader thread; positions only grow.
struct SRing
{
    explicit SRing(size_t channelCount) : channels(channelCount, std::vector<float>(RingFrames, 0.0f)) {}
    size_t Available() const { return written.load(std::memory_order_acquire) - read.load(std::memory_order_acquire); }
    size_t Space() const { return RingFrames - Available(); }
    std::vector<std::vector<float>> channels;
    std::atomic<size_t> written{0};
    std::atomic<size_t> read{0};
};

// Calls `visit(offset, count)` for the one or two contiguous pieces of `count` frames from `at`.
template <typename Visit> void Pieces(size_t at, size_t count, Visit visit)
{
    const size_t start = at % RingFrames;
    const size_t first = std::min(count, RingFrames - start);
    visit(start, first, size_t(0));
    if (first < count)
        visit(size_t(0), count - first, first);
}

// One thread waits until `ready` holds, the other wakes it when it may. The waiter says that it
// waits, so that a notifier that finds nobody waiting takes no lock; the timeout bounds a
// wake-up lost in between, and lets the waiter see a stop request.
class CWake
{
public:
    template <typename Ready> void Wait(Ready ready, std::chrono::microseconds timeout)
    {
        std::unique_lock<std::mutex> guard(lock);
        waiting.store(true);
        condition.wait_for(guard, timeout, ready);
        waiting.store(false);
    }
    // After the change the waiter waits for (made with a release store).
    template <typename Ready> void Notify(Ready ready)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (waiting.load() && ready())
        {
            std::lock_guard<std::mutex> guard(lock);
            condition.notify_one();
        }
    }

private:
    std::mutex lock;
    std::condition_variable condition;
    std::atomic<bool> waiting{false};
};

// The audio thread of a run marks itself, so that a request an instance posts from it wakes
// nobody (the audio thread takes no lock); the next turn of the main thread pumps it.
thread_local bool t_audioThread = false;

void WakeForRequest(void* waiter)
{
    if (!t_audioThread)
        static_cast<IMainWaiter*>(waiter)->Wake(false);
}

// Sleeps until `deadline` on the monotonic clock (the steady clock's), as an absolute time:
// the wake-up does not drift with the time spent before the call.
void SleepUntil(const timespec& deadline)
{
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
    {
    }
}

timespec MonotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

timespec After(const timespec& start, double seconds)
{
    const int64_t nanoseconds = int64_t(start.tv_nsec) + int64_t(seconds * 1e9);
    timespec at{};
    at.tv_sec = start.tv_sec + time_t(nanoseconds / 1000000000);
    at.tv_nsec = long(nanoseconds % 1000000000);
    return at;
}

bool Before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

class CMemorySource
{
public:
    explicit CMemorySource(const SAudio& audio) : audio(audio) {}
    // Fills `count` channels.
    void ReadChannels(float* const* channels, size_t count, size_t frames)
    {
        for (size_t c = 0; c < count; ++c)
            for (size_t k = 0; k < frames; ++k)
            {
                const size_t at = position + k;
                channels[c][k] = c < audio.channels.size() && at < audio.channels[c].size() ? audio.channels[c][at] : 0.0f;
            }
        position += frames;
    }

private:
    const SAudio& audio;
    size_t position = 0;
};
} // namespace

int64_t TcpBytes(int fd, bool sent)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_retrans) + sizeof info.tcpi_bytes_retrans)
        return -1;
    return sent ? int64_t(info.tcpi_bytes_sent - info.tcpi_bytes_retrans) : int64_t(info.tcpi_bytes_received);
}

int64_t TcpBytesWritten(int fd)
{
    int unsent = 0;
    const int64_t sent = fd < 0 ? -1 : TcpBytes(fd, true);
    if (sent < 0 || ioctl(fd, SIOCOUTQNSD, &unsent) != 0)
        return -1;
    return sent + unsent;
}

CStreamGate::CStreamGate(std::vector<int> ports, std::chrono::milliseconds limit) : ports(std::move(ports)), limit(limit)
{
}

void CStreamGate::Discover()
{
    sockets.clear();
    blocksSinceDiscovery = 0;
    DIR* directory = opendir("/proc/self/fd");
    if (!directory)
        return;
    const int own = dirfd(directory);
    auto portOf = [](const sockaddr_storage& address) {
        if (address.ss_family == AF_INET)
            return int(ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port));
        if (address.ss_family == AF_INET6)
            return int(ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port));
        return -1;
    };
    while (const dirent* entry = readdir(directory))
    {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat info{};
        if (end == entry->d_name || *end != '\0' || fd == own || fstat(int(fd), &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        int type = 0, listening = 0;
        socklen_t size = sizeof(int);
        if (getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM)
            continue;
        size = sizeof(int);
        if (getsockopt(int(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening)
            continue;
        sockaddr_storage local{}, remote{};
        socklen_t localSize = sizeof(local), remoteSize = sizeof(remote);
        if (getsockname(int(fd), reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            getpeername(int(fd), reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0)
            continue;
        const bool receiving = std::find(ports.begin(), ports.end(), portOf(local)) != ports.end();
        const bool sending = std::find(ports.begin(), ports.end(), portOf(remote)) != ports.end();
        if (receiving || sending)
            sockets.push_back({int(fd), static_cast<unsigned long>(info.st_ino), receiving, portOf(local), portOf(remote)});
    }
    closedir(directory);
    for (SSocket& sender : sockets)
        for (size_t i = 0; i < sockets.size() && !sender.receiving; ++i)
            if (sockets[i].receiving && sockets[i].local == sender.remote && sockets[i].remote == sender.local)
                sender.peer = int(i);
    receivers = ThreadsNamed(ReceiverThreadName);
}

long CStreamGate::Pending() const
{
    long total = 0;
    for (const SSocket& socket : sockets)
    {
        struct stat info{};
        int bytes = 0;
        if (fstat(socket.fd, &info) != 0 || static_cast<unsigned long>(info.st_ino) != socket.inode ||
            ioctl(socket.fd, socket.receiving ? SIOCINQ : SIOCOUTQNSD, &bytes) != 0)
            return -1;
        total += bytes;
        // Sent by one end and not yet queued at the other: a busy machine may hold loopback
        // segments between the two.
        if (socket.peer >= 0)
        {
            const int64_t out = TcpBytes(socket.fd, true), in = TcpBytes(sockets[size_t(socket.peer)].fd, false);
            if (out >= 0 && in >= 0 && out > in)
                total += long(out - in);
        }
    }
    return total;
}

std::vector<std::string> ThreadsNamed(const std::string& name)
{
    std::vector<std::string> threads;
    if (DIR* folder = opendir("/proc/self/task"))
    {
        char path[320], text[64];
        while (const dirent* entry = readdir(folder))
        {
            if (entry->d_name[0] == '.')
                continue;
            std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", entry->d_name);
            const int fd = open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            const ssize_t size = read(fd, text, sizeof text - 1);
            close(fd);
            if (size > 0 && std::string(text, size_t(size)) == name + "\n")
                threads.push_back(entry->d_name);
        }
        closedir(folder);
    }
    return threads;
}

char ThreadState(const std::string& thread)
{
    char path[320], text[512];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/stat", thread.c_str());
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const ssize_t size = read(fd, text, sizeof text - 1);
    close(fd);
    if (size <= 0)
        return 0;
    text[size] = '\0';
    // The state follows the name, which is in parentheses and may itself hold them.
    const char* end = std::strrchr(text, ')');
    return end && end[1] == ' ' ? end[2] : 0;
}

bool AnyThreadBusy(const std::vector<std::string>& threads)
{
    for (const std::string& thread : threads)
        if (const char state = ThreadState(thread); state == 'R' || state == 'D')
            return true;
    return false;
}

int64_t WaitWritten(int fd, int64_t before, std::chrono::steady_clock::time_point limit)
{
    int64_t now = TcpBytesWritten(fd);
    while (now >= 0 && now == before && std::chrono::steady_clock::now() < limit)
    {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        now = TcpBytesWritten(fd);
    }
    return now;
}

void CStreamGate::WaitFrames()
{
    using Clock = std::chrono::steady_clock;
    const auto limit = Clock::now() + std::chrono::milliseconds(250);
    for (SSocket& socket : sockets)
    {
        if (socket.receiving)
            continue;
        const int64_t now = WaitWritten(socket.fd, socket.written, socket.flowing ? limit : Clock::now());
        socket.flowing = socket.written >= 0 && now >= 0 && now != socket.written;
        socket.written = now;
    }
}

namespace
{
// Whether a thread of this process other than the calling one is running or waiting for a core
// (a receiver that took a frame off its socket and is still storing it).
bool OtherThreadRunnable()
{
    DIR* directory = opendir("/proc/self/task");
    if (!directory)
        return false;
    const std::string self = std::to_string(gettid());
    bool runnable = false;
    while (const dirent* entry = readdir(directory))
        if (entry->d_name[0] != '.' && entry->d_name != self && ThreadState(entry->d_name) == 'R')
        {
            runnable = true;
            break;
        }
    closedir(directory);
    return runnable;
}
} // namespace

void CStreamGate::Wait(const std::function<bool()>& stopping)
{
    if (gaveUp)
        return;
    // Connections made or remade since are found now and then.
    if (sockets.empty() ? blocksSinceDiscovery % 16 == 0 : blocksSinceDiscovery >= 256)
        Discover();
    ++blocksSinceDiscovery;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    WaitFrames();
    for (bool rediscovered = false;;)
    {
        const long pending = Pending();
        if (pending < 0 && !rediscovered)
        {
            Discover();
            rediscovered = true;
            continue;
        }
        if (stopping())
            break;
        if (pending <= 0 && !AnyThreadBusy(receivers))
        {
            // A process with a thread that keeps running (a busy plug-in) would make every
            // block wait out the bound: after a few such blocks in a row only the sockets count.
            if (busyBlocks >= 3)
                break;
            if (!OtherThreadRunnable())
            {
                busyBlocks = 0;
                break;
            }
            if (Clock::now() - start > std::chrono::milliseconds(20))
            {
                ++busyBlocks;
                break;
            }
        }
        else if (Clock::now() - start > limit)
        {
            gaveUp = true;
            break;
        }
        // Sleeping hands the core to the network threads.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    waited += std::chrono::duration<double>(Clock::now() - start).count();
}

CEngine::CEngine(std::vector<CInstance*> instances, int blockSize, bool realTime)
    : instances(std::move(instances)), blockSize(std::max(blockSize, 1)), realTime(realTime)
{
}

SEngineStats CEngine::Run(const std::vector<const SAudio*>& inputs, std::vector<SAudio>& outputs, size_t frames,
                          const std::function<void(double)>& progress)
{
    if (frames == 0)
        for (const SAudio* input : inputs)
            frames = std::max(frames, input ? input->Frames() : 0);
    const size_t count = instances.size();
    double rate = 48000.0;
    if (count)
    {
        float value = 48000.0f;
        instances[0]->GetSampleRate(&value);
        rate = value;
    }
    struct SSource : IBlockSource
    {
        SSource(const SAudio& audio, size_t channels) : memory(audio), channels(channels) {}
        bool Read(float* const* data, size_t n) override
        {
            memory.ReadChannels(data, channels, n);
            return true;
        }
        std::string GetError() const override { return ""; }
        CMemorySource memory;
        size_t channels;
    };
    struct SSink : IBlockSink
    {
        explicit SSink(SAudio& audio) : audio(audio) {}
        bool Write(const float* const* data, size_t n) override
        {
            for (size_t c = 0; c < audio.channels.size(); ++c)
                std::copy(data[c], data[c] + n, audio.channels[c].begin() + long(position));
            position += n;
            return true;
        }
        std::string GetError() const override { return ""; }
        SAudio& audio;
        size_t position = 0;
    };
    outputs.assign(count, SAudio());
    std::vector<std::unique_ptr<SSource>> sources;
    std::vector<std::unique_ptr<SSink>> sinks;
    std::vector<IBlockSource*> sourcePointers;
    std::vector<IBlockSink*> sinkPointers;
    for (size_t i = 0; i < count; ++i)
    {
        outputs[i].sampleRate = rate;
        outputs[i].channels.assign(size_t(std::max(instances[i]->OutputChannels(), 0)), std::vector<float>(frames, 0.0f));
        const SAudio* input = i < inputs.size() ? inputs[i] : nullptr;
        if (input)
            sources.push_back(std::make_unique<SSource>(*input, size_t(std::max(instances[i]->InputChannels(), 0))));
        else
            sources.push_back(nullptr);
        sinks.push_back(std::make_unique<SSink>(outputs[i]));
        sourcePointers.push_back(sources.back().get());
        sinkPointers.push_back(sinks.back().get());
    }
    return Run(sourcePointers, sinkPointers, frames, progress);
}

// One run of the engine: the per-instance blocks and rings, and the three roles that share
// them (the audio thread, the feeder or main thread that serves the rings, and the main
// thread's turns). Lives for one call of Run.
class CEngine::CRun
{
public:
    CRun(CEngine& engine, const std::vector<IBlockSource*>& sources, const std::vector<IBlockSink*>& sinks,
         size_t frames, const std::function<void(double)>& progress, const std::function<void()>& onPump)
        : engine(engine), instances(engine.instances), count(engine.instances.size()), sources(sources),
          sinks(sinks), frames(frames), progress(progress), onPump(onPump),
          waiter(engine.mainWaiter != nullptr ? *engine.mainWaiter : defaultWaiter)
    {
        float value = 48000.0f;
        instances[0]->GetSampleRate(&value);
        rate = double(value);
        SetUpChannels();
    }

    SEngineStats Execute()
    {
        std::thread audio([this] { AudioThread(); });
        const bool raised = RaiseMainThread();
        if (engine.realTime)
            ServeRealTime();
        else
            ServeOffline();
        audio.join();
        if (raised)
            pthread_setschedparam(pthread_self(), mainPolicy, &mainParam);
        return Finish();
    }

private:
    // Per instance: block buffers and pointer arrays (inputs beyond the main ones, such as
    // the side chain, read silence; auxiliary outputs are there but not kept), and the rings
    // the main thread fills and drains.
    struct SChannels
    {
        std::vector<std::vector<float>> in, out;
        std::vector<const float*> inPointers;
        std::vector<float*> outPointers;
        size_t mainIn = 0, mainOut = 0;
        std::unique_ptr<SRing> input, output;
        size_t queued = 0;
    };

    void SetUpChannels()
    {
        channels.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            SChannels& ch = channels[i];
            const int nIn = std::max(instances[i]->InputPointerCount(), 0);
            const int nOut = std::max(instances[i]->OutputPointerCount(), 0);
            ch.mainIn = size_t(std::min(std::max(instances[i]->InputChannels(), 0), nIn));
            ch.mainOut = size_t(std::min(std::max(instances[i]->OutputChannels(), 0), nOut));
            ch.in.assign(size_t(nIn), std::vector<float>(size_t(engine.blockSize), 0.0f));
            ch.out.assign(size_t(nOut), std::vector<float>(size_t(engine.blockSize), 0.0f));
            for (auto& buffer : ch.in)
                ch.inPointers.push_back(buffer.data());
            for (auto& buffer : ch.out)
                ch.outPointers.push_back(buffer.data());
            ch.input = std::make_unique<SRing>(ch.mainIn);
            ch.output = std::make_unique<SRing>(ch.mainOut);
        }
        contexts.resize(count);
        for (size_t i = 0; i < count; ++i)
            contexts[i] = const_cast<void*>(static_cast<const void*>(instances[i]->Fields()));
        proc = instances[0]->ProcessProc();
    }

    bool Stopping() const { return abort.load() || (engine.stop && engine.stop->load()); }

    // Whether every instance has `n` frames of input and room for `n` of output.
    bool AudioReady(size_t n) const
    {
        for (size_t i = 0; i < count; ++i)
            if (channels[i].input->Available() < n || channels[i].output->Space() < n)
                return false;
        return true;
    }
    // Whether the thread serving the rings has a transfer to move. Read by both threads: only
    // the rings' positions.
    bool MainReady() const
    {
        for (size_t i = 0; i < count; ++i)
            if ((channels[i].input->written.load(std::memory_order_acquire) < frames &&
                 channels[i].input->Space() >= Transfer) ||
                channels[i].output->Available() >= Transfer)
                return true;
        return false;
    }

    // Offline, the audio thread waits for input and output room, the main thread for work:
    // each side wakes the other once there is enough to do (no polling). In real time a
    // feeder thread keeps the rings ahead on a schedule of its own, and the audio thread
    // wakes nobody while it runs.
    void AudioThread()
    {
        t_audioThread = true;
        pthread_setname_np(pthread_self(), "vhost-audio");
        // Best effort: real-time priority when the system allows it.
        sched_param param{};
        param.sched_priority = 10;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        // The sample clock starts once the first block can run (the feeder has filled the
        // rings), so that the start does not count as late blocks.
        timespec start{};
        bool started = false;
        for (size_t position = 0; position < frames && !Stopping();)
        {
            const size_t n = std::min(frames - position, size_t(engine.blockSize));
            WaitForRings(n);
            if (engine.gate && !engine.realTime)
                engine.gate->Wait([this] { return Stopping(); });
            if (Stopping())
                break;
            if (!started)
            {
                start = MonotonicNow();
                started = true;
            }
            ProcessBlock(n);
            position += n;
            done.store(position);
            if (!engine.realTime)
                mainWake.Notify([this] { return MainReady(); });
            else
                PaceBlock(start, position);
        }
        finished.store(true);
        mainWake.Notify([] { return true; });
        feederWake.Notify([] { return true; });
        waiter.Wake(true);
    }

    // The feeding thread keeps the rings ahead; in real time a wait here shows as a late block.
    void WaitForRings(size_t n)
    {
        while (!AudioReady(n) && !Stopping())
        {
            if (engine.realTime)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            else
                audioWake.Wait([&] { return AudioReady(n) || Stopping(); }, std::chrono::microseconds(2000));
        }
    }

    // Copies a block in from the input rings, runs the callback and copies it out.
    void ProcessBlock(size_t n)
    {
        using Clock = std::chrono::steady_clock;
        for (size_t i = 0; i < count; ++i)
        {
            SChannels& ch = channels[i];
            SRing& ring = *ch.input;
            const size_t at = ring.read.load(std::memory_order_relaxed);
            for (size_t c = 0; c < ch.mainIn; ++c)
                Pieces(at, n, [&](size_t offset, size_t length, size_t into) {
                    std::copy_n(ring.channels[c].data() + offset, length, ch.in[c].data() + into);
                });
            ring.read.store(at + n, std::memory_order_release);
            instances[i]->PrepareBlock(ch.inPointers.data(), ch.outPointers.data(), int32_t(n));
        }
        const auto before = Clock::now();
        if (proc)
            proc(contexts.data(), contexts.data() + count);
        const auto after = Clock::now();
        stats.callbackSeconds += std::chrono::duration<double>(after - before).count();
        ++stats.blocks;
        for (size_t i = 0; i < count; ++i)
        {
            SChannels& ch = channels[i];
            SRing& ring = *ch.output;
            const size_t at = ring.written.load(std::memory_order_relaxed);
            for (size_t c = 0; c < ch.mainOut; ++c)
                Pieces(at, n, [&](size_t offset, size_t length, size_t from) {
                    std::copy_n(ch.out[c].data() + from, length, ring.channels[c].data() + offset);
                });
            ring.written.store(at + n, std::memory_order_release);
            instances[i]->MIDIIn().Clear();
            instances[i]->MIDIOut().Clear();
            instances[i]->AdvanceTransport(int32_t(n));
        }
    }

    // Each block is due at its place on the sample clock from the start: one absolute sleep
    // per block, with no drift from the time the block took. A block that ends after its
    // deadline could not have reached the sound card.
    void PaceBlock(const timespec& start, size_t position)
    {
        const timespec deadline = After(start, double(position) / rate);
        if (Before(deadline, MonotonicNow()))
            ++stats.dropouts;
        else
            SleepUntil(deadline);
    }

    // Offline, the main thread feeds the audio thread: on a busy machine an ordinary thread
    // wakes late and the audio thread would wait for it, so it takes the same real-time
    // priority while the run lasts (best effort; restored after).
    bool RaiseMainThread()
    {
        if (engine.realTime || pthread_getschedparam(pthread_self(), &mainPolicy, &mainParam) != 0)
            return false;
        sched_param param{};
        param.sched_priority = 10;
        return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }

    // The rings are fed on one thread at a time: the main thread offline, the feeder in real
    // time, and the main thread again once both have ended.
    bool Fill(size_t i)
    {
        SChannels& ch = channels[i];
        SRing& ring = *ch.input;
        bool moved = false;
        while (ch.queued < frames && ring.Space() >= Transfer && !abort.load())
        {
            const size_t n = std::min(Transfer, frames - ch.queued);
            const size_t at = ring.written.load(std::memory_order_relaxed);
            Pieces(at, n, [&](size_t offset, size_t length, size_t) {
                pointers.clear();
                for (auto& channel : ring.channels)
                    pointers.push_back(channel.data() + offset);
                if (sources[i] && !sources[i]->Read(pointers.data(), length) && !abort.load())
                {
                    stats.error = sources[i]->GetError();
                    abort.store(true);
                }
                else if (!sources[i])
                    for (float* p : pointers)
                        std::fill(p, p + length, 0.0f);
            });
            ring.written.store(at + n, std::memory_order_release);
            ch.queued += n;
            moved = true;
            if (!engine.realTime)
                audioWake.Notify([] { return true; });
        }
        return moved;
    }

    bool Drain(size_t i)
    {
        SRing& ring = *channels[i].output;
        const size_t n = ring.Available();
        if (n == 0)
            return false;
        const size_t at = ring.read.load(std::memory_order_relaxed);
        if (i < sinks.size() && sinks[i] && !abort.load())
            Pieces(at, n, [&](size_t offset, size_t length, size_t) {
                pointers.clear();
                for (auto& channel : ring.channels)
                    pointers.push_back(channel.data() + offset);
                if (!abort.load() && !sinks[i]->Write(pointers.data(), length))
                {
                    stats.error = sinks[i]->GetError();
                    abort.store(true);
                }
            });
        ring.read.store(at + n, std::memory_order_release);
        if (!engine.realTime)
            audioWake.Notify([] { return true; });
        return true;
    }

    void Pump()
    {
        for (CInstance* instance : instances)
            instance->Pump();
        if (onPump)
            onPump();
    }

    // The feeder sleeps until a ring can move a transfer's worth, as the audio thread's pace
    // makes it: about a dozen turns a second at 48 kHz, each waking the main thread for its
    // own turn unless the run has no use for it.
    void FeederThread()
    {
        pthread_setname_np(pthread_self(), "vhost-feeder");
        while (!finished.load())
        {
            bool moved = false;
            for (size_t i = 0; i < count; ++i)
                moved = Fill(i) | Drain(i) | moved;
            if (moved && engine.turnPerFeed)
                waiter.Wake(false);
            size_t need = Transfer;
            for (size_t i = 0; i < count; ++i)
            {
                const size_t space = channels[i].input->Space(), available = channels[i].output->Available();
                if (channels[i].queued < frames)
                    need = std::min(need, Transfer - std::min(space, Transfer));
                need = std::min(need, Transfer - std::min(available, Transfer));
            }
            const auto wait = std::chrono::microseconds(std::max<int64_t>(int64_t(1e6 * double(need) / rate), 500));
            feederWake.Wait([this] { return finished.load(); }, wait);
        }
    }

    void ServeRealTime()
    {
        // Requests the instances post from other threads than the audio thread wake the main
        // thread, which applies them at once.
        for (CInstance* instance : instances)
            instance->SetRequestHook(&WakeForRequest, &waiter);
        std::thread feeder([this] { FeederThread(); });
        // The main thread pumps the instances' requests and reports, and otherwise sleeps
        // until it is woken (by a request, a feeder turn or the end) or a report is due.
        using Clock = std::chrono::steady_clock;
        auto nextReport = Clock::now() + std::chrono::seconds(1);
        for (;;)
        {
            Pump();
            if (finished.load())
                break;
            if (progress && Clock::now() >= nextReport)
            {
                nextReport = Clock::now() + std::chrono::seconds(1);
                ReportProgress();
            }
            waiter.WaitUntil(progress ? std::optional<Clock::time_point>(nextReport) : std::nullopt);
        }
        feeder.join();
        for (CInstance* instance : instances)
            instance->SetRequestHook(nullptr, nullptr);
    }

    void ServeOffline()
    {
        auto lastReport = std::chrono::steady_clock::now();
        auto lastPump = lastReport;
        while (!finished.load())
        {
            bool moved = false;
            for (size_t i = 0; i < count; ++i)
                moved = Fill(i) | Drain(i) | moved;
            const auto now = std::chrono::steady_clock::now();
            if (now - lastPump >= std::chrono::milliseconds(5))
            {
                lastPump = now;
                Pump();
            }
            if (progress && now - lastReport >= std::chrono::seconds(1))
            {
                lastReport = now;
                ReportProgress();
            }
            if (!moved)
                mainWake.Wait([this] { return finished.load() || MainReady(); }, std::chrono::microseconds(5000));
        }
    }

    void ReportProgress() { progress(frames ? double(done.load()) / double(frames) : 1.0); }

    // After both threads have ended: the rest of the output, a last pump, and the verdict.
    SEngineStats Finish()
    {
        for (size_t i = 0; i < count; ++i)
            Drain(i);
        Pump();
        const bool stopped = engine.stop && engine.stop->load();
        if (stopped && stats.error.empty())
            stats.error = "stopped";
        stats.failed = abort.load() || stopped || done.load() < frames;
        if (stats.failed && stats.error.empty())
            stats.error = "processing stopped early";
        stats.audioSeconds = double(done.load()) / rate;
        return stats;
    }

    CEngine& engine;
    const std::vector<CInstance*>& instances;
    const size_t count;
    const std::vector<IBlockSource*>& sources;
    const std::vector<IBlockSink*>& sinks;
    const size_t frames;
    const std::function<void(double)>& progress;
    const std::function<void()>& onPump;
    double rate = 48000.0;

    std::vector<SChannels> channels;
    std::vector<void*> contexts;
    AAX_CProcessProc proc = nullptr;
    std::vector<float*> pointers; // scratch of the thread serving the rings
    SEngineStats stats;

    CWake audioWake, mainWake, feederWake;
    CMainWaiter defaultWaiter;
    IMainWaiter& waiter;
    std::atomic<size_t> done{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> abort{false};
    int mainPolicy = 0;
    sched_param mainParam{};
};

SEngineStats CEngine::Run(const std::vector<IBlockSource*>& sources, const std::vector<IBlockSink*>& sinks,
                          size_t frames, const std::function<void(double)>& progress, const std::function<void()>& onPump)
{
    if (instances.empty())
        return SEngineStats();
    CRun run(*this, sources, sinks, frames, progress, onPump);
    return run.Execute();
}

} // namespace VHost
