#pragma once

// A minimal TCP server for one stream at a time: listens on one address and serves its
// connections from one thread with one poll over all of them, so that no peer can hold up
// another. Each readable connection gets one receive into its own frame buffer. The served
// connection's whole frames go to the frame handler; another connection is read until it has
// a whole frame, which then waits (as in a listen backlog) until the served connection closes
// or stalls (no whole frame for StallMs), when the oldest waiting one is served instead. A
// frame must arrive whole within FrameDeadlineMs of its first byte, a new connection must
// deliver a whole frame within FrameDeadlineMs, a served connection silent for IdleTimeoutMs
// is closed, and at most MaxConnections are kept (the oldest unserved one makes room). Stop
// wakes the serving thread at once; the serving thread closes its own sockets when it leaves
// Listen, so no socket is closed under its feet.
//
// Thread rules: Listen runs on the serving thread, and the handlers run on it; Stop, the
// setters of the ready flag and the deadline, and the getters may be called from any thread.
// Not copyable.

#include <atomic>
#include <functional>
#include <vector>

#include "Platform/Sockets/Socket.h"
#include "PluginsFilters/NetMixer/NetworkFrame.h"

namespace Velmo::Audio::IO::TCPIO
{

class CLightTCPServer
{
public:
    // Called per whole frame with its payload (length 0 for an empty frame), which lies in the
    // connection's buffer and stays valid for the call only, the stream that answers the peer
    // and when the frame's last bytes arrived (seconds on CLOCK_MONOTONIC); returns whether to
    // keep the connection.
    using FrameHandler =
        std::function<bool(INetworkStream& stream, const char* payload, size_t length, double arrival)>;
    // Called when the served connection closed.
    using CloseHandler = std::function<void()>;

    CLightTCPServer() = default;
    CLightTCPServer(const CLightTCPServer&) = delete;
    CLightTCPServer& operator=(const CLightTCPServer&) = delete;
    virtual ~CLightTCPServer() = default;

    // Serves until Stop; false at once when no address could be bound, or when accepting
    // fails for another reason than too many open files or a stop.
    bool Listen(const char* host, int port, int socketFlags);
    // Ends Listen soon: the running flag is cleared and every wait wakes.
    void Stop();
    // Set the running flag before starting the serving thread.
    void SetRunning() { running = true; }
    // While false, connections are accepted and held but not read.
    void SetReady(bool value) { ready = value; }

    bool IsListening() const { return listening; }
    bool IsRunning() const { return running; }
    // The bound port while listening (the chosen one when 0 was asked), else -1.
    int GetPort() const { return boundPort; }
    // Connections open now.
    int GetConnectionCount() const { return connectionCount; }

    void SetFrameHandler(FrameHandler handler) { frameHandler = std::move(handler); }
    void SetCloseHandler(CloseHandler handler) { closeHandler = std::move(handler); }
    void SetWriteTimeout(int ms) { writeTimeoutMs = ms; }
    // Connections report the kernel's arrival time of what they read.
    void SetReceiveTimes(bool value) { receiveTimes = value; }

    // Room for a flood of connections the server thread has not taken yet: a connection the
    // kernel refuses for a full queue is retried by its peer only after a second.
    static constexpr int Backlog = 4096;
    static constexpr int MaxConnections = 32;
    static constexpr int FrameDeadlineMs = 5000;
    static constexpr int IdleTimeoutMs = 2000;
    static constexpr int StallMs = 500;
    // Shorter frame deadlines for tests.
    void SetFrameDeadline(int ms) { frameDeadlineMs = ms; }

private:
    struct SConnection
    {
        Platform::Sockets::SocketHandle socket = Platform::Sockets::InvalidSocket;
        bool timed = false;
        bool delivered = false; // has had a whole frame
        bool waiting = false;   // unserved, with a whole frame in `data`
        double since = 0.0;     // accepted
        double frameStart = -1; // first byte of the partial frame, -1 without one
        double lastData = 0.0;
        double lastFrame = 0.0; // last frame handled (served) or accepted
        std::vector<char> data; // bytes received and not yet handled
        size_t used = 0;
    };

    void AcceptPending(Platform::Sockets::SocketHandle listener, double now);
    // One receive, and for the served connection the frames it completed; false when the
    // connection is to be closed.
    bool ReadConnection(SConnection& connection, double now, double arrival);
    // Hands the whole frames buffered in the served connection to the handler.
    bool ProcessConnection(SConnection& connection, double now, double arrival);
    // Serves the oldest waiting connection when none is served or the served one stalled.
    void ServeWaiting(double now);
    void Close(size_t index);

    std::atomic<bool> running{false};
    std::atomic<bool> listening{false};
    std::atomic<bool> ready{true};
    std::atomic<int> boundPort{-1};
    std::atomic<int> connectionCount{0};
    std::atomic<int> frameDeadlineMs{FrameDeadlineMs};
    Platform::Sockets::CWakeSignal wake;
    int writeTimeoutMs = 2000;
    bool receiveTimes = false;
    FrameHandler frameHandler;
    CloseHandler closeHandler;

    // Serving thread.
    std::vector<SConnection> connections;
    Platform::Sockets::SocketHandle servedSocket = Platform::Sockets::InvalidSocket;
};

} // namespace Velmo::Audio::IO::TCPIO
