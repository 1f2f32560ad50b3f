/*
 * Moves length-prefixed frames over a byte stream. Payload writes loop over partial results and
 * give up at the first one of zero or below, while reads tolerate a limited number of empty
 * results. ReadFrame takes the header whole, has ParseFrameHeader check it, then gathers the
 * payload piece by piece. Nothing is remembered between calls, so after a failure midway the
 * position within the frame is lost.
 */
#include "PluginsFilters/NetMixer/NetworkFrame.h"

#include <algorithm>
#include <cstring>

namespace Velmo::Audio::IO::TCPIO
{

namespace
{

constexpr char FrameMagic[4] = {'V', 't', 'c', 'p'};

// Reads exactly n bytes, tolerating `retries` empty reads in a row.
bool ReadAll(INetworkStream& stream, char* out, int64_t n, int retries)
{
    int64_t done = 0;
    int failures = 0;
    while (done < n)
    {
        const int64_t got = stream.Read(out + done, n - done);
        if (got <= 0)
        {
            // A negative result fails at once; zeros are counted, so with retries = 2 the third in
            // a row fails.
            if (got < 0 || ++failures > retries)
                return false;
            continue;
        }
        failures = 0;
        done += got;
    }
    return true;
}

} // namespace

void PutFrameHeader(char* header, uint32_t length)
{
    std::memcpy(header, FrameMagic, 4);
    const int64_t signedLength = int64_t(length);
    // Low byte first: length 300 (0x12C) becomes 2C 01 and six zero bytes.
    for (int i = 0; i < 8; ++i)
        header[4 + i] = char((uint64_t(signedLength) >> (8 * i)) & 0xFF);
}

bool WriteFrameImage(INetworkStream& stream, const char* frame, size_t size)
{
    for (size_t done = 0; done < size;)
    {
        const int64_t sent = stream.Write(frame + done, int64_t(size - done));
        if (sent <= 0)
            return false;
        done += size_t(sent);
    }
    return true;
}

int64_t WriteFrame(INetworkStream& stream, const void* payload, uint32_t length)
{
    char header[FrameHeaderSize];
    PutFrameHeader(header, length);
    if (stream.Write(header, FrameHeaderSize) != FrameHeaderSize)
        return -1;
    if (length == 0)
        return 0;
    const char* bytes = static_cast<const char*>(payload);
    uint32_t done = 0;
    while (done < length)
    {
        const int64_t piece = std::min<int64_t>(FramePieceSize, length - done);
        const int64_t sent = stream.Write(bytes + done, piece);
        if (sent <= 0)
            return -1;
        // Capped at the piece so that done cannot pass length, whose unsigned difference would
        // wrap.
        done += uint32_t(std::min(sent, piece));
    }
    return length;
}

int64_t ParseFrameHeader(const char* header)
{
    if (std::memcmp(header, FrameMagic, 4) != 0)
        return FrameBadMagic;
    uint32_t length = 0;
    // Without the uint8_t cast, a byte such as 0x80 would sign-extend where char is signed and set
    // the higher bits too.
    for (int i = 0; i < 4; ++i)
        length |= uint32_t(uint8_t(header[4 + i])) << (8 * i);
    if (length > MaxFrameLength)
        return FrameTooLong;
    return int64_t(length);
}

int64_t ReadFrame(INetworkStream& stream, std::vector<char>& buffer, int retries)
{
    buffer.clear();
    char header[FrameHeaderSize];
    if (!ReadAll(stream, header, FrameHeaderSize, retries))
        return FrameFailed;
    const int64_t parsed = ParseFrameHeader(header);
    if (parsed < 0)
        return parsed;
    const uint32_t length = uint32_t(parsed);
    if (length == 0)
        return FrameEmpty;
    char scratch[FramePieceSize];
    while (buffer.size() < length)
    {
        const int64_t piece = std::min<int64_t>(FramePieceSize, int64_t(length - buffer.size()));
        int64_t got = stream.Read(scratch, piece);
        // With retries = 2 a piece gets at most three reads; on failure, buffer keeps the pieces
        // already appended.
        for (int attempt = 0; got <= 0 && got == 0 && attempt < retries; ++attempt)
            got = stream.Read(scratch, piece);
        if (got <= 0)
            return FrameFailed;
        got = std::min(got, piece);
        buffer.insert(buffer.end(), scratch, scratch + got);
    }
    return length;
}

} // namespace Velmo::Audio::IO::TCPIO
