#pragma once

// The sending end of one network audio connection attempt: a TCP connection to host and port
// with its connect, read and write time-outs, writing and reading whole frames. A failed
// connect is not retried at once: the owner asks IsRetryDue, and the pause between attempts'
// starts doubles from RetryMinMs up to RetryMaxMs, so a refused target is not hammered on
// every block, yet one that comes back (a receiver restarted, a path after an outage) is
// reached within a quarter of a second.
//
// Thread rules: one worker thread uses the connection; TrySend and SendBytes without closing
// may be called by another thread that the owner keeps from writing beside the worker (the
// worker may read meanwhile); Abort may be called from any thread and ends a blocked connect,
// read or write at once. Not copyable.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Sockets/Socket.h"
#include "Velmo/Serialization/MemDataObject.h"

namespace Velmo::Audio::IO::TCPIO
{

class CTCPClientConnection
{
public:
    static constexpr int RetryMinMs = 50;
    static constexpr int RetryMaxMs = 250;

    CTCPClientConnection(const char* host, int port, int connectTimeoutMs, int readTimeoutMs, int writeTimeoutMs);
    CTCPClientConnection(const CTCPClientConnection&) = delete;
    CTCPClientConnection& operator=(const CTCPClientConnection&) = delete;
    ~CTCPClientConnection();

    // Connects unless connected. A failure closes the socket and schedules the next attempt.
    bool Connect();
    // Whether a new Connect may be tried now (always true after a success or before a
    // failure).
    bool IsRetryDue() const;
    // Writes `message` as one frame; a failure closes the socket.
    bool Send(const Serialization::CMemDataObject& message);
    // Writes bytes already framed (a frame image, or the rest of one), waiting up to the write
    // time-out for room; a failure closes the socket, unless `closeOnFailure` is off (the
    // caller closes it, at a time when no other thread uses it).
    bool SendBytes(const char* bytes, size_t size, bool closeOnFailure = true);
    // One send that never waits: the bytes taken, 0 when the socket is full, -1 on failure
    // (the socket stays open: the worker closes it). Safe on the audio thread while the
    // worker does not use the connection.
    int64_t TrySend(const char* bytes, size_t size) const;
    // Reads one frame into `payload`; returns its length, 0 for an empty frame, below 0 when
    // no whole frame came within the read time-out and `retries` further tries, or on failure
    // or Abort (the socket is then closed, unless `closeOnFailure` is off: the caller closes
    // it, at a time when no other thread sends on it).
    int64_t Receive(std::vector<char>& payload, int retries, bool closeOnFailure = true);
    // True when a reply is waiting; never blocks.
    bool HasDataWaiting() const;
    // Bounds what the kernel holds for this socket from the next Connect on (and now, when
    // connected): a send buffer of `bufferBytes` (the kernel doubles it) and no more than about
    // `notSentBytes` written and not yet sent, beyond which a write waits (0: no bound). Audio
    // that cannot leave then waits where the sender can still drop it.
    void SetSendLimits(int bufferBytes, int notSentBytes);
    // Bytes written and not yet acknowledged by the peer (unsent or in flight); -1 when
    // unknown. Never blocks.
    int64_t GetUndeliveredBytes() const;
    void Close();
    bool IsConnected() const { return socket != Platform::Sockets::InvalidSocket; }
    // Any thread: ends every present and future wait of this connection.
    void Abort() { wake.Signal(); }

    const std::string& GetHost() const { return host; }
    int GetPort() const { return port; }
    int GetRetryDelayMs() const { return retryDelayMs; }

private:
    const std::string host;
    const int port;
    const int connectTimeoutMs;
    const int readTimeoutMs;
    const int writeTimeoutMs;
    Platform::Sockets::SocketHandle socket = Platform::Sockets::InvalidSocket;
    Platform::Sockets::CWakeSignal wake;
    std::vector<char> scratch;
    int retryDelayMs = 0;
    int sendBufferBytes = 0;
    int notSentLimit = 0;
    void ApplySendLimits();
    std::chrono::steady_clock::time_point nextAttempt{};
};

} // namespace Velmo::Audio::IO::TCPIO
