#pragma once

// Small POSIX TCP layer of the network audio connections: listening and connecting sockets
// (close-on-exec, TCP_NODELAY, SO_REUSEADDR), polls with time-outs, a stream with per-direction
// time-outs, and a wake signal that every wait of a thread also watches, so that another thread
// can end a blocked wait at once without closing a socket the waiting thread still uses.
//
// Thread rules: a socket handle is used by one thread at a time; only CWakeSignal::Signal may
// be called from any thread. Owners close a socket only after the thread that uses it ended.

#include <cstdint>
#include <limits>
#include <string>
#include <sys/types.h>

namespace Velmo::Platform::Sockets
{

using SocketHandle = int;
inline constexpr SocketHandle InvalidSocket = -1;

// Results of the waits below.
enum EPollResult : int
{
    PollError = -1,   // the socket failed or was closed by the peer with an error
    PollTimeout = 0,  // nothing within the time-out
    PollReady = 1,    // the socket is ready
    PollWoken = 2,    // the wake signal was set
};

// An eventfd that waits watch next to their socket. Stays set until Clear. Not copyable.
class CWakeSignal
{
public:
    CWakeSignal();
    CWakeSignal(const CWakeSignal&) = delete;
    CWakeSignal& operator=(const CWakeSignal&) = delete;
    ~CWakeSignal();

    // Any thread; wakes every present and future wait on this signal until Clear.
    void Signal();
    void Clear();
    bool IsSignalled() const;
    int GetHandle() const { return handle; }

private:
    int handle;
};

// Listening socket for host and port (port 0: an ephemeral port), trying every address that
// getaddrinfo gives until one binds and listens; IPv6 addresses also accept IPv4. InvalidSocket
// on failure, with the reason in `error` when given.
SocketHandle OpenListener(const char* host, int port, int backlog, std::string* error = nullptr);

// Connected socket to host and port: every address in turn, each with a non-blocking connect
// that waits at most `timeoutMs` (and ends early when `wake` is set). InvalidSocket on failure.
SocketHandle Connect(const char* host, int port, int timeoutMs, const CWakeSignal* wake = nullptr,
                     std::string* error = nullptr);

// Accepts one pending connection (close-on-exec, TCP_NODELAY). InvalidSocket on failure, with
// errno as left by accept in `*errorCode`.
SocketHandle Accept(SocketHandle listener, int* errorCode = nullptr);

// The local port of a bound socket, -1 on failure.
int GetLocalPort(SocketHandle socket);

// Waits until the socket can be read (or written), the time-out passes (negative: no limit)
// or `wake` is set. Interrupted waits are resumed with the time left.
EPollResult PollRead(SocketHandle socket, int timeoutMs, const CWakeSignal* wake = nullptr);
EPollResult PollWrite(SocketHandle socket, int timeoutMs, const CWakeSignal* wake = nullptr);

// Asks the kernel to stamp the data it receives on the socket with its arrival time, which a
// stream made with `receiveTimes` then reports. False when the system refuses.
bool EnableReceiveTimes(SocketHandle socket);

// True when bytes (or the peer's close) wait to be read; never blocks.
bool HasDataWaiting(SocketHandle socket);

// One send that never waits (and never raises SIGPIPE): the bytes the kernel took, 0 when the
// send buffer is full, -1 when the connection failed.
int64_t SendNow(SocketHandle socket, const void* buffer, int64_t n);

void ShutdownSocket(SocketHandle socket);
void CloseSocket(SocketHandle socket);

// Byte stream over a connected socket with read and write time-outs. Read and Write move at
// most n bytes and return the count moved, 0 on time-out or wake, -1 on close or error.
// Writes never raise SIGPIPE. Does not own the socket. With `receiveTimes` (on a socket given
// EnableReceiveTimes) each read also takes the kernel's arrival time of the data.
class CSocketStream
{
public:
    CSocketStream(SocketHandle socket, int readTimeoutMs, int writeTimeoutMs, const CWakeSignal* wake = nullptr,
                  bool receiveTimes = false)
        : socket(socket), readTimeoutMs(readTimeoutMs), writeTimeoutMs(writeTimeoutMs), wake(wake),
          receiveTimes(receiveTimes)
    {
    }

    int64_t Read(void* buffer, int64_t n);
    int64_t Write(const void* buffer, int64_t n);
    // When the kernel received the data of the last read, in seconds on CLOCK_MONOTONIC; NaN
    // when not known (the kernel turns stamping on lazily, so the first reads may have none).
    double GetReceiveTime() const { return receiveTime; }

private:
    ssize_t Receive(void* buffer, int64_t n);

    SocketHandle socket;
    int readTimeoutMs;
    int writeTimeoutMs;
    const CWakeSignal* wake;
    bool receiveTimes;
    double receiveTime = std::numeric_limits<double>::quiet_NaN();
};

} // namespace Velmo::Platform::Sockets
