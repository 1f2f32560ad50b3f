#pragma once

// The messages of the network audio connection ("Connect", "Ping", "Flush", "Stream" and the
// server's replies), each one data object in one frame, and the checked readers of what a
// peer sends. A peer may be hostile: every number is range-checked before use, names must be
// valid UTF-8 of at most MaxPeerNameBytes bytes, and a value of the wrong type or out of range
// reads as absent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PluginsFilters/NetMixer/NetworkFrame.h"
#include "Velmo/Audio/AudioData.h"
#include "Velmo/Serialization/MemDataObject.h"

namespace Velmo::Audio::IO::TCPIO
{

inline constexpr int ProtocolVersion = 2;

// Limits of what a peer may send.
inline constexpr int MaxNetworkChannels = 64;
inline constexpr int64_t MaxNetworkSamples = 1 << 18;   // samples per channel in one message
inline constexpr double MinNetworkSampleRate = 1000.0;  // a rate of 0 means "unknown"
inline constexpr double MaxNetworkSampleRate = 1536000.0;
inline constexpr double MaxNetworkDelayMs = 600000.0;   // delays and clock offsets, both signs
inline constexpr size_t MaxPeerNameBytes = 255;

// Serializes `message` and writes it as one frame; `scratch` holds the bytes. False on failure.
bool SendMessage(INetworkStream& stream, const Serialization::CMemDataObject& message, std::vector<char>& scratch);
// Writes the two-byte "Ok" reply of a ping.
bool SendPingReply(INetworkStream& stream);
// True when the payload is exactly "Ok".
bool IsPingReply(const std::vector<char>& payload);
// Parses a payload into `message` (cleared first). False when it is not a data object.
bool ParseMessage(const std::vector<char>& payload, Serialization::CMemDataObject& message);

// The message kinds; the writers clear `message` first.
void WriteConnect(Serialization::CMemDataObject& message, const char* nickname);
void WritePing(Serialization::CMemDataObject& message);
void WriteFlush(Serialization::CMemDataObject& message);
void WriteConnectReply(Serialization::CMemDataObject& message, const char* serverName, int channels);
// True when "msgType" is that text.
bool IsMessageType(const Serialization::CMemDataObject& message, const char* type);

// Checked readers of single values; each returns false (and leaves its output alone) when the
// value is missing, of another type, or out of range.
bool ReadPeerName(const Serialization::IReadDataStream& stream, const char* key, std::string& name);
bool ReadDelayMs(const Serialization::IReadDataStream& stream, const char* key, double* ms);
bool ReadChannelCount(const Serialization::IReadDataStream& stream, const char* key, int* channels);
// The peer's "v": 0 when missing, of another type, or negative; at most 1000.
int ReadVersion(const Serialization::IReadDataStream& stream);

// What a server says in its "Connect" reply and in its "Stream" replies.
struct SServerReply
{
    std::optional<std::string> name;   // "server"
    std::optional<int> version;        // "v"
    std::optional<int> channels;       // "chCount"
    std::optional<double> latencyMs;   // "serverLatency"
};
SServerReply ReadServerReply(const Serialization::CMemDataObject& message);

// The scalar keys of a "Stream" message; a key that is missing or refused stays empty.
struct SStreamHeader
{
    bool sendName = false;
    std::optional<std::string> client;
    std::optional<double> dly, cdly, xdly, clko;
    std::optional<bool> synced;
    int refused = 0; // values present but refused (wrong type, out of range, bad name)
};
SStreamHeader ReadStreamHeader(const Serialization::CMemDataObject& message);

// The "audio" object of a "Stream" message as a new block, or null when absent or refused. On
// top of the block reader's own checks: channels 1..MaxNetworkChannels, samples
// 1..MaxNetworkSamples, a rate of 0 or within the network limits, and each channel's sample
// bytes exactly increment x samples floats (interleaved: channels x samples floats).
// Non-finite samples are replaced by 0.
// Writes the audio of a "Stream" as the client sends it: one buffer per channel ("interleaved"
// false, increment 1), a silent channel without samples, whatever the layout of `audio` (a
// mono or interleaved block included). Strided channels are packed through `scratch`.
bool WriteClientAudio(Serialization::IWriteDataStream& stream, DSP::IAudioData& audio, std::vector<float>& scratch);

// Writes one frame (header and data-object image) straight into a buffer sized once, for the
// "Stream" messages the audio thread sends: nothing is allocated per message. The image reads
// back as the data object that the same writes into a CMemDataObject make (the entries may
// come in another order, which readers do not depend on). A write beyond the capacity fails
// the frame. Keys must be unique per object. One thread at a time.
class CFrameImageWriter
{
public:
    // Sets the capacity in bytes (not on the audio thread).
    void Reserve(size_t bytes);
    size_t GetCapacity() const { return buffer.size(); }
    void Begin();
    bool WriteString(const char* key, const char* text);
    bool WriteBool(const char* key, bool value);
    bool WriteInt(const char* key, int32_t value);
    bool WriteInt64(const char* key, int64_t value);
    bool WriteDouble(const char* key, double value);
    bool WriteBinary(const char* key, const void* data, uint64_t size);
    // A nested object: the writes up to EndObject go into it. Up to 4 levels.
    bool BeginObject(const char* key);
    bool EndObject();
    // Completes the frame header; false when any write failed.
    bool End();
    const char* GetFrame() const { return buffer.data(); }
    size_t GetFrameSize() const { return used; }
    // Where the value of the last entry written begins in the frame.
    size_t GetLastValueOffset() const { return lastValueAt; }
    // Overwrites `size` bytes of a completed frame from `at` (a value of the same size):
    // a frame whose layout stays is sent again with new values and nothing else rewritten.
    bool Rewrite(size_t at, const void* bytes, size_t size);

private:
    bool Put(const void* bytes, size_t size);
    bool Entry(const char* key, int type, const void* bytes, uint64_t size);

    std::vector<char> buffer;
    size_t used = 0;
    bool failed = false;
    size_t lastValueAt = 0;
    int depth = 0;
    size_t countAt[5] = {};  // where each open object's entry count lies
    uint64_t counts[5] = {};
};

// WriteClientAudio for the frame writer: the same keys and values, in place. `data` holds each
// channel's `samples` floats one after the other, null for a silent channel.
// `sampleOffsets`, when given (`count` entries), receives where each non-silent channel's
// samples lie in the frame.
bool WriteClientAudio(CFrameImageWriter& writer, const float* const* data, int count, int64_t samples,
                      double sampleRate, size_t* sampleOffsets = nullptr);

std::unique_ptr<CAudioData> ReadStreamAudio(const Serialization::IReadDataStream& message, const char* key = "audio");

// Replaces NaN and infinite samples of the non-silent channels by 0.
void ZeroNonFiniteSamples(CAudioData& audio);

} // namespace Velmo::Audio::IO::TCPIO
