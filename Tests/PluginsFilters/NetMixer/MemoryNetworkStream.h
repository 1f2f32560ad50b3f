#pragma once

// An in-memory INetworkStream for tests: reads come from `input` (in pieces of at most
// `readPiece` bytes; an empty input reads as a time-out, or as a close when `closed`), writes
// are appended to `output` and their sizes recorded.

#include <algorithm>
#include <cstring>
#include <vector>

#include "PluginsFilters/NetMixer/NetworkFrame.h"

namespace Velmo::Audio::IO::TCPIO::Testing
{

class CMemoryNetworkStream : public INetworkStream
{
public:
    int64_t Read(void* buffer, int64_t n) override
    {
        if (position >= input.size())
            return closed ? -1 : 0;
        const int64_t count = std::min<int64_t>({n, int64_t(input.size() - position), readPiece});
        std::memcpy(buffer, input.data() + position, size_t(count));
        position += size_t(count);
        return count;
    }
    int64_t Write(const void* buffer, int64_t n) override
    {
        if (failWrites)
            return -1;
        const auto* bytes = static_cast<const char*>(buffer);
        output.insert(output.end(), bytes, bytes + n);
        writes.push_back(n);
        return n;
    }

    std::vector<char> input;
    size_t position = 0;
    int64_t readPiece = 1 << 30;
    bool closed = true;
    bool failWrites = false;
    std::vector<char> output;
    std::vector<int64_t> writes;
};

} // namespace Velmo::Audio::IO::TCPIO::Testing
