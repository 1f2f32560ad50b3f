#pragma once

// Loopback TCP ports for tests that start listeners of their own. The ports are chosen below
// the kernel's ephemeral range (32768 and up), which outgoing connections of any process take
// ports from, and each is checked to be free by binding it once; the search starts at an
// offset of the process id, so that test programs running side by side try different ports.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Velmo::Tests
{

inline bool IsTcpPortFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return free;
}

// The first of `count` consecutive free ports; `salt` separates the searches of several
// callers in one process. 0 when none is found.
inline int FindFreeTcpPorts(int count, int salt = 0)
{
    constexpr int first = 20000, last = 32000;
    const int span = last - first;
    const int start = int((unsigned(::getpid()) * 7919u + unsigned(salt) * 104729u) % unsigned(span));
    for (int step = 0; step < span; step += count)
    {
        const int base = first + (start + step) % (span - count);
        bool free = true;
        for (int i = 0; i < count && free; ++i)
            free = IsTcpPortFree(base + i);
        if (free)
            return base;
    }
    return 0;
}

} // namespace Velmo::Tests
