#include "PluginsFilters/NetMixer/LightTCPServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <thread>
#include <time.h>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio::IO::TCPIO
{

using namespace Platform::Sockets;

namespace
{

double MonotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// First receive size of a connection's frame buffer: a typical Stream frame in one piece.
constexpr size_t FirstBufferSize = 64 * 1024;
// Longest wait of the loop while the server is not ready: the ready flag is looked at this
// often. A ready server knows every deadline it has and sleeps until the next one, at most
// LongestWaitMs: a steady stream then wakes it once per frame and for nothing else.
constexpr int LoopPauseMs = 10;
constexpr int LongestWaitMs = 1000;
// Connections accepted per wake of the loop: a flood drains without starving the others.
constexpr int AcceptsPerWake = 64;
// Largest frame buffered for a connection that is not served yet (a handshake is small): a
// crowd of waiting peers holds little memory.
constexpr int64_t MaxWaitingFrame = 1 << 20;

void LogClose(const char* why)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning, "network audio connection closed: %s", why);
}

} // namespace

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
    std::vector<pollfd> polls;
    std::vector<size_t> polled; // connection index of polls[2 + i]
    while (running)
    {
        double now = MonotonicNow();
        const bool reading = ready;
        const double deadline = frameDeadlineMs.load() * 0.001;
        const int longestWait = reading ? LongestWaitMs : LoopPauseMs;
        double due = now + longestWait * 0.001;
        bool anyWaiting = false;
        double servedLastFrame = HUGE_VAL;
        polls.assign(2, pollfd{});
        polls[0] = {wake.GetHandle(), POLLIN, 0};
        polls[1] = {listener, POLLIN, 0};
        polled.clear();
        for (size_t i = 0; reading && i < connections.size();)
        {
            SConnection& c = connections[i];
            const bool served = c.socket == servedSocket;
            double limit = HUGE_VAL;
            const char* expired = nullptr;
            if (c.frameStart >= 0.0 && !c.waiting)
            {
                limit = c.frameStart + deadline;
                expired = "a frame did not arrive whole in time";
            }
            else if (!c.delivered)
                limit = c.since + deadline; // silent: scanners and idle floods are common
            else if (served)
                limit = c.lastData + IdleTimeoutMs * 0.001; // an idle sender goes without a warning
            if (now >= limit)
            {
                if (expired)
                    LogClose(expired);
                Close(i);
                continue;
            }
            due = std::min(due, limit);
            anyWaiting = anyWaiting || c.waiting;
            if (served)
                servedLastFrame = c.lastFrame;
            if (!c.waiting)
            {
                polls.push_back({c.socket, POLLIN, 0});
                polled.push_back(i);
            }
            ++i;
        }
        // A connection waiting to be served takes over when the served one stalls.
        if (anyWaiting)
            due = std::min(due, servedLastFrame + StallMs * 0.001);
        const int timeout = std::clamp(int(std::ceil((due - now) * 1000.0)), 0, longestWait);
        const int count = poll(polls.data(), nfds_t(polls.size()), timeout);
        if (count < 0 && errno != EINTR)
        {
            result = false;
            break;
        }
        if (!running || (polls[0].revents & POLLIN))
            break;
        now = MonotonicNow();
        if (count > 0)
        {
            // From the last, so that a close does not move the ones still to look at.
            for (size_t k = polled.size(); k-- > 0;)
                if (polls[2 + k].revents & (POLLIN | POLLHUP | POLLERR))
                    if (!ReadConnection(connections[polled[k]], now, now))
                        Close(polled[k]);
            if (polls[1].revents & POLLIN)
                AcceptPending(listener, now);
            if (polls[1].revents & (POLLERR | POLLNVAL))
            {
                result = false;
                break;
            }
        }
        if (reading)
            ServeWaiting(now);
    }
    while (!connections.empty())
        Close(connections.size() - 1);
    listening = false;
    boundPort = -1;
    CloseSocket(listener);
    return result;
}

