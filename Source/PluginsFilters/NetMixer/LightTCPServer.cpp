#include "PluginsFilters/NetMixer/LightTCPServer.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio::IO::TCPIO
{

using namespace Platform::Sockets;

bool CLightTCPServer::Listen(const char* host, int port, int socketFlags)
{
    std::string error;
    const SocketHandle listener = OpenListener(host, port, Backlog, &error);
    if (listener == InvalidSocket)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning, "network audio server cannot listen on %s:%d: %s",
                                     host ? host : "", port, error.c_str());
        return false;
    }
    boundPort = GetLocalPort(listener);
    listening = true;
    bool result = true;
    while (running)
    {
        const EPollResult waited = PollRead(listener, acceptIntervalMs, &wake);
        if (waited == PollWoken || !running)
            break;
        if (waited == PollTimeout)
            continue;
        int code = 0;
        const SocketHandle connection = Accept(listener, &code);
        if (connection == InvalidSocket)
        {
            if (code == EMFILE)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (code == EINTR || code == EAGAIN || code == ECONNABORTED)
                continue;
            result = false;
            break;
        }
        ServeConnection(connection);
        ShutdownSocket(connection);
        CloseSocket(connection);
    }
    listening = false;
    boundPort = -1;
    CloseSocket(listener);
    return result;
}

void CLightTCPServer::ServeConnection(SocketHandle connection)
{
    bool keep = true;
    const bool timed = receiveTimes && EnableReceiveTimes(connection);
    while (keep && running)
    {
        const EPollResult waited = PollRead(connection, readTimeoutMs, &wake);
        if (waited == PollWoken || waited == PollError)
            break;
        CSocketNetworkStream stream(CSocketStream(connection, readTimeoutMs, writeTimeoutMs, &wake, timed));
        keep = ProcessConnection(stream);
    }
}

void CLightTCPServer::Stop()
{
    running = false;
    wake.Signal();
}

bool CLightTCPServer::ProcessConnection(INetworkStream& stream)
{
    if (connectionHandler)
        return connectionHandler(*this, stream);
    std::vector<char> payload;
    bool any = false;
    while (running)
    {
        const int64_t length = ReadFrame(stream, payload, 1);
        if (length < 0)
            break;
        any = true;
        if (length > 0)
            ProcessMessage(payload);
    }
    return any && running;
}

bool CLightTCPServer::ProcessMessage(const std::vector<char>& payload)
{
    return messageHandler ? messageHandler(payload) : false;
}

} // namespace Velmo::Audio::IO::TCPIO
