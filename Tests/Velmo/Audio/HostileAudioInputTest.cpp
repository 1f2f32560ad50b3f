// Audio data records and audio files as a hostile peer or a broken disk would hand them over:
// declared lengths far beyond the bytes present, NaN samples, special files, saves that fail
// part way, recordings cut before their header was completed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Support/ChildMemoryCap.h"
#include "Support/TemporaryFolder.h"
#include "Support/UnblockablePipe.h"
#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/AudioDataSerialization.h"
#include "Velmo/Audio/AudioFile.h"
#include "Velmo/Audio/WavFileWriter.h"
#include "Velmo/Serialization/MemDataObject.h"

using Velmo::Audio::CAudioData;
using Velmo::Audio::CWavFileWriter;
using Velmo::Audio::LoadAudioFile;
using Velmo::Audio::ReadAudioData;
using Velmo::Audio::SaveAudioDataToWav;
using Velmo::Serialization::CMemDataObject;
using Velmo::Tests::CTemporaryFolder;

namespace
{

// Caps a resource of this process, then runs `work`.
template <class Work>
bool CappedRun(int resource, rlim_t limit, Work work)
{
    const rlimit cap{limit, limit};
    setrlimit(resource, &cap);
    return work();
}

// Runs `load` in a child process whose memory is capped at 1 GiB, far below what the declared
// lengths would take: the child must come back with a null result, not die of an allocation
// failure or take the memory.
template <class Load>
void ExpectRefusedWithinMemory(Load load)
{
    const auto capped = [&] {
        Velmo::Tests::CapChildMemory(size_t(1) << 30);
        return load();
    };
    EXPECT_EXIT(std::_Exit(capped() ? 1 : 0), ::testing::ExitedWithCode(0), "");
}

// One planar mono channel whose record declares `samples` samples.
CMemDataObject PlanarRecord(int64_t samples, bool silent)
{
    CMemDataObject record;
    record.WriteInt("channelsCount", 1);
    record.WriteInt64("samplesCount", samples);
    record.WriteDouble("sampleRate", 48000.0);
    record.WriteBool("interleaved", false);
    record.WriteBool("audioChannel0Silent", silent);
    record.WriteInt("audioChannel0Increment", 1);
    return record;
}

// A FLAC stream header (no frames) declaring 2^29 frames of 16-bit mono at 44100 Hz.
std::string HugeFlacHeader()
{
    const unsigned char bytes[] = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34,
                                   0x10, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0,           // block and frame sizes
                                   0x0A, 0xC4, 0x40, 0xF0, 0x20, 0x00, 0x00, 0x00,     // rate, mono, 16 bits, 2^29
                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};    // MD5
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

void Put32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

// A mono 32-bit float WAV file of `frames` frames (sample k = k / 1000) whose header declares
// `declaredFrames`, optionally followed by `trailer`.
std::string FloatWav(int frames, uint32_t declaredFrames, const std::string& trailer = std::string())
{
    std::string bytes(44, '\0');
    std::memcpy(&bytes[0], "RIFF", 4);
    std::memcpy(&bytes[8], "WAVEfmt ", 8);
    Put32(bytes, 16, 16);
    bytes[20] = 3;
    bytes[22] = 1;
    Put32(bytes, 24, 1000);
    Put32(bytes, 28, 4000);
    bytes[32] = 4;
    bytes[34] = 32;
    std::memcpy(&bytes[36], "data", 4);
    Put32(bytes, 40, declaredFrames * 4);
    Put32(bytes, 4, 36 + declaredFrames * 4 + uint32_t(trailer.size()));
    for (int k = 0; k < frames; ++k)
    {
        const float sample = float(k) / 1000.0f;
        bytes.append(reinterpret_cast<const char*>(&sample), 4);
    }
    return bytes + trailer;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<CAudioData> Ramp(int samples)
{
    auto block = std::make_unique<CAudioData>();
    block->sampleRate = 1000;
    block->SetLayout(uint64_t(samples), 1);
    block->channels[0].data = new float[size_t(samples)];
    block->channels[0].owned = true;
    block->channels[0].length = samples;
    for (int k = 0; k < samples; ++k)
        block->channels[0].data[k] = float(k) / 1000.0f;
    return block;
}

} // namespace

TEST(HostileAudioInput, RecordDeclaringMoreSamplesThanItHoldsIsRefusedBeforeAllocating)
{
    // 500 million samples declared, none present: planar, then silent planar, then silent
    // interleaved (no sample value backs any of them).
    ExpectRefusedWithinMemory([] { return ReadAudioData(PlanarRecord(500000000, false), nullptr) != nullptr; });
    ExpectRefusedWithinMemory([] { return ReadAudioData(PlanarRecord(500000000, true), nullptr) != nullptr; });
    ExpectRefusedWithinMemory([] {
        CMemDataObject record = PlanarRecord(500000000, false);
        record.WriteBool("interleaved", true);
        record.WriteBool("silent", true);
        record.WriteInt64("interleavedDataLength", 500000000);
        record.WriteInt("audioChannel0Offset", 0);
        return ReadAudioData(record, nullptr) != nullptr;
    });
    // A short silent channel beside real samples still reads.
    CMemDataObject ok = PlanarRecord(4, true);
    EXPECT_NE(ReadAudioData(ok, nullptr), nullptr);
}

TEST(HostileAudioInput, FileDeclaringHugeLengthTakesOnlyWhatItDecodes)
{
    const CTemporaryFolder folder;
    folder.WriteFile("huge.flac", HugeFlacHeader());
    const std::string path = folder / "huge.flac";
    ExpectRefusedWithinMemory([&] {
        auto block = LoadAudioFile(path.c_str(), 0.0, nullptr, 1);
        return block != nullptr && block->GetSamplesCount() > 0;
    });
}

TEST(HostileAudioInput, NonFiniteSamplesBecomeZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float samples[4] = {0.5f, std::nanf(""), inf, -inf};

    CMemDataObject record = PlanarRecord(4, false);
    record.WriteBinary("audioChannel0Samples", samples, sizeof(samples));
    auto block = ReadAudioData(record, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->channels[0].data[0], 0.5f);
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(block->channels[0].data[k], 0.0f) << k;

    CMemDataObject interleaved = PlanarRecord(4, false);
    interleaved.WriteBool("interleaved", true);
    interleaved.WriteBinary("samples", samples, sizeof(samples));
    interleaved.WriteInt("audioChannel0Offset", 0);
    block = ReadAudioData(interleaved, nullptr);
    ASSERT_NE(block, nullptr);
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(block->channels[0].data[k], 0.0f) << k;

    const CTemporaryFolder folder;
    std::string wav = FloatWav(4, 4);
    std::memcpy(&wav[44], samples, sizeof(samples));
    folder.WriteFile("nan.wav", wav);
    block = LoadAudioFile((folder / "nan.wav").c_str(), 0.0, nullptr, 1);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->GetSamplesCount(), 4);
    EXPECT_EQ(block->channels[0].data[0], 0.5f);
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(block->channels[0].data[k], 0.0f) << k;
}

