#pragma once

// A user-space stand-in for an internet path between a network sender and its receiver, on
// 127.0.0.1: it accepts the sender's connection, connects to the receiver and forwards the
// sender's bytes with a one-way delay, a jitter, a bandwidth cap and outages (everything held
// while the link is cut); the receiver's replies go back at once, or after a delay of their
// own. Over TCP a lost segment is a
// delay burst (the retransmission holds what follows), so a burst stands for loss. The relay
// reads no more from the sender than it may soon forward, with a small receive buffer, so a
// capped or cut link fills the sender's socket as a real bottleneck does. One connection at a
// time; a closed one is followed by the next. Settings change at any time from any thread.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <atomic>
#include <chrono>
#include <deque>
#include <random>
#include <thread>
#include <vector>

namespace Velmo::Audio::IO::TCPIO::Testing
{

class CPathRelay
{
public:
    using Clock = std::chrono::steady_clock;

    explicit CPathRelay(int targetPort) : targetPort(targetPort)
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1, small = 8192;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small)); // inherited by accepted sockets
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(listener, 4);
        socklen_t length = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread = std::thread([this] { Serve(); });
    }
    CPathRelay(const CPathRelay&) = delete;
    CPathRelay& operator=(const CPathRelay&) = delete;
    ~CPathRelay()
    {
        stop = true;
        thread.join();
        close(listener);
    }

    int GetPort() const { return port; }
    // One-way delay and its jitter (uniform in +-jitter), seconds.
    void SetDelay(double seconds, double jitterSeconds = 0.0)
    {
        delay = seconds;
        jitter = jitterSeconds;
    }
    // One-way delay of the receiver's replies, seconds (0: they go back at once).
    void SetReturnDelay(double seconds) { returnDelay = seconds; }
    // Bytes per second the link carries; 0: no cap.
    void SetCap(double bytesPerSecond) { cap = bytesPerSecond; }
    // A cut link holds everything until it is mended.
    void SetCut(bool value) { cut = value; }
    // Holds every byte read from now on for `seconds` more (a lost segment's retransmission).
    void Burst(double seconds) { burstUntil = Seconds() + seconds; }
    int64_t GetForwardedBytes() const { return forwarded.load(); }
    // Connections carried so far (a sender that reconnected restarted its stream).
    int GetConnections() const { return connections.load(); }

private:
    struct SChunk
    {
        double due;
        std::vector<char> bytes;
        size_t sent = 0;
    };
    double Seconds() const { return std::chrono::duration<double>(Clock::now() - start).count(); }

    void Serve()
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> spread(-1.0, 1.0);
        while (!stop)
        {
            pollfd accept{listener, POLLIN, 0};
            if (poll(&accept, 1, 20) <= 0)
                continue;
            const int from = ::accept(listener, nullptr, nullptr);
            if (from < 0)
                continue;
            const int to = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(uint16_t(targetPort));
            const int one = 1;
            setsockopt(from, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            setsockopt(to, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            if (connect(to, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            {
                close(from);
                close(to);
                continue;
            }
            ++connections;
            std::deque<SChunk> queue, replies;
            size_t queued = 0;
            double lastDue = 0.0, credit = 0.0, creditAt = Seconds();
            std::vector<char> scratch(65536);
            bool open = true;
            while (open && !stop)
            {
                const double now = Seconds();
                // A capped link takes no more than a few ms of its rate ahead of what its delay
                // holds (the bytes on their way); an open one 64 kB.
                const double rate = cap.load();
                const size_t room =
                    rate > 0.0 ? size_t(std::max(rate * (delay.load() + jitter.load() + 0.005), 1500.0)) : 65536;
                pollfd fds[2] = {{from, short(queued < room ? POLLIN : 0), 0}, {to, POLLIN, 0}};
                poll(fds, 2, 1);
                if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
                {
                    const ssize_t got = read(from, scratch.data(), std::min(scratch.size(), room - queued));
                    if (got <= 0)
                        open = false;
                    else
                    {
                        double due = now + delay.load() + jitter.load() * spread(random);
                        due = std::max({due, lastDue, burstUntil.load()}); // in order, as TCP delivers
                        lastDue = due;
                        queue.push_back({due, std::vector<char>(scratch.begin(), scratch.begin() + got)});
                        queued += size_t(got);
                    }
                }
                if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
                {
                    const ssize_t got = read(to, scratch.data(), scratch.size());
                    if (got <= 0)
                        open = false;
                    else
                        replies.push_back(
                            {now + returnDelay.load(), std::vector<char>(scratch.begin(), scratch.begin() + got)});
                }
                // MSG_NOSIGNAL: a peer that closed is a closed link, not SIGPIPE.
                for (; open && !replies.empty() && replies.front().due <= now; replies.pop_front())
                    if (send(from, replies.front().bytes.data(), replies.front().bytes.size(), MSG_NOSIGNAL) !=
                        ssize_t(replies.front().bytes.size()))
                        open = false;
                // Forward what is due, within the cap's credit.
                if (rate > 0.0)
                    credit = std::min(credit + (now - creditAt) * rate, std::max(rate * 0.002, 1500.0));
                creditAt = now;
                while (!cut && !queue.empty() && queue.front().due <= now && (rate <= 0.0 || credit >= 1.0))
                {
                    SChunk& chunk = queue.front();
                    size_t n = chunk.bytes.size() - chunk.sent;
                    if (rate > 0.0)
                        n = std::min(n, size_t(credit));
                    const ssize_t put = send(to, chunk.bytes.data() + chunk.sent, n, MSG_NOSIGNAL);
                    if (put <= 0)
                    {
                        open = false;
                        break;
                    }
                    chunk.sent += size_t(put);
                    queued -= size_t(put);
                    forwarded += put;
                    if (rate > 0.0)
                        credit -= double(put);
                    if (chunk.sent == chunk.bytes.size())
                        queue.pop_front();
                }
            }
            close(from);
            close(to);
        }
    }

    const int targetPort;
    int listener = -1;
    int port = 0;
    const Clock::time_point start = Clock::now();
    std::atomic<double> delay{0.0}, jitter{0.0}, cap{0.0}, burstUntil{0.0}, returnDelay{0.0};
    std::atomic<bool> cut{false}, stop{false};
    std::atomic<int64_t> forwarded{0};
    std::atomic<int> connections{0};
    std::thread thread;
};

// For a stream whose channel 1 carries each sample's position + 1: the seconds from when the
// sender had the sample that a read at `now` played first (`index`) to the read, where the
// sender ran its `period`-sample block k at sentAt(k) (seconds, as `now`) for k < `blocks`.
// Both hosts run a block at its end: sample j of a sent block stood period - j samples before
// its send, and the first one a read plays a period before the read. (A converter's lag moves
// the played blocks' bounds off the sent ones'.) NaN for a sample of no block sent.
template <class SentAt>
double PlayedSampleDelay(double now, float index, int period, double rate, int64_t blocks, const SentAt& sentAt)
{
    const int64_t sample = int64_t(index) - 1, block = sample / period;
    if (sample < 0 || block >= blocks)
        return std::nan("");
    return now - double(sentAt(block)) - double(sample - block * period) / rate;
}

} // namespace Velmo::Audio::IO::TCPIO::Testing
