#pragma once

// WavPack coding of network audio: a block encoder for 32-bit float samples (one WavPack block
// per call, lossless or hybrid lossy) and the matching decoder, which verifies the block's
// checksums and refuses anything but a float stream of sane size.
//
// Thread rules: an encoder or a decoder object is used by one thread at a time; the one-off
// decoding function keeps no state but a scratch buffer per thread, so any threads may call it
// at once. Not copyable (the encoder owns its WavPack context, the decoder its buffers).

#include <cstdint>
#include <memory>
#include <vector>

#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Containers/Vector.h"

typedef struct WavpackContext WavpackContext;

namespace Velmo::Audio::DSP
{

class WavpackStreamBaseEncoder
{
public:
    static constexpr int FlagExtraMode = 0x2000000;
    static constexpr int FlagHybrid = 0x8;

    explicit WavpackStreamBaseEncoder(int channels);
    WavpackStreamBaseEncoder(const WavpackStreamBaseEncoder&) = delete;
    WavpackStreamBaseEncoder& operator=(const WavpackStreamBaseEncoder&) = delete;
    virtual ~WavpackStreamBaseEncoder();

    // Rate rounded to an integer; reserves the interleave buffer for `samples` frames.
    void SetSampleRate(double rate, int samples);
    // mode: 0 fast, 1 normal, 2 high, 3 very high.
    void SetLossless(int mode);
    // quality 0..1 maps to 24..2 bits per sample.
    void SetLossy(float quality, int mode);
    // Bytes a destination must hold for a block of `samples` frames.
    int GetMaxSize(int samples) const;
    // Codes `samples` frames of `streams` (missing channels as zeros) into one block at
    // `destination` of `destinationSize` bytes (GetMaxSize(samples) is always enough; no more
    // than that is used). Returns the block's bytes, 0 on failure, including a block that did
    // not fit.
    int Encode(Containers::IVector<IAudioStream>& streams, void* destination, int64_t destinationSize, int samples);

    int GetFlags() const { return flags; }
    float GetBitrate() const { return bitrate; }
    bool IsDirty() const { return dirty; }
    int GetBlockSamples() const { return blockSamples; }
    int GetChannelMask() const { return channelMask; }

private:
    static int WriteBlock(void* id, void* data, int32_t bytes);
    static int QualityFlag(int mode);
    bool Configure();

    int channels;
    int channelMask;
    int flags = FlagExtraMode | 0x1000;
    float bitrate = 0.0f;
    int sampleRate = 44100;
    int blockSamples = 0;
    WavpackContext* context = nullptr;
    bool dirty = true;
    bool ready = true;
    // Block writer state.
    unsigned char* output = nullptr;
    int64_t written = 0;
    int64_t firstBlock = 0;
    int64_t capacity = 0;
    bool overflow = false;
    std::vector<int32_t> interleaved;
};

// The encoder the Network Send filter uses: one block per message.
class WavpackStreamSingleFrameEncoder : public WavpackStreamBaseEncoder
{
public:
    using WavpackStreamBaseEncoder::WavpackStreamBaseEncoder;
};

// Decodes one WavPack block into a new block of one buffer per channel, or null when the
// block is corrupt (checksums verified), not a float stream, or outside the network limits
// (channels, samples, rate). Samples the decoder does not return are zeros.
std::unique_ptr<CAudioData> WavpackStreamDecode(const void* bytes, int64_t length);

// The server's decoder of a stream's blocks, one after another, into one interleaved buffer it
// keeps: a steady stream allocates nothing of its own after its first block. A block that is
// byte for byte the last one decoded (a silent sender repeats one block) is not decoded again:
// its audio is still in the buffer. Refuses what WavpackStreamDecode refuses, with the same
// samples for what it takes.
class WavpackStreamDecoder
{
public:
    WavpackStreamDecoder() = default;
    WavpackStreamDecoder(const WavpackStreamDecoder&) = delete;
    WavpackStreamDecoder& operator=(const WavpackStreamDecoder&) = delete;

    // False when the block is refused; the audio of the last block is then gone.
    bool Decode(const void* bytes, int64_t length);

    double GetSampleRate() const { return sampleRate; }
    int GetSamplesCount() const { return samplesCount; }
    // After a successful Decode: one stream per channel, all in one interleaved buffer (stride
    // = channels), to be read only; valid until the next Decode.
    Containers::IVector<IAudioStream>& GetStreams() { return streams; }

private:
    std::vector<unsigned char> block; // the bytes the buffer holds the audio of
    bool decoded = false;
    double sampleRate = 0.0;
    int samplesCount = 0;
    std::vector<float> samples;
    std::vector<CAudioStream> views;
    CAudioStreams streams{0, nullptr, false};
};

} // namespace Velmo::Audio::DSP
