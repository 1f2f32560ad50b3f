/*
 * Packs float audio into WavPack blocks in memory and unpacks such blocks again. On the encoding
 * side the setters only record settings and mark the context dirty; Encode rebuilds it when
 * needed, interleaves the channels and collects what the library hands to WriteBlock. On the
 * decoding side both entry points go through DecodeInterleaved, which checks the block structure,
 * the stream's format and its checksums before it accepts any samples. WavpackStreamDecode then
 * copies each channel out, while WavpackStreamDecoder exposes strided views of its own buffer.
 */
#include "PluginsFilters/NetMixer/WavpackStreamCoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <wavpack/wavpack.h>

#include "PluginsFilters/NetMixer/NetworkMessages.h"

namespace Velmo::Audio::DSP
{

namespace
{

// Speaker bits in the WAVE channel mask order: mono is front centre (4), stereo is front left and
// right (3), and 6 channels give (1 << 6) - 1 = 0x3F. Only 18 positions are defined, so channels
// beyond them get no speaker bit.
int ChannelMask(int channels)
{
    if (channels == 1)
        return 4;
    if (channels == 2)
        return 3;
    if (channels >= 3 && channels <= 18)
        return (1 << channels) - 1;
    return channels > 18 ? 0x3FFFF : 0;
}

// Frames in a block, from its header ("wvpk", size, version, index and total bytes, then at
// offset 20 the block's sample count); -1 when the bytes are no block header. Stream blocks
// leave the total unknown, so the decoder cannot tell the count itself.
int64_t BlockSamples(const unsigned char* bytes, int64_t length)
{
    // The length test also keeps the read of bytes 20 to 23 inside the buffer.
    if (length < 32 || std::memcmp(bytes, "wvpk", 4) != 0)
        return -1;
    uint32_t count = 0;
    for (int i = 0; i < 4; ++i)
        count |= uint32_t(bytes[20 + i]) << (8 * i);
    return count;
}

// Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24
// would not fit a signed int.
uint32_t Le32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// True when the bytes are whole WavPack blocks, back to back, each with a known version and
// metadata items that stay inside the block. The library's raw decoder trusts the block
// sizes it reads, so a peer's bytes are checked before they reach it.
bool IsWellFormedBlockSequence(const unsigned char* bytes, int64_t length)
{
    constexpr int64_t HeaderSize = 32;
    int64_t at = 0;
    while (at < length)
    {
        if (length - at < HeaderSize || std::memcmp(bytes + at, "wvpk", 4) != 0)
            return false;
        // The size field leaves out the tag and itself, hence the 8. The sum is 64-bit, so a field
        // of 0xFFFFFFFF becomes a huge size that is refused and does not wrap round to 7.
        const int64_t blockSize = int64_t(Le32(bytes + at + 4)) + 8;
        const int version = bytes[at + 8] | bytes[at + 9] << 8;
        if (blockSize < HeaderSize || blockSize > length - at || version < 0x402 || version > 0x410)
            return false;
        // Items are walked up to this block's own end, not the end of the input, so an item cannot
        // reach into the next block.
        const int64_t end = at + blockSize;
        int64_t item = at + HeaderSize;
        while (item < end)
        {
            // The top bit of the id selects a 3-byte length instead of a 1-byte one. Lengths count
            // 16-bit words: length bytes 10 01 00 (hex) mean 0x110 = 272 words, or 544 bytes.
            const unsigned char id = bytes[item];
            int64_t words;
            if (id & 0x80)
            {
                if (end - item < 4)
                    return false;
                words = int64_t(bytes[item + 1]) | int64_t(bytes[item + 2]) << 8 | int64_t(bytes[item + 3]) << 16;
                item += 4;
            }
            else
            {
                if (end - item < 2)
                    return false;
                words = bytes[item + 1];
                item += 2;
            }
            // An item may end exactly at the block's end; one byte more refuses the whole input.
            if (words * 2 > end - item)
                return false;
            item += words * 2;
        }
        at = end;
    }
    // Empty input never enters the loop and is refused here.
    return length > 0;
}

} // namespace

// The mask is computed from the clamped member, not the raw argument; this relies on channels
// being declared before channelMask in the class.
WavpackStreamBaseEncoder::WavpackStreamBaseEncoder(int channels)
    : channels(std::clamp(channels, 1, IO::TCPIO::MaxNetworkChannels)), channelMask(ChannelMask(this->channels))
{
    // This context is not configured yet. As dirty starts out true, the first Encode that passes
    // its sample checks replaces it through Configure.
    context = WavpackOpenFileOutput(&WriteBlock, this, nullptr);
}

WavpackStreamBaseEncoder::~WavpackStreamBaseEncoder()
{
    if (context)
        WavpackCloseFile(context);
}

// Mode 1 and unknown modes add no flag, which is the library's normal quality.
int WavpackStreamBaseEncoder::QualityFlag(int mode)
{
    switch (mode)
    {
    case 0: return CONFIG_FAST_FLAG;
    case 2: return CONFIG_HIGH_FLAG;
    case 3: return CONFIG_VERY_HIGH_FLAG;
    default: return 0;
    }
}

void WavpackStreamBaseEncoder::SetSampleRate(double rate, int samples)
{
    // The clamp comes before the rounding so that the result fits an int; a rate that is not
    // finite becomes 44100.
    const int rounded = std::isfinite(rate) ? int(std::lround(std::clamp(rate, 1.0, 4.0e6))) : 44100;
    if (rounded != sampleRate)
    {
        sampleRate = rounded;
        dirty = true;
    }
    // Encode fills this buffer, so reserving here spares it an allocation for messages of up to
    // this many frames.
    interleaved.reserve(size_t(std::max(samples, 0)) * size_t(channels));
}

void WavpackStreamBaseEncoder::SetLossless(int mode)
{
    // Setting the same mode again leaves dirty alone, so the running context is kept. Leaving
    // lossy mode also shows up as a bitrate other than 0.
    const int newFlags = FlagExtraMode | QualityFlag(mode);
    if (newFlags != flags || bitrate != 0.0f)
        dirty = true;
    flags = newFlags;
    bitrate = 0.0f;
}

void WavpackStreamBaseEncoder::SetLossy(float quality, int mode)
{
    const int newFlags = FlagExtraMode | FlagHybrid | QualityFlag(mode);
    // Quality 0.5 gives 0.5 * 22 + 2 = 13 bits per sample. The clamp holds values for a quality
    // outside 0..1 within 0..24.
    const float newBitrate = std::clamp((1.0f - quality) * 22.0f + 2.0f, 0.0f, 24.0f);
    if (newFlags != flags || newBitrate != bitrate)
        dirty = true;
    flags = newFlags;
    bitrate = newBitrate;
}

// Twice the raw 4 bytes per sample plus 1024 for overhead: 512 stereo frames give 512 * 2 * 8 +
// 1024 = 9216. The floor of 50 is the same as the smallest block Encode configures.
int WavpackStreamBaseEncoder::GetMaxSize(int samples) const { return std::max(samples, 50) * channels * 8 + 1024; }

// Starts a new context from the current settings, because the old one was set up with the previous
// ones. The result is kept in ready by Encode.
bool WavpackStreamBaseEncoder::Configure()
{
    if (context)
        WavpackCloseFile(context);
    context = WavpackOpenFileOutput(&WriteBlock, this, nullptr);
    WavpackConfig config;
    std::memset(&config, 0, sizeof(config));
    config.bits_per_sample = 32;
    config.bytes_per_sample = 4;
    // An exponent of 127 tells the library that the samples are floats with full scale at 1.0.
    config.float_norm_exp = 127;
    config.num_channels = channels;
    config.channel_mask = channelMask;
    config.flags = flags;
    config.xmode = 1;
    config.block_samples = blockSamples;
    config.sample_rate = sampleRate;
    config.bitrate = bitrate;
    // The total length is unknown (-1): this library refuses 0 as a total.
    return context && WavpackSetConfiguration64(context, &config, -1, nullptr) && WavpackPackInit(context);
}

int WavpackStreamBaseEncoder::Encode(Containers::IVector<IAudioStream>& streams, void* destination,
                                     int64_t destinationSize, int samples)
{
    if (samples <= 0 || samples > IO::TCPIO::MaxNetworkSamples)
        return 0;
    // Blocks are configured for at least 50 frames, so going from 20 to 40 frames keeps the
    // context, while going from 256 to 512 rebuilds it.
    const int block = std::max(samples, 50);
    if (block != blockSamples)
    {
        blockSamples = block;
        dirty = true;
    }
    if (dirty)
    {
        // A failed Configure is final: ready stays false and later calls return 0.
        if (!ready)
            return 0;
        ready = Configure();
        dirty = false;
    }
    if (!ready || !destination)
        return 0;
    // The writer state must be in place before packing, because the library calls WriteBlock from
    // inside the pack and flush calls below.
    output = static_cast<unsigned char*>(destination);
    written = 0;
    firstBlock = 0;
    capacity = std::min<int64_t>(GetMaxSize(samples), std::max<int64_t>(destinationSize, 0));
    overflow = false;

    // Zeroed first, so absent channels, null streams and the tail of streams that are too short
    // are coded as silence.
    interleaved.assign(size_t(samples) * size_t(channels), 0);
    const int present = std::min(streams.GetCount(), channels);
    for (int c = 0; c < present; ++c)
    {
        IAudioStream* stream = streams.GetAt(c);
        if (!stream)
            continue;
        const float* from = stream->GetSamples();
        const int stride = stream->GetStride();
        const int length = std::min(stream->GetLength(), samples);
        for (int i = 0; from && i < length; ++i)
        {
            // The library takes float samples as their raw bits in 32-bit integers, so the value
            // is copied bitwise, not converted.
            int32_t bits;
            std::memcpy(&bits, from + ptrdiff_t(i) * stride, sizeof(bits));
            // Frame 3 of channel 1 in stereo lands at 3 * 2 + 1 = 7.
            interleaved[size_t(i) * size_t(channels) + size_t(c)] = bits;
        }
    }
    // The flush pushes the block out now, even when fewer frames than the configured block size
    // were packed.
    const bool packed = WavpackPackSamples(context, interleaved.data(), uint32_t(samples)) && WavpackFlushSamples(context);
    // With no output set, WriteBlock refuses any later call, so nothing is written to the caller's
    // memory after Encode returns.
    output = nullptr;
    // A block that did not fit, or a pack that failed, must not be sent; the context starts
    // afresh for the next message.
    if (!packed || overflow)
    {
        dirty = true;
        return 0;
    }
    return int(written);
}

// Receives finished blocks from the library; id is the encoder passed to WavpackOpenFileOutput.
// Returning 0 reports a write failure.
int WavpackStreamBaseEncoder::WriteBlock(void* id, void* data, int32_t bytes)
{
    auto* self = static_cast<WavpackStreamBaseEncoder*>(id);
    if (self->overflow || bytes <= 0 || !data || !self->output)
        return 0;
    const int64_t room = self->capacity - self->written;
    const int64_t copied = std::min<int64_t>(bytes, room);
    std::memcpy(self->output + self->written, data, size_t(std::max<int64_t>(copied, 0)));
    if (self->written == 0)
        self->firstBlock = bytes;
    // Counts on across calls, so several blocks of one message lie back to back, the layout
    // IsWellFormedBlockSequence accepts.
    self->written += std::max<int64_t>(copied, 0);
    if (copied < bytes)
    {
        // Stays set until the next Encode resets it, so a later, smaller block cannot be appended
        // behind a truncated one.
        self->overflow = true;
        return 0;
    }
    return 1;
}

namespace
{

// Decodes a checked block into `interleaved` (grown as needed, never shrunk): every channel's
// samples in turn, non-finite ones as 0, what the decoder did not return as zeros. False when
// the block is refused.
bool DecodeInterleaved(const void* bytes, int64_t length, std::vector<float>& interleaved, int& channels, double& rate,
                       int& frames)
{
    if (!bytes || length <= 0 || length > int64_t(IO::TCPIO::MaxFrameLength) ||
        !IsWellFormedBlockSequence(static_cast<const unsigned char*>(bytes), length))
        return false;
    // The raw decoder takes a non-const pointer but only reads the block.
    char error[80] = {};
    WavpackContext* context = WavpackOpenRawDecoder(const_cast<void*>(bytes), int32_t(length), nullptr, 0, 0, error, 0, 0);
    if (!context)
        return false;
    bool ok = false;
    channels = WavpackGetNumChannels(context);
    rate = double(WavpackGetSampleRate(context));
    int64_t samples = WavpackGetNumSamples64(context);
    // The encoder here writes streams of unknown total, which the library reports as -1; the count
    // then comes from the first block's header.
    if (samples < 0)
        samples = BlockSamples(static_cast<const unsigned char*>(bytes), length);
    // Checked before the buffer is sized, since the channel and sample counts come from the
    // received bytes.
    const bool sane = (WavpackGetMode(context) & MODE_FLOAT) && WavpackGetBytesPerSample(context) == 4 && channels >= 1 &&
                      channels <= IO::TCPIO::MaxNetworkChannels && rate >= IO::TCPIO::MinNetworkSampleRate &&
                      rate <= IO::TCPIO::MaxNetworkSampleRate && samples >= 1 && samples <= IO::TCPIO::MaxNetworkSamples;
    if (sane)
    {
        const size_t values = size_t(samples) * size_t(channels);
        if (interleaved.size() < values)
            interleaved.resize(values);
        // The library writes the float samples' bits as 32-bit words.
        static_assert(sizeof(float) == sizeof(int32_t));
        const uint32_t got =
            WavpackUnpackSamples(context, reinterpret_cast<int32_t*>(interleaved.data()), uint32_t(samples));
        // A checksum mismatch shows up in the error count only after unpacking, so by then the
        // buffer's old content is already overwritten.
        if (WavpackGetNumErrors(context) == 0 && got <= uint64_t(samples))
        {
            float* data = interleaved.data();
            const size_t returned = size_t(got) * size_t(channels);
            for (size_t i = 0; i < returned; ++i)
            {
                uint32_t bits;
                std::memcpy(&bits, data + i, sizeof(bits));
                // All exponent bits set means infinity or NaN: 0x7F800000 is infinity and is
                // zeroed, 1.0 is 0x3F800000 and passes.
                if ((bits & 0x7F800000u) == 0x7F800000u)
                    data[i] = 0.0f;
            }
            // The buffer is reused, so without this the missing frames would replay audio of an
            // earlier block.
            std::fill(data + returned, data + values, 0.0f);
            frames = int(samples);
            ok = true;
        }
    }
    // Reached by accepted and refused blocks alike, so the context is closed either way.
    WavpackCloseFile(context);
    return ok;
}

} // namespace

std::unique_ptr<CAudioData> WavpackStreamDecode(const void* bytes, int64_t length)
{
    // The decoder's interleaved output, kept per thread between blocks (a stream's blocks are
    // all alike): only grows.
    thread_local std::vector<float> unpacked;
    int channels = 0, samples = 0;
    double rate = 0.0;
    if (!DecodeInterleaved(bytes, length, unpacked, channels, rate, samples))
        return nullptr;
    auto audio = std::make_unique<CAudioData>();
    audio->sampleRate = rate;
    audio->SetLayout(uint64_t(samples), channels);
    for (int c = 0; c < channels; ++c)
    {
        CAudioStream& stream = audio->channels[c];
        stream.data = new float[size_t(samples)];
        stream.owned = true;
        stream.length = samples;
        // Starts at the channel's first sample and steps one frame at a time: channel 1 of stereo
        // reads 1, 3, 5 and so on.
        const float* from = unpacked.data() + c;
        for (int i = 0; i < samples; ++i, from += channels)
            stream.data[i] = *from;
    }
    return audio;
}

bool WavpackStreamDecoder::Decode(const void* bytes, int64_t length)
{
    // The cheap length comparison comes first; the bytes are compared only when the sizes match.
    if (decoded && bytes && length > 0 && size_t(length) == block.size() && std::memcmp(bytes, block.data(), block.size()) == 0)
        return true;
    // Cleared before decoding, because a refused block may already have overwritten the samples
    // that the old views show.
    decoded = false;
    streams.count = 0;
    int channels = 0;
    if (!DecodeInterleaved(bytes, length, samples, channels, sampleRate, samplesCount))
        return false;
    // Remembered only after success, so the repeat test above compares against the block whose
    // audio is in the buffer.
    block.assign(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + length);
    if (views.size() < size_t(channels))
        views.resize(size_t(channels));
    // The views are set up anew for each decoded block, as the sample buffer may have moved when
    // it grew and the channel count may differ. The views vector never shrinks; streams.count
    // tells how many are valid.
    for (int c = 0; c < channels; ++c)
    {
        CAudioStream& view = views[size_t(c)];
        view.data = samples.data();
        view.offset = c;
        view.stride = channels;
        view.length = samplesCount;
        view.owned = false;
        view.silent = false;
    }
    streams.streams = views.data();
    streams.count = channels;
    decoded = true;
    return true;
}

} // namespace Velmo::Audio::DSP
