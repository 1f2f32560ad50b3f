#pragma once

// A minimal TCP server: listens on one address, accepts one connection at a time and hands it
// to a connection handler each time it has data (or its read time-out passed), until the
// handler lets it go. Stop wakes every wait of the serving thread at once; the serving thread
// closes its own sockets when it leaves Listen, so no socket is closed under its feet.
//
// Thread rules: Listen runs on the serving thread; Stop and the getters may be called from
// any thread. Not copyable.

#include <atomic>
#include <functional>

#include "Platform/Sockets/Socket.h"
#include "PluginsFilters/NetMixer/NetworkFrame.h"

namespace Velmo::Audio::IO::TCPIO
{

class CLightTCPServer
{
public:
    // Called per poll of the connection; returns whether to keep it.
    using ConnectionHandler = std::function<bool(CLightTCPServer& server, INetworkStream& stream)>;
    // Called per frame payload when no connection handler is set.
    using MessageHandler = std::function<bool(const std::vector<char>& payload)>;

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

    bool IsListening() const { return listening; }
    bool IsRunning() const { return running; }
    // The bound port while listening (the chosen one when 0 was asked), else -1.
    int GetPort() const { return boundPort; }
    // The wake signal that Stop sets; handlers include it in their waits.
    const Platform::Sockets::CWakeSignal& GetWakeSignal() const { return wake; }

    void SetConnectionHandler(ConnectionHandler handler) { connectionHandler = std::move(handler); }
    void SetMessageHandler(MessageHandler handler) { messageHandler = std::move(handler); }
    void SetReadTimeout(int ms) { readTimeoutMs = ms; }
    void SetWriteTimeout(int ms) { writeTimeoutMs = ms; }
    void SetAcceptInterval(int ms) { acceptIntervalMs = ms; }
    // Connections report the kernel's arrival time of what they read (GetReceiveTime).
    void SetReceiveTimes(bool value) { receiveTimes = value; }

    static constexpr int Backlog = 5;

protected:
    virtual bool ProcessConnection(INetworkStream& stream);
    virtual bool ProcessMessage(const std::vector<char>& payload);

private:
    void ServeConnection(Platform::Sockets::SocketHandle connection);

    std::atomic<bool> running{false};
    std::atomic<bool> listening{false};
    std::atomic<int> boundPort{-1};
    Platform::Sockets::CWakeSignal wake;
    int acceptIntervalMs = 2000;
    int readTimeoutMs = 2000;
    int writeTimeoutMs = 2000;
    bool receiveTimes = false;
    ConnectionHandler connectionHandler;
    MessageHandler messageHandler;
};

} // namespace Velmo::Audio::IO::TCPIO
