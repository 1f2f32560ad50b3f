/*
 * Checks loading and saving of audio files by round trips through real files in a temporary
 * folder. Most inputs are written with libsndfile from a computed signal, loaded with
 * LoadAudioFile and compared with the same formula, so no sample files are needed. The saving
 * tests build a CAudioData by hand, write it as WAV, then inspect the bytes or load it again. The
 * size limit for decoded audio is shared by the whole process, so a test that changes it has to
 * put it back.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Support/TemporaryFolder.h"
#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/AudioFile.h"
#include "Velmo/Audio/WavFileWriter.h"

using Velmo::Audio::CAudioData;
using Velmo::Audio::CWavFileWriter;
using Velmo::Audio::LoadAudioFile;
using Velmo::Audio::LoadAudioFileWithDirectShow;
using Velmo::Audio::SaveAudioDataToWav;
using Velmo::Audio::DSP::CAudioStream;

namespace
{

// Frame k of channel c of the test signal: distinct ramps well inside -1..1.
float Signal(int c, int k) { return (c == 0 ? 1.0f : -1.0f) * float((k * 37) % 1000) / 1250.0f; }

// Writes `frames` frames of the test signal with libsndfile; false when the format is not
// available.
bool WriteSignal(const std::string& path, int format, int channels, int rate, int frames)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    // The cast comes first so that the product is computed in size_t and not in int.
    std::vector<float> samples(size_t(frames) * channels);
    for (int k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c)
            samples[size_t(k) * channels + c] = Signal(c, k);
    // sf_writef_float counts frames, not single samples, so the result is compared with frames for
    // any channel count.
    const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    // sf_close stands first in the condition so that the file is closed even when the write fell
    // short.
    return sf_close(file) == 0 && ok;
}

// Reads raw bytes without skipping whitespace. A file that cannot be opened gives an empty vector,
// so callers check the size before they index.
std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Restores the process-wide size limit after a test that lowers it.
class CSizeLimit
{
public:
    // The old limit is saved in the initializer list, before the body replaces it.
    explicit CSizeLimit(uint64_t bytes) : saved(Velmo::Audio::GetMaxAudioDataBytes())
    {
        Velmo::Audio::SetMaxAudioDataBytes(bytes);
    }
    // Also runs when a failed ASSERT leaves the test early, so the lowered limit cannot leak into
    // later tests.
    ~CSizeLimit() { Velmo::Audio::SetMaxAudioDataBytes(saved); }

private:
    uint64_t saved;
};

// Builds a planar block: each channel has its own array with stride 1 layout and owns it. Zero
// samples are allowed, since new float[0] is valid, and give a block with channels but no frames.
std::unique_ptr<CAudioData> MakeStereo(int samples, double rate)
{
    auto block = std::make_unique<CAudioData>();
    block->sampleRate = rate;
    block->SetLayout(uint64_t(samples), 2);
    for (int c = 0; c < 2; ++c)
    {
        CAudioStream& channel = block->channels[c];
        channel.data = new float[size_t(samples)];
        channel.owned = true;
        channel.length = samples;
        for (int k = 0; k < samples; ++k)
            channel.data[k] = Signal(c, k);
    }
    return block;
}

} // namespace

TEST(AudioFile, DecodesEveryFormatToFloats)
{
    struct Case
    {
        const char* file;
        int format;
        // Two quantization steps for integer formats, about 0.00006 for 16 bits. Zero for float
        // formats, which must come back exactly.
        double tolerance;
    };
    // Some names differ from the content on purpose of the check: Upper.WAV has a capital
    // extension, while big.wav holds RF64 and wave64-named.wav holds Wave64 under a plain .wav
    // name.
    const Case cases[] = {
        {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2.0 / 32768},
        {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2.0 / 8388608},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0},
        {"Upper.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2.0 / 32768},
        {"big.wav", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, 0.0},
        {"wave64.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 2.0 / 8388608},
        {"wave64-named.wav", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 0.0},
        {"lossless.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2.0 / 32768},
        {"apple.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2.0 / 32768},
        {"apple.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2.0 / 8388608},
    };
    const Velmo::Tests::CTemporaryFolder folder;
    constexpr int Frames = 3000;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.file);
        const std::string path = folder / test.file;
        ASSERT_TRUE(WriteSignal(path, test.format, 2, 32000, Frames));
        // A target rate of 0 keeps the rate of the file, and a null extension leaves the choice to
        // the path.
        const auto block = LoadAudioFile(path.c_str(), 0.0, nullptr, 1);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->GetSampleRate(), 32000.0);
        ASSERT_EQ(block->GetSamplesCount(), Frames);
        ASSERT_EQ(block->GetStreams().GetCount(), 2);
        for (int c = 0; c < 2; ++c)
        {
            const CAudioStream& channel = block->channels[c];
            // The file interleaves its channels, but the loaded block has them apart, each with
            // its own memory.
            EXPECT_TRUE(channel.owned);
            EXPECT_EQ(channel.stride, 1);
            ASSERT_EQ(channel.length, Frames);
            for (int k = 0; k < Frames; ++k)
                ASSERT_NEAR(channel.data[k], Signal(c, k), test.tolerance) << "channel " << c << " frame " << k;
        }
    }
}

TEST(AudioFile, DecodesMp3WhenLibsndfileCan)
{
    const Velmo::Tests::CTemporaryFolder folder;
    const std::string path = folder / "lossy.mp3";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        GTEST_SKIP() << "this libsndfile cannot encode MP3";
    // A 441 Hz tone of amplitude 0.5 on the left, silence on the right.
    std::vector<float> samples(2 * 44100, 0.0f);
    // At 44100 Hz a 441 Hz tone takes exactly 100 frames per cycle.
    for (int k = 0; k < 44100; ++k)
        samples[size_t(2 * k)] = float(0.5 * std::sin(2 * M_PI * 441.0 * k / 44100.0));
    ASSERT_EQ(sf_writef_float(file, samples.data(), 44100), 44100);
    ASSERT_EQ(sf_close(file), 0);

    const auto block = LoadAudioFile(path.c_str(), -1.0, nullptr, 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetSampleRate(), 44100.0);
    ASSERT_EQ(block->GetStreams().GetCount(), 2);
    // Lossy and shifted by the codec's delay: compare levels, not samples.
    const int64_t frames = block->GetSamplesCount();
    // An encoder works in whole blocks and adds padding, so the length is only bounded, between
    // 42052 and 48196 frames.
    EXPECT_GT(frames, 44100 - 2048);
    EXPECT_LT(frames, 44100 + 4096);
    double left = 0, right = 0;
    // Only the middle half is measured, because the codec's delay and padding disturb the ends.
    for (int64_t k = frames / 4; k < 3 * frames / 4; ++k)
    {
        left += double(block->channels[0].data[k]) * block->channels[0].data[k];
        right += double(block->channels[1].data[k]) * block->channels[1].data[k];
    }
    const double n = double(frames / 2);
    // The RMS level of a sine is its amplitude divided by the square root of 2, here about 0.354.
    EXPECT_NEAR(std::sqrt(left / n), 0.5 / std::sqrt(2.0), 0.02);
    EXPECT_LT(std::sqrt(right / n), 0.01);
}

TEST(AudioFile, ConvertsToTheTargetRate)
{
    const Velmo::Tests::CTemporaryFolder folder;
    const std::string wav = folder / "rate.wav", aiff = folder / "rate.aiff";
    ASSERT_TRUE(WriteSignal(wav, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, 44100));
    ASSERT_TRUE(WriteSignal(aiff, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 44100, 44100));
    // Zero and negative target rates both mean no conversion.
    for (double keep : {-1.0, 0.0})
    {
        const auto block = LoadAudioFile(wav.c_str(), keep, nullptr, 1);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->GetSampleRate(), 44100.0);
        EXPECT_EQ(block->GetSamplesCount(), 44100);
    }
    for (const std::string& path : {wav, aiff})
    {
        SCOPED_TRACE(path);
        const auto block = LoadAudioFile(path.c_str(), 48000.0, nullptr, 2);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->GetSampleRate(), 48000.0);
        // One second of sound stays one second: 44100 frames become 48000, with one frame of slack
        // for rounding in the converter.
        EXPECT_NEAR(double(block->GetSamplesCount()), 48000.0, 1.0);
    }
    // The fallback decoder converts too (at medium quality).
    const auto direct = LoadAudioFileWithDirectShow(aiff.c_str(), 22050.0);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->GetSampleRate(), 22050.0);
    EXPECT_NEAR(double(direct->GetSamplesCount()), 22050.0, 1.0);
}

TEST(AudioFile, ExtensionChoosesTheDecoderAndUnreadableFilesFail)
{
    const Velmo::Tests::CTemporaryFolder folder;
    const std::string aiffNamedOdd = folder / "sound.data";
    ASSERT_TRUE(WriteSignal(aiffNamedOdd, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 8000, 100));
    // An unknown extension goes to the fallback decoder, which reads the content.
    EXPECT_NE(LoadAudioFile(aiffNamedOdd.c_str(), 0.0, nullptr, 1), nullptr);
    // The given extension wins over the path's.
    EXPECT_NE(LoadAudioFile(aiffNamedOdd.c_str(), 0.0, ".FLAC", 1), nullptr);

    folder.WriteFile("text.wav", "this is not audio at all, only some text");
    folder.WriteFile("tune.m4a", std::string(600, 'x'));
    folder.WriteFile("empty.flac", "");
    // The first three exist but hold no audio that can be decoded; the last two were never
    // written. Each must give null.
    for (const char* name : {"text.wav", "tune.m4a", "empty.flac", "missing.wav", "no-extension"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(LoadAudioFile((folder / name).c_str(), 0.0, nullptr, 1), nullptr);
    }
    EXPECT_EQ(LoadAudioFile(nullptr, 0.0, nullptr, 1), nullptr);
    EXPECT_EQ(LoadAudioFileWithDirectShow(nullptr, 0.0), nullptr);
}

TEST(AudioFile, RefusesFilesAboveTheSizeLimitAndCountsDecodedFrames)
{
    const Velmo::Tests::CTemporaryFolder folder;
    const std::string path = folder / "second.wav";
    ASSERT_TRUE(WriteSignal(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 8000, 8000));
    {
        // The limit applies to the decoded floats, not to the file: 8000 frames of 2 channels take
        // 64000 bytes in memory, while the 16-bit samples on disk take 32000. One byte less than
        // needed refuses the file.
        const CSizeLimit limit(8000 * 2 * sizeof(float) - 1);
        EXPECT_EQ(LoadAudioFile(path.c_str(), 0.0, nullptr, 1), nullptr);
    }
    {
        // A block of exactly the limit is still accepted.
        const CSizeLimit limit(8000 * 2 * sizeof(float));
        EXPECT_NE(LoadAudioFile(path.c_str(), 0.0, nullptr, 1), nullptr);
    }

    // A truncated file whose header still declares 8000 frames: the block holds the frames
    // that are there.
    std::filesystem::resize_file(path, CWavFileWriter::HeaderSize + 1000 * 2 * 2 + 3);
    // After the header the file keeps 4003 bytes. At 4 bytes per frame that is 1000 frames and 3
    // bytes of an incomplete one, which is dropped.
    const auto block = LoadAudioFile(path.c_str(), 0.0, nullptr, 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetSamplesCount(), 1000);
    EXPECT_EQ(block->channels[1].length, 1000);
    // Checks the last frame that survived, so the cut did not shift or blank the end.
    EXPECT_NEAR(block->channels[1].data[999], Signal(1, 999), 2.0 / 32768);
}

TEST(AudioFile, SavesFloatWav)
{
    const Velmo::Tests::CTemporaryFolder folder;
    const std::string path = folder / "saved.wav";
    // The fractional rate shows that the header gets 44100, cut off and not rounded up to 44101.
    const auto block = MakeStereo(3, 44100.9);
    ASSERT_TRUE(SaveAudioDataToWav(path.c_str(), *block));

    const std::vector<unsigned char> bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 44u + 3 * 2 * 4);
    // Numbers are little-endian: 0x44, 0xAC is 44100. The RIFF size leaves out the first 8 bytes
    // of the file, so 68 bytes in total give 60. The byte rate is 44100 frames of 8 bytes.
    const unsigned char header[44] = {
        'R', 'I', 'F', 'F', 60, 0, 0, 0, 'W', 'A', 'V', 'E',               // RIFF size 36 + 24
        'f', 'm', 't', ' ', 16, 0, 0, 0, 3, 0, 2, 0,                       // IEEE float, 2 channels
        0x44, 0xAC, 0, 0, 0x20, 0x62, 0x05, 0, 8, 0, 32, 0,                // 44100 Hz, 352800 B/s
        'd', 'a', 't', 'a', 24, 0, 0, 0};                                  // 24 bytes of samples
    EXPECT_EQ(std::memcmp(bytes.data(), header, sizeof(header)), 0);
    float frames[6];
    // Copying avoids reading floats through a byte pointer, which could break alignment and
    // aliasing rules.
    std::memcpy(frames, bytes.data() + 44, sizeof(frames));
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(frames[2 * k], Signal(0, k));
        EXPECT_EQ(frames[2 * k + 1], Signal(1, k));
    }

    // What we write, we read back bit for bit.
    const auto back = LoadAudioFile(path.c_str(), 0.0, nullptr, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetSamplesCount(), 3);
    EXPECT_EQ(back->channels[1].data[2], Signal(1, 2));
}

TEST(AudioFile, SavesAnyLayoutAndRefusesEmptyBlocks)
{
    const Velmo::Tests::CTemporaryFolder folder;
    // Interleaved source, with a silent channel: written as zeros.
    CAudioData interleaved;
    interleaved.sampleRate = 8000;
    interleaved.SetLayout(100000, 2);
    float* buffer = new float[200000];
    for (int k = 0; k < 200000; ++k)
        buffer[k] = float(k % 101) / 101.0f;
    for (int c = 0; c < 2; ++c)
    {
        CAudioStream& channel = interleaved.channels[c];
        channel.data = buffer;
        // Both channels point at the same buffer; offset and stride select every second value,
        // starting at 0 or 1.
        channel.offset = c;
        channel.stride = 2;
        channel.length = 100000;
        // Only channel 0 owns the shared buffer. If both did, it would be freed twice.
        channel.owned = c == 0;
    }
    // The buffer still has nonzero values for this channel, so the writer must follow the mark and
    // not the memory.
    interleaved.channels[1].SetSilent(true);
    const std::string path = folder / "interleaved.wav";
    ASSERT_TRUE(SaveAudioDataToWav(path.c_str(), interleaved));
    const auto back = LoadAudioFile(path.c_str(), 0.0, nullptr, 0);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetSamplesCount(), 100000);
    for (int k = 0; k < 100000; ++k)
    {
        // Reads the source buffer again, which is still alive because the block that owns it lasts
        // until the end of the test.
        ASSERT_EQ(back->channels[0].data[k], buffer[2 * k]) << k;
        ASSERT_EQ(back->channels[1].data[k], 0.0f) << k;
    }

    // A block without samples writes nothing at all.
    const std::string empty = folder / "empty.wav";
    EXPECT_FALSE(SaveAudioDataToWav(empty.c_str(), *MakeStereo(0, 48000)));
    // The refusal must come before the file is created, or an empty file would be left behind.
    EXPECT_FALSE(std::filesystem::exists(empty));

    // Further refusals: no path, a folder that does not exist, and a block that never got a
    // layout.
    EXPECT_FALSE(SaveAudioDataToWav(nullptr, *MakeStereo(3, 48000)));
    EXPECT_FALSE(SaveAudioDataToWav((folder / "no-folder/x.wav").c_str(), *MakeStereo(3, 48000)));
    EXPECT_FALSE(SaveAudioDataToWav((folder / "none.wav").c_str(), CAudioData()));
}

TEST(AudioFile, StreamingWriterPatchesSizesAtClose)
{
    const Velmo::Tests::CTemporaryFolder folder;
    const std::string path = folder / "stream.wav";
    CWavFileWriter writer;
    // Zero channels are refused, and the writer stays closed, so Close fails too. The same writer
    // can still be opened afterwards.
    EXPECT_FALSE(writer.Open(path.c_str(), 0, 48000));
    EXPECT_FALSE(writer.Close());
    ASSERT_TRUE(writer.Open(path.c_str(), 1, 48000));
    const float block[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(writer.WriteFrames(block, 4), 4u);
    EXPECT_EQ(writer.GetFramesWritten(), 20u);
    // The file is read only after Close, since the sizes in the header are final only then.
    ASSERT_TRUE(writer.Close());
    EXPECT_FALSE(writer.IsOpen());
    const std::vector<unsigned char> bytes = ReadBytes(path);
    // Five blocks of 4 mono frames are 20 floats, or 80 bytes after the 44 of the header.
    ASSERT_EQ(bytes.size(), 44u + 80u);
    // Bytes 4 and 40 are the low bytes of the RIFF and data sizes. Both sizes, 116 and 80, are
    // below 256, so one byte shows the whole value.
    EXPECT_EQ(bytes[4], 36 + 80);
    EXPECT_EQ(bytes[40], 80);
}

