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

std::unique_ptr<CAudioData> ReadStreamAudio(const Serialization::IReadDataStream& message, const char* key = "audio");

// Replaces NaN and infinite samples of the non-silent channels by 0.
void ZeroNonFiniteSamples(CAudioData& audio);

} // namespace Velmo::Audio::IO::TCPIO
