#pragma once

// Frames of the network audio connection: the 12-byte header ("Vtcp", then the payload length
// as a little-endian signed 64-bit number) followed by the payload, a "VeMm" data object or the
// two bytes "Ok" of a ping reply. Every length read from a peer is checked against
// MaxFrameLength before anything is kept.

#include <cstdint>
#include <limits>
#include <vector>

#include "Platform/Sockets/Socket.h"

namespace Velmo::Audio::IO::TCPIO
{

// A byte stream with time-outs: Read and Write return the bytes moved, <= 0 on time-out,
// close or error.
class INetworkStream
{
public:
    virtual int64_t Read(void* buffer, int64_t n) = 0;
    virtual int64_t Write(const void* buffer, int64_t n) = 0;
    // When the data of the last read arrived, in seconds on CLOCK_MONOTONIC; NaN when the
    // stream does not know.
    virtual double GetReceiveTime() const { return std::numeric_limits<double>::quiet_NaN(); }
    virtual ~INetworkStream() = default;
};

// INetworkStream over a connected socket.
class CSocketNetworkStream : public INetworkStream
{
public:
    explicit CSocketNetworkStream(const Platform::Sockets::CSocketStream& stream) : stream(stream) {}
    int64_t Read(void* buffer, int64_t n) override { return stream.Read(buffer, n); }
    int64_t Write(const void* buffer, int64_t n) override { return stream.Write(buffer, n); }
    double GetReceiveTime() const override { return stream.GetReceiveTime(); }

private:
    Platform::Sockets::CSocketStream stream;
};

inline constexpr int FrameHeaderSize = 12;
inline constexpr int FramePieceSize = 4096;
// Largest payload accepted from a peer: a "Stream" message of 64 channels of 65536 samples
// fits with room to spare.
inline constexpr uint32_t MaxFrameLength = 32u << 20;

// Results of ReadFrame below 1.
enum EFrameResult : int64_t
{
    FrameEmpty = 0,      // a frame without payload: no message, read the next one
    FrameFailed = -1,    // read failure, time-out or close
    FrameBadMagic = -2,  // not a frame: the stream is out of step and must be closed
    FrameTooLong = -3,   // a length above MaxFrameLength: the connection must be closed
};

// Sends the header in one write and the payload in pieces of at most 4096 bytes. Returns the
// length, 0 for an empty payload, -1 on failure.
int64_t WriteFrame(INetworkStream& stream, const void* payload, uint32_t length);

// Fills the 12-byte header of a frame of `length` payload bytes.
void PutFrameHeader(char* header, uint32_t length);

// Sends a whole frame image (header and payload, as PutFrameHeader and the payload make it)
// in as few writes as the stream takes: one send per message on a socket, so that the peer
// gets one segment and one wake-up. Returns false when a write fails.
bool WriteFrameImage(INetworkStream& stream, const char* frame, size_t size);

// The payload length of a frame from its 12-byte header, or FrameBadMagic / FrameTooLong.
int64_t ParseFrameHeader(const char* header);

// Reads one frame into `buffer` (emptied first; it grows with the bytes that arrive, never
// ahead of them). Each 4096-byte piece is read again up to `retries` times when a read moves
// nothing. Returns the payload length or an EFrameResult.
int64_t ReadFrame(INetworkStream& stream, std::vector<char>& buffer, int retries);

} // namespace Velmo::Audio::IO::TCPIO
