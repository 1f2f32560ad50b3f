/*
 * Opens, connects and accepts TCP sockets and moves bytes over them. The timed waits all end in
 * one poll loop that watches the socket and, when given, the eventfd of a wake signal. The stream
 * tries its transfer first and polls only when the kernel has nothing to give or no room to take,
 * then tries once more. Failures come back as return values, in some calls with a text or an errno
 * code beside them. Sockets are plain descriptors that the caller must close.
 */
#include "Platform/Sockets/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Velmo::Platform::Sockets
{

namespace
{

using Clock = std::chrono::steady_clock;

// The code is a parameter because callers also report values that were never in errno, such as
// ETIMEDOUT or the SO_ERROR result of a connect.
void SetError(std::string* error, const char* what, int code)
{
    if (error)
        *error = std::string(what) + ": " + std::strerror(code);
}

// The result is ignored: a socket without the option still works, but may hold small writes back
// until earlier data is acknowledged.
void SetNoDelay(SocketHandle socket)
{
    int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

// Reads the flags first so that only O_NONBLOCK changes and the other status flags survive.
bool SetNonBlocking(SocketHandle socket, bool on)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return false;
    return fcntl(socket, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

// Resolves host and port for stream sockets; null on failure (message in `error`).
addrinfo* Resolve(const char* host, int port, bool passive, std::string* error)
{
    if (port < 0 || port > 65535)
    {
        if (error)
            *error = "port out of range";
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    // The range check above keeps the text to five digits, so "65535" and its terminator take six
    // of the eight bytes.
    char service[8];
    std::snprintf(service, sizeof(service), "%d", port);
    addrinfo* list = nullptr;
    // With AI_PASSIVE a null host yields the wildcard addresses, so a listener with an empty host
    // accepts on all interfaces.
    const int status = getaddrinfo(host && *host ? host : nullptr, service, &hints, &list);
    if (status != 0)
    {
        if (error)
            *error = std::string("cannot resolve host: ") + gai_strerror(status);
        return nullptr;
    }
    // The caller owns the list and must release it with freeaddrinfo.
    return list;
}

// Poll of one socket for `events` plus the wake signal, resumed after EINTR with the time left.
EPollResult Wait(SocketHandle socket, short events, int timeoutMs, const CWakeSignal* wake)
{
    if (socket == InvalidSocket)
        return PollError;
    pollfd fds[2] = {{socket, events, 0}, {wake ? wake->GetHandle() : -1, POLLIN, 0}};
    // The count drops to 1 without a usable signal, also when its eventfd could not be created;
    // the wait then runs on the socket and time-out alone.
    const nfds_t count = wake && wake->GetHandle() >= 0 ? 2 : 1;
    // Fixed once, on the steady clock, so that neither interruptions nor changes of the system
    // time lengthen the wait. A negative time-out never looks at it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;)
    {
        int wait = -1;
        if (timeoutMs >= 0)
        {
            // Cut to whole milliseconds: a 100 ms wait interrupted with 59.5 ms left polls again
            // for 59.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? int(left) : 0;
        }
        const int ready = poll(fds, count, wait);
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            return PollError;
        }
        // Checked before the socket, so a set signal wins even when data is ready. It is not
        // cleared here, so other waits on the same signal end too.
        if (count == 2 && (fds[1].revents & POLLIN))
            return PollWoken;
        if (ready == 0)
            return PollTimeout;
        if (fds[0].revents & events)
            return PollReady;
        // POLLHUP without POLLIN on a read wait, POLLERR or POLLNVAL.
        return PollError;
    }
}

// A stream socket for the address (close-on-exec, TCP_NODELAY), or InvalidSocket.
SocketHandle NewSocket(const addrinfo* entry, std::string* error)
{
    // Setting close-on-exec in the call itself leaves no moment in which another thread's fork and
    // exec could inherit the socket.
    const SocketHandle socket = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
    if (socket < 0)
    {
        SetError(error, "socket", errno);
        return InvalidSocket;
    }
    SetNoDelay(socket);
    return socket;
}

} // namespace

// Non-blocking, so that Clear on an unset signal returns at once. If eventfd fails, the handle is
// negative and the methods below do nothing.
CWakeSignal::CWakeSignal() : handle(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CWakeSignal::~CWakeSignal()
{
    if (handle >= 0)
        close(handle);
}

// Adds one to the eventfd's counter, which stays readable while it is above zero. A write refused
// because the counter is full loses nothing, as the signal is set then.
void CWakeSignal::Signal()
{
    const uint64_t one = 1;
    if (handle >= 0)
        (void)!write(handle, &one, sizeof(one));
}

// One read takes the whole counter and resets it, so a single Clear undoes three Signals.
void CWakeSignal::Clear()
{
    uint64_t value = 0;
    if (handle >= 0)
        (void)!read(handle, &value, sizeof(value));
}

bool CWakeSignal::IsSignalled() const
{
    if (handle < 0)
        return false;
    pollfd fd{handle, POLLIN, 0};
    return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN);
}

// The first address that binds and listens wins. `error` may still hold the message of an earlier
// address after a success, so only the returned handle tells the outcome.
SocketHandle OpenListener(const char* host, int port, int backlog, std::string* error)
{
    addrinfo* list = Resolve(host, port, true, error);
    if (!list)
        return InvalidSocket;
    SocketHandle result = InvalidSocket;
    for (addrinfo* entry = list; entry && result == InvalidSocket; entry = entry->ai_next)
    {
        const SocketHandle socket = NewSocket(entry, error);
        if (socket == InvalidSocket)
            continue;
        int on = 1;
        // Lets the port be bound again while old connections on it linger in TIME_WAIT; it must be
        // set before bind.
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        if (entry->ai_family == AF_INET6)
        {
            int off = 0;
            setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
        }
        if (bind(socket, entry->ai_addr, entry->ai_addrlen) != 0)
        {
            // Reported before close, which may overwrite errno.
            SetError(error, "bind", errno);
            close(socket);
            continue;
        }
        if (listen(socket, backlog) != 0)
        {
            SetError(error, "listen", errno);
            close(socket);
            continue;
        }
        result = socket;
    }
    freeaddrinfo(list);
    return result;
}

// The time-out counts per address: three unresponsive addresses at 2000 ms can take 6000 ms.
// Neither it nor the wake signal covers the name lookup.
SocketHandle Connect(const char* host, int port, int timeoutMs, const CWakeSignal* wake, std::string* error)
{
    if (!host || !*host)
    {
        if (error)
            *error = "no host";
        return InvalidSocket;
    }
    addrinfo* list = Resolve(host, port, false, error);
    if (!list)
        return InvalidSocket;
    SocketHandle result = InvalidSocket;
    for (addrinfo* entry = list; entry && result == InvalidSocket; entry = entry->ai_next)
    {
        const SocketHandle socket = NewSocket(entry, error);
        if (socket == InvalidSocket)
            continue;
        SetNonBlocking(socket, true);
        bool connected = ::connect(socket, entry->ai_addr, entry->ai_addrlen) == 0;
        if (!connected && errno == EINPROGRESS)
        {
            const EPollResult waited = Wait(socket, POLLOUT, timeoutMs, wake);
            int code = 0;
            socklen_t length = sizeof(code);
            // A refused connect also makes the socket writable, so readiness alone proves nothing;
            // SO_ERROR holds the real outcome, 0 for success.
            if (waited == PollReady && getsockopt(socket, SOL_SOCKET, SO_ERROR, &code, &length) == 0 && code == 0)
                connected = true;
            else
                SetError(error, waited == PollTimeout ? "connect timed out" : "connect", waited == PollTimeout ? ETIMEDOUT : (code ? code : ECONNREFUSED));
        }
        else if (!connected)
            SetError(error, "connect", errno);
        if (!connected)
        {
            close(socket);
            // A set signal ends the whole attempt instead of moving on to the next address.
            if (wake && wake->IsSignalled())
                break;
            continue;
        }
        // Back to blocking for the caller; the stream does not depend on the mode, since it passes
        // MSG_DONTWAIT with each transfer.
        SetNonBlocking(socket, false);
        result = socket;
    }
    freeaddrinfo(list);
    return result;
}

// Waits when nothing is pending on a blocking listener, so use PollRead on it first to bound the
// wait. An interrupted call is not retried: EINTR reaches the caller, and `*errorCode` is
// untouched on success.
SocketHandle Accept(SocketHandle listener, int* errorCode)
{
    const SocketHandle socket = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0)
    {
        if (errorCode)
            *errorCode = errno;
        return InvalidSocket;
    }
    SetNoDelay(socket);
    return socket;
}

// Tells which port the kernel chose after listening on port 0.
int GetLocalPort(SocketHandle socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return -1;
}

EPollResult PollRead(SocketHandle socket, int timeoutMs, const CWakeSignal* wake)
{
    return Wait(socket, POLLIN, timeoutMs, wake);
}

EPollResult PollWrite(SocketHandle socket, int timeoutMs, const CWakeSignal* wake)
{
    return Wait(socket, POLLOUT, timeoutMs, wake);
}

bool HasDataWaiting(SocketHandle socket)
{
    return Wait(socket, POLLIN, 0, nullptr) == PollReady;
}

// May take fewer than n bytes; the caller must offer the rest again.
int64_t SendNow(SocketHandle socket, const void* buffer, int64_t n)
{
    if (n <= 0)
        return 0;
    for (;;)
    {
        const ssize_t sent = send(socket, buffer, size_t(n), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return sent;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

// Ends both directions but keeps the descriptor valid, so its number cannot be reused before
// CloseSocket.
void ShutdownSocket(SocketHandle socket)
{
    if (socket != InvalidSocket)
        shutdown(socket, SHUT_RDWR);
}

void CloseSocket(SocketHandle socket)
{
    if (socket != InvalidSocket)
        close(socket);
}

bool EnableReceiveTimes(SocketHandle socket)
{
    const int on = 1;
    return setsockopt(socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on)) == 0;
}

ssize_t CSocketStream::Receive(void* buffer, int64_t n)
{
    if (!receiveTimes)
        return recv(socket, buffer, size_t(n), MSG_DONTWAIT);
    iovec part{buffer, size_t(n)};
    // Aligned because the CMSG macros read the buffer as cmsghdr structures.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t got = recvmsg(socket, &message, MSG_DONTWAIT);
    if (got <= 0)
        return got;
    // Reset once data has arrived, so that an older stamp is never reported for it; a failed read
    // keeps the previous time.
    receiveTime = std::numeric_limits<double>::quiet_NaN();
    for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry))
        if (entry->cmsg_level == SOL_SOCKET && entry->cmsg_type == SCM_TIMESTAMPNS &&
            entry->cmsg_len >= CMSG_LEN(sizeof(timespec)))
        {
            // The stamp is on the real-time clock: moved to the monotonic one by their
            // difference now.
            timespec stamp{}, real{}, monotonic{};
            std::memcpy(&stamp, CMSG_DATA(entry), sizeof(stamp));
            clock_gettime(CLOCK_REALTIME, &real);
            clock_gettime(CLOCK_MONOTONIC, &monotonic);
            // The nanosecond part may be negative: now 12.1 s and stamp 10.9 s give 2 - 0.8 = 1.2
            // s. With the monotonic clock at 500.0 the receive time is 498.8.
            const double age = double(real.tv_sec - stamp.tv_sec) + 1e-9 * double(real.tv_nsec - stamp.tv_nsec);
            // If the real-time clock was set in between, the age can be negative or huge; such a
            // stamp is dropped and the time stays NaN.
            if (age >= 0.0 && age < 60.0)
                receiveTime = double(monotonic.tv_sec) + 1e-9 * double(monotonic.tv_nsec) - age;
        }
    return got;
}

int64_t CSocketStream::Read(void* buffer, int64_t n)
{
    // A zero-length receive would return 0 and be mistaken for the peer's close below.
    if (n <= 0)
        return 0;
    // Data that is already there is taken at once; the poll is only for waiting.
    for (bool polled = false;;)
    {
        const ssize_t got = Receive(buffer, n);
        if (got > 0)
            return got;
        if (got == 0)
            return -1; // orderly close by the peer
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        // A second miss after a ready poll returns instead of polling again, so one call waits for
        // at most one time-out.
        if (polled)
            return 0;
        const EPollResult waited = PollRead(socket, readTimeoutMs, wake);
        // Both cases return 0; a caller that must tell them apart asks the signal.
        if (waited == PollTimeout || waited == PollWoken)
            return 0;
        if (waited != PollReady)
            return -1;
        polled = true;
    }
}

// Mirrors Read. The count may be below n when the send buffer has little room, and the caller
// sends the remainder.
int64_t CSocketStream::Write(const void* buffer, int64_t n)
{
    if (n <= 0)
        return 0;
    // Room in the send buffer is used at once; the poll is only for waiting.
    for (bool polled = false;;)
    {
        const ssize_t sent = send(socket, buffer, size_t(n), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return sent;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        if (polled)
            return 0;
        const EPollResult waited = PollWrite(socket, writeTimeoutMs, wake);
        if (waited == PollTimeout || waited == PollWoken)
            return 0;
        if (waited != PollReady)
            return -1;
        polled = true;
    }
}

} // namespace Velmo::Platform::Sockets
