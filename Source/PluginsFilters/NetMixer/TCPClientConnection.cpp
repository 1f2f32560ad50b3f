/*
 * Keeps one client socket and moves framed messages over it, with the socket handle itself as the
 * record of whether a connection exists. Connect opens the handle and applies the stored kernel
 * limits; blocking sends and reads wrap it in a short-lived stream that carries the time-outs and
 * the wake signal, and Close returns it to InvalidSocket. Sends and reads without a connection
 * fail at once, so the owner recovers by asking IsRetryDue and then calling Connect.
 */
#include "PluginsFilters/NetMixer/TCPClientConnection.h"

#include <algorithm>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "PluginsFilters/NetMixer/NetworkMessages.h"

namespace Velmo::Audio::IO::TCPIO
{

using namespace Platform::Sockets;

CTCPClientConnection::CTCPClientConnection(const char* host, int port, int connectTimeoutMs, int readTimeoutMs,
                                           int writeTimeoutMs)
    : host(host ? host : ""), port(port), connectTimeoutMs(connectTimeoutMs), readTimeoutMs(readTimeoutMs),
      writeTimeoutMs(writeTimeoutMs)
{
}

CTCPClientConnection::~CTCPClientConnection() { Close(); }

bool CTCPClientConnection::IsRetryDue() const { return std::chrono::steady_clock::now() >= nextAttempt; }

bool CTCPClientConnection::Connect()
{
    if (IsConnected())
        return true;
    const auto began = std::chrono::steady_clock::now();
    socket = Platform::Sockets::Connect(host.c_str(), port, connectTimeoutMs, &wake);
    if (IsConnected())
    {
        ApplySendLimits();
        retryDelayMs = 0;
        nextAttempt = {};
        return true;
    }
    // Failures in a row give 50, 100, 200 and then 250 ms, as 400 is cut to RetryMaxMs; a success
    // sets the delay back to 0, so the next failure starts at 50 again.
    retryDelayMs = retryDelayMs == 0 ? RetryMinMs : std::min(retryDelayMs * 2, RetryMaxMs);
    // The pause counts from the attempt's start: an attempt that waited out its time-out (an
    // unreachable path) has paused enough, and the next one may follow at once.
    nextAttempt = began + std::chrono::milliseconds(retryDelayMs);
    return false;
}

bool CTCPClientConnection::Send(const Serialization::CMemDataObject& message)
{
    if (!IsConnected())
        return false;
    CSocketNetworkStream stream(CSocketStream(socket, readTimeoutMs, writeTimeoutMs, &wake));
    if (SendMessage(stream, message, scratch))
        return true;
    // Part of the frame may already have gone out, and a following frame would then be read as its
    // remainder, so the connection cannot be reused.
    Close();
    return false;
}

bool CTCPClientConnection::SendBytes(const char* bytes, size_t size, bool closeOnFailure)
{
    if (!IsConnected())
        return false;
    CSocketNetworkStream stream(CSocketStream(socket, readTimeoutMs, writeTimeoutMs, &wake));
    if (WriteFrameImage(stream, bytes, size))
        return true;
    if (closeOnFailure)
        Close();
    return false;
}

int64_t CTCPClientConnection::TrySend(const char* bytes, size_t size) const
{
    return IsConnected() ? SendNow(socket, bytes, int64_t(size)) : -1;
}

int64_t CTCPClientConnection::Receive(std::vector<char>& payload, int retries, bool closeOnFailure)
{
    if (!IsConnected())
        return FrameFailed;
    CSocketNetworkStream stream(CSocketStream(socket, readTimeoutMs, writeTimeoutMs, &wake));
    const int64_t result = ReadFrame(stream, payload, retries);
    // An empty frame (0) is a valid result and keeps the connection; only negative results close
    // it.
    if (result < 0 && closeOnFailure)
        Close();
    return result;
}

void CTCPClientConnection::SetSendLimits(int bufferBytes, int notSentBytes)
{
    // Kept as members because socket options end with their socket: each successful Connect
    // applies them again to the new one.
    sendBufferBytes = std::max(bufferBytes, 0);
    notSentLimit = std::max(notSentBytes, 0);
    ApplySendLimits();
}

void CTCPClientConnection::ApplySendLimits()
{
    if (!IsConnected())
        return;
    // Failures leave the kernel's defaults: the stream still runs, only less bounded.
    if (sendBufferBytes > 0)
        setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof(sendBufferBytes));
    if (notSentLimit > 0)
        setsockopt(socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &notSentLimit, sizeof(notSentLimit));
}

int64_t CTCPClientConnection::GetUndeliveredBytes() const
{
    int bytes = 0;
    if (!IsConnected() || ioctl(socket, SIOCOUTQ, &bytes) != 0)
        return -1;
    return bytes;
}

bool CTCPClientConnection::HasDataWaiting() const { return IsConnected() && Platform::Sockets::HasDataWaiting(socket); }

void CTCPClientConnection::Close()
{
    // Makes a second Close harmless, such as the destructor's after a failed send.
    if (!IsConnected())
        return;
    ShutdownSocket(socket);
    CloseSocket(socket);
    socket = InvalidSocket;
}

} // namespace Velmo::Audio::IO::TCPIO