TEST(HostileAudioInput, SpecialFilesAreRefusedWithoutBlocking)
{
    const CTemporaryFolder folder;
    std::filesystem::create_directory(folder / "folder.wav");
    for (const char* name : {"pipe.wav", "pipe.flac", "pipe.aiff"})
        ASSERT_EQ(mkfifo((folder / name).c_str(), 0600), 0);
    for (const char* name : {"pipe.wav", "pipe.flac", "pipe.aiff", "folder.wav"})
    {
        SCOPED_TRACE(name);
        const std::string path = folder / name;
        bool refused = false;
        EXPECT_TRUE(Velmo::Tests::RunsWithoutBlockingOn(
            path,
            [path] {
                return LoadAudioFile(path.c_str(), 0.0, nullptr, 1) == nullptr;
            },
            refused));
        EXPECT_TRUE(refused);
    }
}

TEST(HostileAudioInput, FailedWavSaveKeepsThePreviousFile)
{
    const CTemporaryFolder folder;
    const std::string path = folder / "take.wav";
    ASSERT_TRUE(SaveAudioDataToWav(path.c_str(), *Ramp(100)));
    const std::string previous = ReadAll(path);

    // An empty block writes nothing.
    EXPECT_FALSE(SaveAudioDataToWav(path.c_str(), *Ramp(0)));
    EXPECT_EQ(ReadAll(path), previous);

    // A save cut by a full disk (here a file size limit) fails and leaves the file whole.
    const auto save = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        return SaveAudioDataToWav(path.c_str(), *Ramp(100000));
    };
    EXPECT_EXIT(std::_Exit(CappedRun(RLIMIT_FSIZE, 20000, save) ? 1 : 0), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadAll(path), previous);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);

    // A complete save replaces it.
    ASSERT_TRUE(SaveAudioDataToWav(path.c_str(), *Ramp(50)));
    EXPECT_EQ(LoadAudioFile(path.c_str(), 0.0, nullptr, 1)->GetSamplesCount(), 50);
}

