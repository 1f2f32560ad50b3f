/*
 * Sends generated audio through the WavPack encoder and decoder used for network blocks, and
 * checks what comes back. Fill makes a repeatable signal, Encode turns a block of it into bytes,
 * and the tests decode those bytes and compare samples, counts and rates with the source. Lossless
 * results are compared by bit pattern, lossy ones by largest error. Other tests pin the encoder's
 * derived settings, the refusal of damaged or unsuitable input, and the reuse of an encoder or a
 * stream decoder after a failure.
 */
#include "PluginsFilters/NetMixer/WavpackStreamCoding.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <wavpack/wavpack.h>

#include "AudioBlock.h"

namespace Velmo::Audio::DSP
{
namespace
{

using IO::TCPIO::Testing::CAudioBlock;

// Deterministic noise with a sine on top, in [-1, 1], plus exact zeros and tiny values that
// a float codec must keep bit for bit.
void Fill(CAudioBlock& block)
{
    // The seed restarts on every call, so two blocks of the same shape get identical samples. It
    // carries on from one channel to the next, so the channels differ.
    uint32_t seed = 12345;
    for (size_t c = 0; c < block.data.size(); ++c)
        for (size_t i = 0; i < block.data[c].size(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // The shift leaves 24 bits, 0 to 16777215. Subtracting 8388608 centres them and
            // dividing by 16777216 gives noise from -0.5 to just under 0.5, which with the sine of
            // amplitude 0.5 stays within [-1, 1].
            const float noise = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
            block.data[c][i] = 0.5f * std::sin(0.01f * float(i) * float(c + 1)) + noise;
        }
    // Channel 0 must have at least six samples for these writes. Negative zero equals zero under
    // ==, so only a bitwise comparison shows whether its sign survived.
    block.data[0][3] = 0.0f;
    block.data[0][4] = 1e-30f;
    block.data[0][5] = -0.0f;
}

std::vector<unsigned char> Encode(WavpackStreamBaseEncoder& encoder, CAudioBlock& block, int samples)
{
    // The buffer gets the encoder's own upper bound, then shrinks to the bytes written. A return
    // of 0, the encoder's failure result, becomes an empty vector.
    std::vector<unsigned char> out(size_t(encoder.GetMaxSize(samples)));
    const int bytes = encoder.Encode(block.streams, out.data(), int64_t(out.size()), samples);
    out.resize(size_t(bytes));
    return out;
}

TEST(WavpackStreamCoding, LosslessRoundTripIsBitExactButForNonFiniteSamples)
{
    for (int samples : {256, 1024})
        for (int channels : {1, 2, 5})
        {
            SCOPED_TRACE(testing::Message() << samples << " samples, " << channels << " channels");
            WavpackStreamSingleFrameEncoder encoder(channels);
            encoder.SetSampleRate(44100.0, samples);
            encoder.SetLossless(3);
            CAudioBlock block(channels, samples);
            Fill(block);
            // What a float codec carries but the mixer must not play: decoded as 0.
            block.data.back()[6] = std::nanf("");
            block.data.back()[7] = -HUGE_VALF;
            // The copy is taken after the bad samples are written, then only those two are zeroed,
            // so every other sample must match exactly. Indices 6 and 7 avoid the special values
            // at 3 to 5, which matters for mono, where the first and last channel are the same.
            std::vector<std::vector<float>> expected = block.data;
            expected.back()[6] = expected.back()[7] = 0.0f;
            const auto bytes = Encode(encoder, block, samples);
            ASSERT_GT(bytes.size(), 0u);
            auto audio = WavpackStreamDecode(bytes.data(), int64_t(bytes.size()));
            ASSERT_TRUE(audio);
            EXPECT_EQ(audio->sampleRate, 44100.0);
            EXPECT_EQ(audio->samplesCount, uint64_t(samples));
            ASSERT_EQ(audio->channels.GetSize(), channels);
            for (int c = 0; c < channels; ++c)
                EXPECT_EQ(std::memcmp(audio->channels[c].GetSamples(), expected[size_t(c)].data(),
                                      size_t(samples) * sizeof(float)),
                          0);
            // The encoder is reused for the next message.
            EXPECT_GT(Encode(encoder, block, samples).size(), 0u);
        }
}

TEST(WavpackStreamCoding, LossyCodingStaysClose)
{
    WavpackStreamSingleFrameEncoder encoder(2);
    encoder.SetSampleRate(48000.0, 512);
    encoder.SetLossy(0.0f, 3); // 24 bits per sample
    CAudioBlock block(2, 512);
    Fill(block);
    const auto bytes = Encode(encoder, block, 512);
    auto audio = WavpackStreamDecode(bytes.data(), int64_t(bytes.size()));
    ASSERT_TRUE(audio);
    // Tracks the largest absolute error over both channels, so a single bad sample fails the test
    // even if the average is good.
    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            worst = std::max(worst, double(std::fabs(audio->channels[c].GetSamples()[i] - block.data[size_t(c)][size_t(i)])));
    EXPECT_LT(worst, 0.01);
}

TEST(WavpackStreamCoding, SettingsFollowTheModeAndQuality)
{
    WavpackStreamSingleFrameEncoder encoder(2);
    EXPECT_EQ(encoder.GetFlags(), 0x2001000);
    EXPECT_EQ(encoder.GetMaxSize(32), 1824);
    EXPECT_EQ(encoder.GetChannelMask(), 3);
    // A higher first argument means fewer bits: 1.0 gives 2 per sample and 0.0 gives 24. The flags
    // are the same at both ends and differ from the lossless ones only in bit 0x8.
    encoder.SetLossy(1.0f, 3);
    EXPECT_EQ(encoder.GetBitrate(), 2.0f);
    EXPECT_EQ(encoder.GetFlags(), 0x2001008);
    encoder.SetLossy(0.0f, 3);
    EXPECT_EQ(encoder.GetBitrate(), 24.0f);
    EXPECT_EQ(encoder.GetFlags(), 0x2001008);
    CAudioBlock block(2, 64);
    // Encoded only for its side effect: it clears the dirty state, so that the mode change after
    // it can be seen to set it again.
    Encode(encoder, block, 64);
    EXPECT_FALSE(encoder.IsDirty());
    encoder.SetLossless(3);
    EXPECT_TRUE(encoder.IsDirty());
    EXPECT_EQ(encoder.GetBitrate(), 0.0f);
    const struct
    {
        // Mono maps to 4, the front centre speaker, and not to the lowest bit. The larger counts
        // set one low bit per channel up to 18 bits, so 19 channels give the same 0x3FFFF as 18.
        int channels, mask;
    } masks[] = {{1, 4}, {3, 7}, {18, (1 << 18) - 1}, {19, 0x3FFFF}};
    for (const auto& m : masks)
        EXPECT_EQ(WavpackStreamSingleFrameEncoder(m.channels).GetChannelMask(), m.mask);
}

TEST(WavpackStreamCoding, ShortMonoBlockIsOneBlockOfFiftySamples)
{
    WavpackStreamSingleFrameEncoder encoder(1);
    encoder.SetSampleRate(44100.0, 10);
    CAudioBlock block(1, 10);
    Fill(block);
    const auto bytes = Encode(encoder, block, 10);
    // Ten samples are coded as a block of 50, yet decoding must report the original 10 and not the
    // padded length.
    EXPECT_EQ(encoder.GetBlockSamples(), 50);
    auto audio = WavpackStreamDecode(bytes.data(), int64_t(bytes.size()));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->samplesCount, 10u);
    EXPECT_EQ(std::memcmp(audio->channels[0].GetSamples(), block.data[0].data(), 10 * sizeof(float)), 0);
}

TEST(WavpackStreamCoding, CorruptOrForeignBlocksDecodeToNothing)
{
    WavpackStreamSingleFrameEncoder encoder(2);
    encoder.SetSampleRate(44100.0, 256);
    CAudioBlock block(2, 256);
    Fill(block);
    const auto good = Encode(encoder, block, 256);
    // A WavPack block header takes 32 bytes. With more than 64 bytes in all, the middle byte
    // changed below has index 32 or higher, so the damage falls in the body and not in the header.
    ASSERT_GT(good.size(), 64u);

    auto flipped = good;
    flipped[flipped.size() / 2] ^= 0x5A; // caught by the block checksum
    EXPECT_FALSE(WavpackStreamDecode(flipped.data(), int64_t(flipped.size())));
    EXPECT_FALSE(WavpackStreamDecode(good.data(), int64_t(good.size() / 2)));
    EXPECT_FALSE(WavpackStreamDecode(good.data(), 0));
    EXPECT_FALSE(WavpackStreamDecode(nullptr, 10));
    // Starts with the real WavPack block identifier, and with its terminating zero is 33 bytes,
    // enough for a whole header. The refusal therefore can't rest on a wrong identifier or on too
    // few bytes for a header.
    const char garbage[] = "wvpk garbage that is not a block";
    EXPECT_FALSE(WavpackStreamDecode(garbage, sizeof(garbage)));

    // A block of 16-bit integer samples is not a network audio block.
    struct SOut
    {
        std::vector<unsigned char> bytes;
        // WavPack hands back the pointer given when the output was opened as id. A nonzero return
        // tells it that the write succeeded.
        static int Write(void* id, void* data, int32_t count)
        {
            auto* self = static_cast<SOut*>(id);
            self->bytes.insert(self->bytes.end(), static_cast<unsigned char*>(data),
                               static_cast<unsigned char*>(data) + count);
            return 1;
        }
    } out;
    WavpackContext* context = WavpackOpenFileOutput(&SOut::Write, &out, nullptr);
    WavpackConfig config{};
    config.bits_per_sample = 16;
    config.bytes_per_sample = 2;
    config.num_channels = 1;
    config.channel_mask = 4;
    config.sample_rate = 44100;
    // The -1 says that the total sample count is not known in advance.
    ASSERT_TRUE(WavpackSetConfiguration64(context, &config, -1, nullptr));
    ASSERT_TRUE(WavpackPackInit(context));
    std::vector<int32_t> pcm(100, 1000);
    ASSERT_TRUE(WavpackPackSamples(context, pcm.data(), 100));
    // Samples are buffered until a block is full, so without the flush these 100 might not reach
    // the output before the context is closed.
    ASSERT_TRUE(WavpackFlushSamples(context));
    WavpackCloseFile(context);
    // Makes sure there is a block to refuse, since empty input is refused anyway.
    ASSERT_FALSE(out.bytes.empty());
    EXPECT_FALSE(WavpackStreamDecode(out.bytes.data(), int64_t(out.bytes.size())));
}

TEST(WavpackStreamCoding, BlockThatDoesNotFitIsAFailure)
{
    WavpackStreamSingleFrameEncoder encoder(2);
    encoder.SetSampleRate(44100.0, 1024);
    CAudioBlock block(2, 1024);
    Fill(block);
    std::vector<unsigned char> out(size_t(encoder.GetMaxSize(1024)));
    const int needed = encoder.Encode(block.streams, out.data(), int64_t(out.size()), 1024);
    // Keeps half of the size at 50 bytes or more, so the short buffer still has room for a header
    // and the encoder runs out of space later on.
    ASSERT_GT(needed, 100);
    // Far too short: the part that fitted must not pass for a block.
    EXPECT_EQ(encoder.Encode(block.streams, out.data(), needed / 2, 1024), 0);
    EXPECT_EQ(encoder.Encode(block.streams, nullptr, 0, 1024), 0);
    // The encoder recovers for the next message, and its block decodes.
    const int again = encoder.Encode(block.streams, out.data(), int64_t(out.size()), 1024);
    ASSERT_GT(again, 0);
    auto audio = WavpackStreamDecode(out.data(), again);
    ASSERT_TRUE(audio);
    EXPECT_EQ(std::memcmp(audio->channels[1].GetSamples(), block.data[1].data(), 1024 * sizeof(float)), 0);
}

TEST(WavpackStreamCoding, StreamDecoderMatchesOneOffDecodingAcrossBlocks)
{
    // Blocks of one stream in turn: new audio, the same block again (a silent sender's), a
    // refused block, a different shape, and the first block once more. The decoder keeps one
    // interleaved buffer; every block it takes must read as the one-off decoding reads it.
    WavpackStreamSingleFrameEncoder stereo(2), five(5);
    stereo.SetSampleRate(48000.0, 256);
    stereo.SetLossless(3);
    five.SetSampleRate(44100.0, 64);
    five.SetLossless(3);
    CAudioBlock a(2, 256), b(2, 256), silent(2, 256), wide(5, 64);
    Fill(a);
    Fill(b);
    Fill(wide);
    // Both blocks were filled alike, so this one sample is what makes the second differ from the
    // first.
    b.data[1][10] = 0.25f;
    a.data[0][20] = std::nanf("");
    const auto first = Encode(stereo, a, 256);
    const auto second = Encode(stereo, b, 256);
    const auto quiet = Encode(stereo, silent, 256);
    const auto other = Encode(five, wide, 64);
    auto corrupt = second;
    corrupt[corrupt.size() / 2] ^= 0x5A;
    // The refused block at index 4 is followed by a good one. Index 6 switches from 2 channels of
    // 256 samples to 5 of 64, and index 7 switches back, so leftovers of an earlier shape would
    // show up.
    const std::vector<unsigned char>* sequence[] = {&first, &second, &quiet, &quiet, &corrupt, &second,
                                                     &other, &first,  &first, &quiet};
    WavpackStreamDecoder decoder;
    for (size_t k = 0; k < std::size(sequence); ++k)
    {
        SCOPED_TRACE(testing::Message() << "block " << k);
        const auto& bytes = *sequence[k];
        const auto expected = WavpackStreamDecode(bytes.data(), int64_t(bytes.size()));
        ASSERT_EQ(decoder.Decode(bytes.data(), int64_t(bytes.size())), expected != nullptr);
        if (!expected)
        {
            // After a refusal the decoder must offer no streams, or a caller could play the
            // previous block again.
            EXPECT_EQ(decoder.GetStreams().GetCount(), 0);
            continue;
        }
        EXPECT_EQ(decoder.GetSampleRate(), expected->sampleRate);
        ASSERT_EQ(uint64_t(decoder.GetSamplesCount()), expected->samplesCount);
        ASSERT_EQ(decoder.GetStreams().GetCount(), expected->channels.GetSize());
        for (int c = 0; c < expected->channels.GetSize(); ++c)
        {
            IAudioStream* stream = decoder.GetStreams().GetAt(c);
            ASSERT_EQ(stream->GetLength(), decoder.GetSamplesCount());
            // The decoder's channels share one interleaved buffer, so neighbouring samples of a
            // channel lie a stride apart: with a stride of 5, sample 3 is 15 floats in. The
            // one-off result is contiguous, hence a bitwise comparison sample by sample.
            for (int i = 0; i < decoder.GetSamplesCount(); ++i)
                ASSERT_EQ(std::memcmp(stream->GetSamples() + ptrdiff_t(i) * stream->GetStride(),
                                      expected->channels[c].GetSamples() + i, sizeof(float)),
                          0)
                    << "channel " << c << " sample " << i;
        }
    }
}

} // namespace
} // namespace Velmo::Audio::DSP
