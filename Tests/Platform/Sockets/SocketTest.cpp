#include "Platform/Sockets/Socket.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Velmo::Platform::Sockets
{
namespace
{

using Clock = std::chrono::steady_clock;

int64_t ElapsedMs(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct SConnectedPair
{
    SConnectedPair()
    {
        listener = OpenListener("127.0.0.1", 0, 5);
        port = GetLocalPort(listener);
        client = Connect("127.0.0.1", port, 1000);
        if (PollRead(listener, 1000) == PollReady)
            server = Accept(listener);
    }
    ~SConnectedPair()
    {
        CloseSocket(client);
        CloseSocket(server);
        CloseSocket(listener);
    }
    SocketHandle listener = InvalidSocket, client = InvalidSocket, server = InvalidSocket;
    int port = -1;
};

TEST(Sockets, ListenerOnPortZeroGetsAnEphemeralPortAndAcceptsOneClient)
{
    SConnectedPair pair;
    ASSERT_NE(pair.listener, InvalidSocket);
    EXPECT_GT(pair.port, 0);
    ASSERT_NE(pair.client, InvalidSocket);
    ASSERT_NE(pair.server, InvalidSocket);

    CSocketStream client(pair.client, 500, 500), server(pair.server, 500, 500);
    const char text[] = "hello";
    EXPECT_EQ(client.Write(text, sizeof(text)), int64_t(sizeof(text)));
    char got[16] = {};
    EXPECT_EQ(server.Read(got, sizeof(got)), int64_t(sizeof(text)));
    EXPECT_STREQ(got, text);
}

// The receive time is the kernel's arrival of the data on the monotonic clock: data that
// waited 30 ms before it was read arrived at least that long before the read, and not before
// it was written. Without the option, or with a stream that does not ask, it is unknown.
TEST(Sockets, ReceiveTimesAreTheKernelsArrivalOnTheMonotonicClock)
{
    auto seconds = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
    };
    SConnectedPair pair;
    ASSERT_NE(pair.server, InvalidSocket);
    ASSERT_TRUE(EnableReceiveTimes(pair.server));
    CSocketStream client(pair.client, 500, 500), server(pair.server, 500, 500, nullptr, true),
        untimed(pair.server, 500, 500);
    EXPECT_TRUE(std::isnan(server.GetReceiveTime()));
    char got[16] = {};
    // The kernel turns stamping on lazily, so the first reads after the option may come
    // without a stamp (callers then take the read's own time); every stamp must be right.
    int stamped = 0;
    for (int round = 0; round < 20 && stamped < 2; ++round)
    {
        const double written = seconds();
        ASSERT_EQ(client.Write("ping", 4), 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_EQ(server.Read(got, sizeof(got)), 4);
        const double read = seconds();
        if (std::isnan(server.GetReceiveTime()))
            continue;
        ++stamped;
        EXPECT_GE(server.GetReceiveTime(), written - 0.001);
        EXPECT_LE(server.GetReceiveTime(), read - 0.029);
    }
    EXPECT_EQ(stamped, 2);
    ASSERT_EQ(client.Write("pong", 4), 4);
    ASSERT_EQ(untimed.Read(got, sizeof(got)), 4);
    EXPECT_TRUE(std::isnan(untimed.GetReceiveTime()));
}

TEST(Sockets, ReadTimesOutWithZeroAndReportsThePeersCloseAsFailure)
{
    SConnectedPair pair;
    ASSERT_NE(pair.server, InvalidSocket);
    CSocketStream server(pair.server, 50, 50);
    char byte = 0;
    const auto start = Clock::now();
    EXPECT_EQ(server.Read(&byte, 1), 0);
    EXPECT_GE(ElapsedMs(start), 40);

    CloseSocket(pair.client);
    pair.client = InvalidSocket;
    EXPECT_EQ(server.Read(&byte, 1), -1);
    // Writing into a closed connection fails without SIGPIPE ending the process.
    std::vector<char> block(1 << 16, 'x');
    int64_t result = 1;
    for (int i = 0; i < 100 && result > 0; ++i)
        result = server.Write(block.data(), int64_t(block.size()));
    EXPECT_LE(result, 0);
}

TEST(Sockets, ConnectToAClosedPortFailsQuickly)
{
    // A port that was just free: bind, read its number, close it.
    const SocketHandle probe = OpenListener("127.0.0.1", 0, 1);
    const int port = GetLocalPort(probe);
    CloseSocket(probe);
    std::string error;
    const auto start = Clock::now();
    EXPECT_EQ(Connect("127.0.0.1", port, 1000, nullptr, &error), InvalidSocket);
    EXPECT_LT(ElapsedMs(start), 900);
    EXPECT_FALSE(error.empty());
}

TEST(Sockets, BadAddressesAreRefused)
{
    EXPECT_EQ(OpenListener("127.0.0.1", 70000, 5), InvalidSocket);
    EXPECT_EQ(Connect("", 80, 100), InvalidSocket);
    EXPECT_EQ(Connect("127.0.0.1", -1, 100), InvalidSocket);
}

TEST(Sockets, SecondListenerOnAPortInUseFails)
{
    const SocketHandle first = OpenListener("127.0.0.1", 0, 5);
    ASSERT_NE(first, InvalidSocket);
    std::string error;
    EXPECT_EQ(OpenListener("127.0.0.1", GetLocalPort(first), 5, &error), InvalidSocket);
    EXPECT_FALSE(error.empty());
    CloseSocket(first);
}

// The stop path of a server: another thread signals, the blocked poll returns at once, and
// the socket is closed only after the waiting thread has ended.
TEST(Sockets, WakeSignalEndsABlockedWaitFromAnotherThread)
{
    const SocketHandle listener = OpenListener("127.0.0.1", 0, 5);
    ASSERT_NE(listener, InvalidSocket);
    CWakeSignal wake;
    std::atomic<int> result{-100};
    const auto start = Clock::now();
    std::thread waiter([&] { result = PollRead(listener, 10000, &wake); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    wake.Signal();
    waiter.join();
    CloseSocket(listener);
    EXPECT_EQ(result.load(), PollWoken);
    EXPECT_LT(ElapsedMs(start), 5000);
    EXPECT_TRUE(wake.IsSignalled());
    wake.Clear();
    EXPECT_FALSE(wake.IsSignalled());
}

TEST(Sockets, HasDataWaitingNeverBlocks)
{
    SConnectedPair pair;
    ASSERT_NE(pair.server, InvalidSocket);
    EXPECT_FALSE(HasDataWaiting(pair.server));
    CSocketStream(pair.client, 100, 100).Write("a", 1);
    EXPECT_EQ(PollRead(pair.server, 1000), PollReady);
    EXPECT_TRUE(HasDataWaiting(pair.server));
}

} // namespace
} // namespace Velmo::Platform::Sockets