void CLightTCPServer::AcceptPending(SocketHandle listener, double now)
{
    for (int accepted = 0; accepted < AcceptsPerWake && running; ++accepted)
    {
        if (accepted > 0 && PollRead(listener, 0) != PollReady)
            return;
        int code = 0;
        const SocketHandle socket = Accept(listener, &code);
        if (socket == InvalidSocket)
        {
            if (code == EMFILE || code == ENFILE)
            {
                // Out of descriptors: the oldest held connection makes room.
                for (size_t i = 0; i < connections.size(); ++i)
                    if (connections[i].socket != servedSocket)
                    {
                        Close(i);
                        break;
                    }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return;
        }
        if (int(connections.size()) >= MaxConnections)
        {
            // The oldest connection that is not served makes room: a flood of idle peers
            // never shuts out a good one.
            for (size_t i = 0; i < connections.size(); ++i)
                if (connections[i].socket != servedSocket)
                {
                    Close(i);
                    break;
                }
        }
        SConnection connection;
        connection.socket = socket;
        connection.timed = receiveTimes && EnableReceiveTimes(socket);
        connection.since = connection.lastData = connection.lastFrame = now;
        connections.push_back(std::move(connection));
        connectionCount = int(connections.size());
    }
}

bool CLightTCPServer::ReadConnection(SConnection& c, double now, double arrival)
{
    if (c.data.size() - c.used < FramePieceSize)
        c.data.resize(std::max(c.data.size() * 2, FirstBufferSize));
    // Read time-out 0: the poll said there is something; a spurious wake reads nothing.
    CSocketStream socketStream(c.socket, 0, writeTimeoutMs, &wake, c.timed);
    const int64_t got = socketStream.Read(c.data.data() + c.used, int64_t(c.data.size() - c.used));
    if (got < 0)
        return false;
    if (got == 0)
        return true;
    if (c.used == 0)
        c.frameStart = now;
    c.used += size_t(got);
    c.lastData = now;
    const double received = socketStream.GetReceiveTime();
    if (std::isfinite(received) && received <= arrival)
        arrival = received;
    if (c.socket == servedSocket)
        return ProcessConnection(c, now, arrival);
    // Unserved: checked, kept whole until it is served.
    const int64_t length = c.used >= size_t(FrameHeaderSize) ? ParseFrameHeader(c.data.data()) : 0;
    if (length < 0)
    {
        LogClose(length == FrameBadMagic ? "a frame without its magic" : "a frame above the size limit");
        return false;
    }
    if (length > MaxWaitingFrame)
    {
        LogClose("a frame above the size limit for a sender not yet served");
        return false;
    }
    if (c.used >= size_t(FrameHeaderSize) + size_t(length))
    {
        c.waiting = c.delivered = true;
        c.lastFrame = now;
    }
    return true;
}

bool CLightTCPServer::ProcessConnection(SConnection& c, double now, double arrival)
{
    CSocketStream socketStream(c.socket, 0, writeTimeoutMs, &wake, false);
    CSocketNetworkStream stream(socketStream);
    size_t start = 0;
    bool keep = true, handled = false;
    while (keep && c.used - start >= size_t(FrameHeaderSize))
    {
        const int64_t length = ParseFrameHeader(c.data.data() + start);
        if (length < 0)
        {
            LogClose(length == FrameBadMagic ? "a frame without its magic" : "a frame above the size limit");
            return false;
        }
        const size_t whole = size_t(FrameHeaderSize) + size_t(length);
        // An unfinished frame waits for more; the buffer grows with the bytes that arrive,
        // never ahead of them, so a header alone commits no memory.
        if (c.used - start < whole)
            break;
        const char* payload = c.data.data() + start + FrameHeaderSize;
        start += whole;
        handled = true;
        c.delivered = true;
        c.lastFrame = now;
        keep = frameHandler ? frameHandler(stream, payload, whole - size_t(FrameHeaderSize), arrival) : true;
    }
    if (handled)
    {
        std::memmove(c.data.data(), c.data.data() + start, c.used - start);
        c.used -= start;
        // The rest began a new frame now; an unfinished frame keeps the time of its first byte.
        c.frameStart = c.used > 0 ? now : -1.0;
    }
    return keep && running;
}

void CLightTCPServer::ServeWaiting(double now)
{
    size_t served = connections.size();
    for (size_t i = 0; i < connections.size(); ++i)
        if (connections[i].socket == servedSocket)
            served = i;
    if (served < connections.size() && now - connections[served].lastFrame < StallMs * 0.001)
        return;
    size_t next = connections.size();
    for (size_t i = 0; i < connections.size() && next == connections.size(); ++i)
        if (connections[i].waiting)
            next = i;
    if (next == connections.size())
        return;
    if (served < connections.size())
    {
        LogClose("the sender stalled and another one is waiting");
        Close(served);
        if (served < next)
            --next;
    }
    SConnection& c = connections[next];
    c.waiting = false;
    servedSocket = c.socket;
    if (!ProcessConnection(c, now, now))
        Close(next);
}

void CLightTCPServer::Close(size_t index)
{
    const SocketHandle socket = connections[index].socket;
    ShutdownSocket(socket);
    CloseSocket(socket);
    connections.erase(connections.begin() + ptrdiff_t(index));
    connectionCount = int(connections.size());
    if (socket == servedSocket)
    {
        servedSocket = InvalidSocket;
        if (closeHandler)
            closeHandler();
    }
}

void CLightTCPServer::Stop()
{
    running = false;
    wake.Signal();
}

} // namespace Velmo::Audio::IO::TCPIO