TEST(HostileAudioInput, RecordingKeepsItsHeaderCurrentAndCutFilesAreRecovered)
{
    const CTemporaryFolder folder;
    const std::string path = folder / "recording.wav";
    const std::string moved = folder / "moved.wav";
    const std::string victim = folder / "victim.txt";
    folder.WriteFile("victim.txt", "kept");
    {
        // The recording goes into the file claimed for it, even when its name is taken over
        // by a link afterwards.
        const int claimed = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(claimed, 0);
        ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
        ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
        CWavFileWriter writer;
        ASSERT_TRUE(writer.OpenRecording(claimed, 1, 1000));
        std::vector<float> block(100, 0.25f);
        for (int i = 0; i < 25; ++i)
            ASSERT_EQ(writer.WriteFrames(block.data(), 100), 100u);
        // Still open, as at a crash: the header counts every whole second written.
        const auto cut = LoadAudioFile(moved.c_str(), 0.0, nullptr, 1);
        ASSERT_NE(cut, nullptr);
        EXPECT_GE(cut->GetSamplesCount(), 2000);
        writer.Discard();
        EXPECT_EQ(ReadAll(victim), "kept");
    }
    {
        // A writer given a path replaces the file only when closed whole.
        CWavFileWriter writer;
        ASSERT_TRUE(writer.Open(moved.c_str(), 1, 1000));
        const std::vector<float> block(3000, 0.5f);
        ASSERT_EQ(writer.WriteFrames(block.data(), 3000), 3000u);
        EXPECT_LT(LoadAudioFile(moved.c_str(), 0.0, nullptr, 1)->GetSamplesCount(), 3000);
        writer.Discard();
        EXPECT_LT(LoadAudioFile(moved.c_str(), 0.0, nullptr, 1)->GetSamplesCount(), 3000);
        ASSERT_TRUE(writer.Open(moved.c_str(), 1, 1000));
        ASSERT_EQ(writer.WriteFrames(block.data(), 3000), 3000u);
        ASSERT_TRUE(writer.Close());
        EXPECT_EQ(LoadAudioFile(moved.c_str(), 0.0, nullptr, 1)->GetSamplesCount(), 3000);
    }

    struct Case
    {
        const char* name;
        int frames;
        uint32_t declared;
        std::string trailer;
        int expected;
    };
    const Case cases[] = {
        {"sizes-zero.wav", 3000, 0, "", 3000},
        {"sizes-short.wav", 3000, 1000, "", 3000},
        {"complete.wav", 3000, 3000, "", 3000},
        // A chunk after the samples is no sample data.
        {"with-list.wav", 3000, 3000, std::string("LIST\4\0\0\0INFO", 12), 3000},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        folder.WriteFile(test.name, FloatWav(test.frames, test.declared, test.trailer));
        const auto block = LoadAudioFile((folder / test.name).c_str(), 0.0, nullptr, 1);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(block->GetSamplesCount(), test.expected);
        EXPECT_EQ(block->channels[0].data[test.expected - 1], float(test.expected - 1) / 1000.0f);
    }
}
