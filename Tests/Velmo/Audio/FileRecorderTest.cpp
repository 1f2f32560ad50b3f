/*
 * Checks an effect that passes audio through while queueing it, and its command, RunWorker, which
 * takes the queue and writes WAV files. Most tests use a Rig whose pool has no threads, so files
 * are opened, written and closed only where the test calls the command. A change of record mode or
 * host state is noticed by the next processed block and reaches the file at the next command run.
 * The input samples are numbered, so a file's content tells exactly which part of the input was
 * recorded.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EffectTestSupport.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/Audio/DSP/FilterChain.h"
#include "Velmo/Audio/DSP/Filters/FileRecorder.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/System/WorkerThreadsPool.h"

using namespace FilterTest;
using Velmo::Audio::DSP::Filters::CFileRecorder;
namespace fs = std::filesystem;

namespace
{
// What ReadWav found. `valid` stays false and `samples` empty when the header does not fit, though
// some of the other fields may be filled by then and serve in failure messages.
struct WavFile
{
    bool valid = false;
    int channels = 0;
    uint32_t sampleRate = 0;
    uint32_t riffSize = 0;
    uint32_t dataSize = 0;
    uint64_t fileSize = 0;
    std::vector<float> samples; // interleaved, as many as the header declares
};

// Assembles a little-endian number whatever the byte order of the machine: 44 AC 00 00 in hex
// gives 44100. The top byte is cast first, because shifting it by 24 as an int could run into the
// sign bit.
uint32_t Read32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// Accepts only the plain layout with a 44-byte header and the data chunk at byte 36. A file that
// is missing or shorter than that comes back with `valid` false.
WavFile ReadWav(const std::string& path)
{
    WavFile wav;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    wav.fileSize = bytes.size();
    // The size is tested first, so the fixed offsets used from here on lie inside the buffer.
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0 || std::memcmp(bytes.data() + 36, "data", 4) != 0)
        return wav;
    wav.riffSize = Read32(&bytes[4]);
    wav.channels = bytes[22] | bytes[23] << 8;
    wav.sampleRate = Read32(&bytes[24]);
    wav.dataSize = Read32(&bytes[40]);
    // Format tag 3 is IEEE float in a WAV header, and each sample must have 32 bits.
    const bool isFloat = (bytes[20] | bytes[21] << 8) == 3 && (bytes[34] | bytes[35] << 8) == 32;
    // The RIFF size leaves out the first 8 bytes of the file, so it is the data size plus 36. The
    // data may be shorter than the rest of the file but not longer, which keeps the copy below
    // inside `bytes`.
    wav.valid = isFloat && wav.riffSize == wav.dataSize + 36 && wav.dataSize <= bytes.size() - 44;
    if (wav.valid)
    {
        wav.samples.resize(wav.dataSize / 4);
        std::memcpy(wav.samples.data(), bytes.data() + 44, wav.samples.size() * 4);
    }
    return wav;
}

// Every .wav file below `folder`, sorted.
std::vector<std::string> Recordings(const std::string& folder)
{
    std::vector<std::string> files;
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() == ".wav")
            files.push_back(entry.path().string());
    // The order of directory entries is unspecified. Sorting makes comparisons with expected lists
    // and the use of files[0] repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// A stereo recorder into a temporary "Recordings" folder whose command runs only when the
// test says so (a pool without threads), fed with numbered samples: left k, right -k.
class Rig
{
public:
    explicit Rig(const char* file = "Strip 1", int block = 64, double rate = 48000.0) : block(block), pool(0, 0.5f)
    {
        CFileRecorder::Create create;
        create.directory = (folder / "Recordings").c_str();
        create.file = file;
        create.pool = &pool;
        recorder = std::make_unique<CFileRecorder>(create);
        recorder->Init(rate, EffectConfig(block));
    }

    // The record mode is parameter 0: Off, Arm or On. The recorder acts on it with the next block.
    void SetRecord(int mode) { SetParams(*recorder, {double(mode)}); }

    // One block through IFilter into separate outputs, then one command run.
    void Block(bool runWorker = true)
    {
        // The outputs start at 9, so a recorder that wrote nothing to them would fail the
        // pass-through check.
        Buffers in(2, block), out(2, block, 9.0f);
        for (int k = 0; k < block; ++k)
        {
            in[0][k] = float(next + k);
            in[1][k] = -float(next + k);
        }
        CFilterProcessContext context = MakeContext(&in, &out, block);
        // The recorder learns through this pointer whether the host records, which decides the
        // outcome when it is armed.
        context.transport = &transport;
        recorder->Process(context);
        for (int k = 0; k < block; ++k)
            ASSERT_EQ(out.At(0, k), in.At(0, k)) << "the recorder passes its input through";
        // Counts blocks that are not recorded too, so a sample's value is its position in the
        // whole input. Floats hold these numbers exactly up to 2^24.
        next += block;
        // Without the command the block stays in the queue, as when the worker runs late.
        if (runWorker)
            recorder->RunWorker();
    }

    // Block b (both channels b * block + k) through a chain holding the recorder, then one
    // command run.
    void ChainBlock(IFilter& chain, int b)
    {
        // Numbers the samples from b and not from `next`, so the tests that use a chain must count
        // their blocks from 0 themselves.
        Buffers in(2, block), out(2, block);
        for (int k = 0; k < block; ++k)
            in[0][k] = in[1][k] = float(b * block + k);
        CFilterProcessContext context = MakeContext(&in, &out, block);
        context.transport = &transport;
        chain.Process(context);
        recorder->RunWorker();
    }

    // The samples of one channel of a file, as numbers.
    static std::vector<float> Channel(const WavFile& wav, int channel)
    {
        std::vector<float> values;
        // Frames are interleaved, so channel 1 of a stereo file is found at 1, 3, 5 and so on. An
        // invalid file has no samples and gives an empty list, which then fails the comparison.
        for (size_t i = size_t(channel); i < wav.samples.size(); i += size_t(wav.channels))
            values.push_back(wav.samples[i]);
        return values;
    }

    // The published strings change only when the recorder is asked to refresh them, so both
    // readers do that first. String 0 is the path of the file, string 1 the status, empty while
    // there is nothing to report.
    std::string PublishedPath()
    {
        recorder->UpdateOutputObjects();
        return recorder->GetOutputStringValues().GetValue(0);
    }
    std::string PublishedStatus()
    {
        recorder->UpdateOutputObjects();
        return recorder->GetOutputStringValues().GetValue(1);
    }

    Velmo::Tests::CTemporaryFolder folder;
    int block;
    int next = 0;
    CFakeTransport transport;
    Velmo::System::CWorkerThreadsPool pool;
    // Declared last and so destroyed first, while the pool and the folder it works with still
    // exist.
    std::unique_ptr<CFileRecorder> recorder;
};

// The end is excluded: Numbers(64, 320) is 64 to 319, 256 samples or four blocks of 64.
std::vector<float> Numbers(int from, int to)
{
    std::vector<float> values;
    for (int k = from; k < to; ++k)
        values.push_back(float(k));
    return values;
}
} // namespace

TEST(FileRecorder, RecordsItsInputSampleForSample)
{
    Rig rig;
    rig.Block(); // Off: nothing recorded
    rig.SetRecord(CFileRecorder::RecordOn);
    for (int b = 0; b < 4; ++b)
        rig.Block();
    // The path is already published while the file is still open.
    const std::string path = rig.PublishedPath();
    EXPECT_TRUE(rig.recorder->IsFileOpen());
    EXPECT_EQ(rig.PublishedStatus(), "");
    rig.SetRecord(CFileRecorder::RecordOff);
    // This block adds no audio to the file. It lets the recorder notice Off, and the command run
    // at its end closes the file.
    rig.Block();
    EXPECT_FALSE(rig.recorder->IsFileOpen());

    ASSERT_EQ(Recordings(rig.folder.Path()), std::vector<std::string>{path});
    EXPECT_NE(path.find("/Recordings/"), std::string::npos);
    // The last 12 characters are a space, the name and the extension; the time stamp stands before
    // them.
    EXPECT_EQ(path.substr(path.size() - 12), " Strip 1.wav");
    const WavFile wav = ReadWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, 48000u);
    // Block 0 passed while the recorder was Off, so the file starts at 64 and ends with the fourth
    // block after it, at 319.
    EXPECT_EQ(Rig::Channel(wav, 0), Numbers(64, 320));
    const std::vector<float> right = Rig::Channel(wav, 1);
    EXPECT_EQ(right.front(), -64.0f);
    EXPECT_EQ(right.back(), -319.0f);
}

TEST(FileRecorder, OffsetsDropTheLatencyAndAddAPostRollOrLeadWithSilence)
{
    {
        Rig rig("Take", 512);
        // A positive offset shifts the recorded range later. Four blocks cover 0 to 2047, but the
        // first 256 samples are dropped and 256 more are taken from the block after Off, giving
        // 256 to 2303.
        rig.recorder->SetRecordingOffset(256);
        rig.SetRecord(CFileRecorder::RecordOn);
        for (int b = 0; b < 4; ++b)
            rig.Block();
        rig.SetRecord(CFileRecorder::RecordOff);
        rig.Block();
        EXPECT_FALSE(rig.recorder->IsFileOpen()) << "the post-roll is written, then the file closes";
        rig.Block();
        const std::vector<std::string> files = Recordings(rig.folder.Path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(Rig::Channel(ReadWav(files[0]), 0), Numbers(256, 2048 + 256));
    }
    {
        Rig rig("Take", 64);
        // A negative offset puts 100 zeros in front of the first sample and needs no post-roll, so
        // the file holds 100 + 64 = 164 samples per channel.
        rig.recorder->SetRecordingOffset(-100);
        rig.SetRecord(CFileRecorder::RecordOn);
        rig.Block();
        rig.SetRecord(CFileRecorder::RecordOff);
        rig.Block();
        const std::vector<std::string> files = Recordings(rig.folder.Path());
        ASSERT_EQ(files.size(), 1u);
        std::vector<float> expected(100, 0.0f);
        const std::vector<float> numbers = Numbers(0, 64);
        expected.insert(expected.end(), numbers.begin(), numbers.end());
        EXPECT_EQ(Rig::Channel(ReadWav(files[0]), 0), expected);
    }
}

// Offline rendering runs faster than the command: a recording that started and stopped
// before the command ran is still written whole, with its post-roll, and nothing after it.
TEST(FileRecorder, ARecordingOverBeforeTheCommandRunsIsKept)
{
    Rig rig("Quick", 64);
    rig.recorder->SetRecordingOffset(32);
    // None of the five blocks runs the command, so start and stop both wait for the single run at
    // the end. The blocks passed while On hold 64 to 191. The offset of 32 moves that to 96 to
    // 223, with the last 32 samples taken from the first block after Off.
    rig.Block(false);
    rig.SetRecord(CFileRecorder::RecordOn);
    rig.Block(false);
    rig.Block(false);
    rig.SetRecord(CFileRecorder::RecordOff);
    rig.Block(false);
    rig.Block(false);
    rig.recorder->RunWorker();
    EXPECT_FALSE(rig.recorder->IsFileOpen());
    const std::vector<std::string> files = Recordings(rig.folder.Path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Rig::Channel(ReadWav(files[0]), 0), Numbers(64 + 32, 192 + 32));
}

// A recorder that is Off holds a short queue; leaving Off lets the command (not the audio
// thread) grow it, after which the queue rides out a command that runs late as before.
TEST(FileRecorder, QueueGrowsOffTheAudioThreadOnceRecordingCanStart)
{
    Rig rig;
    const int initial = rig.recorder->GetQueueCapacity();
    EXPECT_EQ(initial, 4 * rig.block);
    rig.SetRecord(CFileRecorder::RecordArm);
    // The audio side notices Arm here, but the capacity may change only in RunWorker.
    rig.Block(false);
    EXPECT_EQ(rig.recorder->GetQueueCapacity(), initial) << "the audio thread never grows the queue";
    rig.recorder->RunWorker();
    const int full = rig.recorder->GetQueueCapacity();
    // 150 blocks of 64 are 9600 samples, 0.2 s at 48 kHz.
    EXPECT_EQ(full, 150 * rig.block);
    rig.transport.recording = true;
    // 40 blocks are 2560 samples waiting at once: ten times the initial 256 but well within the
    // 9600. An empty status and an unbroken file show that nothing was lost.
    for (int b = 0; b < 40; ++b)
        rig.Block(false);
    rig.transport.recording = false;
    rig.Block(false);
    rig.recorder->RunWorker();
    EXPECT_EQ(rig.PublishedStatus(), "");
    const std::vector<std::string> files = Recordings(rig.folder.Path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Rig::Channel(ReadWav(files[0]), 0), Numbers(64, 64 + 40 * 64));

    // A new Init of a recorder that records keeps the full queue; Off starts short again.
    rig.SetRecord(CFileRecorder::RecordOn);
    rig.recorder->Init(48000.0, EffectConfig(rig.block));
    EXPECT_EQ(rig.recorder->GetQueueCapacity(), full);
    rig.SetRecord(CFileRecorder::RecordOff);
    rig.recorder->Init(48000.0, EffectConfig(rig.block));
    EXPECT_EQ(rig.recorder->GetQueueCapacity(), initial);
}

TEST(FileRecorder, ArmRecordsOnlyWhileTheHostRecords)
{
    Rig rig;
    rig.SetRecord(CFileRecorder::RecordArm);
    rig.Block();
    rig.Block();
    EXPECT_TRUE(Recordings(rig.folder.Path()).empty());
    rig.transport.recording = true;
    rig.Block(); // this block starts the recording
    rig.Block();
    // The host's state counts per block, so the block that sees it off is already outside the
    // recording. Blocks 2 and 3 remain, samples 128 to 255.
    rig.transport.recording = false;
    rig.Block();
    const std::vector<std::string> files = Recordings(rig.folder.Path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Rig::Channel(ReadWav(files[0]), 0), Numbers(128, 256));
}

TEST(FileRecorder, ArmedInAChainItStartsWithTheHostAlone)
{
    // After a chain's first stage the recorder runs in place, where a block it reports idle
    // is left out: the host's record start alone, with no parameter change, must reach it.
    Rig rig;
    Velmo::Audio::DSP::CFilterChain chain(2);
    chain.AddFilter(new CProbeFilter(), true);
    // The rig keeps owning the recorder, hence the false.
    chain.AddFilter(rig.recorder.get(), false);
    chain.SetProcessInfo(CProcessInfo(2, 2));
    chain.Init(48000.0, EffectConfig(rig.block));
    rig.SetRecord(CFileRecorder::RecordArm);
    for (int b = 0; b < 5; ++b)
    {
        // The host records during blocks 2 and 3 only, so the file must hold 128 to 255.
        rig.transport.recording = b == 2 || b == 3;
        rig.ChainBlock(chain, b);
    }
    const std::vector<std::string> files = Recordings(rig.folder.Path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Rig::Channel(ReadWav(files[0]), 0), Numbers(128, 256));
}

TEST(FileRecorder, NamesNeverReuseAFileAndLoseTheWavExtension)
{
    // A name contains the time down to the second, so takes collide only if they start within the
    // same one. When the clock moves on during an attempt, nothing has been proved and a new rig
    // with an empty folder tries again, up to three times.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        Rig rig("take.wav");
        Velmo::Core::CCharString before, after;
        CFileRecorder::FormatCurrentTime(before);
        for (int take = 0; take < 3; ++take)
        {
            rig.SetRecord(CFileRecorder::RecordOn);
            rig.Block();
            rig.SetRecord(CFileRecorder::RecordOff);
            rig.Block();
        }
        CFileRecorder::FormatCurrentTime(after);
        if (std::strcmp(before.GetCString(), after.GetCString()) != 0)
            continue; // the second changed between takes: names differ by time
        // The first take gets the plain name and later ones a number. In the sorted list the plain
        // name comes last, because '-' sorts before '.'. The ".wav" of the given name appears only
        // once.
        const std::string base = rig.folder / ("Recordings/" + std::string(before.GetCString()) + " take");
        EXPECT_EQ(Recordings(rig.folder.Path()),
                  (std::vector<std::string>{base + "-1.wav", base + "-2.wav", base + ".wav"}));
        return;
    }
    FAIL() << "the clock changed second in every attempt";
}

TEST(FileRecorder, NamesFromStringsStayInsideTheRecordingsFolder)
{
    struct Case
    {
        const char* file;
        const char* subFolder;
        const char* expectedFolder; // relative to the temporary folder
        const char* expectedName;   // after the time stamp
    };
    // Slashes and backslashes become underscores, so dots can no longer climb out of the folder,
    // and a name that is just two dots becomes two underscores. In the first case the part after
    // the last dot is also dropped as if it were an extension, which leaves ".._." in front of
    // ".wav".
    const Case cases[] = {
        {"../../escape", "", "Recordings", " .._..wav"},
        {"a/b\\c", "", "Recordings", " a_b_c.wav"},
        {"Strip", "../..", "Recordings/.._..", " Strip.wav"},
        {"Strip", "..", "Recordings/__", " Strip.wav"},
        {"Strip", "2023-01-19 17-24-30", "Recordings/2023-01-19 17-24-30", " Strip.wav"},
        {"Strip", "x/../../../y", "Recordings/x_.._.._.._y", " Strip.wav"},
        {"..", "", "Recordings", " __.wav"},
    };
    for (const Case& c : cases)
    {
        Rig rig(c.file);
        rig.recorder->SetSubFolder(c.subFolder);
        rig.SetRecord(CFileRecorder::RecordOn);
        rig.Block();
        rig.SetRecord(CFileRecorder::RecordOff);
        rig.Block();
        const std::vector<std::string> files = Recordings(rig.folder.Path());
        ASSERT_EQ(files.size(), 1u) << c.file << " / " << c.subFolder;
        const fs::path recorded(files[0]);
        // The file must lie directly in the expected folder, so a subfolder name with separators
        // may produce one level and no more.
        EXPECT_EQ(recorded.parent_path().string(), rig.folder / c.expectedFolder) << c.file << " / " << c.subFolder;
        const std::string name = recorded.filename().string();
        // The time stamp takes the first 19 characters. What follows starts with the separating
        // space.
        EXPECT_EQ(name.substr(19), c.expectedName) << c.file << " / " << c.subFolder;
    }
}

TEST(FileRecorder, ReportsFilesItCannotCreateAndDroppedAudio)
{
    {
        Rig rig;
        rig.folder.WriteFile("Recordings", "a file where the folder should be");
        rig.SetRecord(CFileRecorder::RecordOn);
        rig.Block();
        // When the file cannot be created, the path stays empty and the reason goes into the
        // status.
        EXPECT_EQ(rig.PublishedPath(), "");
        EXPECT_NE(rig.PublishedStatus(), "");
        EXPECT_FALSE(rig.recorder->IsFileOpen());
    }
    {
        // A relative folder that climbs out is refused.
        Rig rig;
        CFileRecorder::Create create;
        create.directory = "../../elsewhere";
        // Uses the rig's pool without threads, so the command runs only through the explicit call
        // below.
        create.pool = &rig.pool;
        CFileRecorder relative(create);
        relative.Init(48000.0, EffectConfig());
        SetParams(relative, {double(CFileRecorder::RecordOn)});
        Buffers in(2, 64), out(2, 64);
        relative.Process(MakeContext(&in, &out, 64));
        relative.RunWorker();
        relative.UpdateOutputObjects();
        EXPECT_STREQ(relative.GetOutputStringValues().GetValue(1), "Invalid recordings folder");
        EXPECT_FALSE(relative.IsFileOpen());
    }
    {
        // The command falls behind by more than the queue holds: the gap is reported.
        Rig rig;
        rig.SetRecord(CFileRecorder::RecordOn);
        rig.Block();
        // 400 blocks without a command run are more than the full queue of 150 blocks can take.
        // The recording goes on after the gap, so the file stays open.
        for (int b = 0; b < 400; ++b)
            rig.Block(false);
        rig.recorder->RunWorker();
        EXPECT_NE(rig.PublishedStatus().find("dropped"), std::string::npos);
        EXPECT_TRUE(rig.recorder->IsFileOpen());
    }
}

TEST(FileRecorder, ReportsFailedWrites)
{
    // Files of this process may not grow beyond 16 KiB while the test runs: writes past that
    // fail (with the signal ignored) as on a full disk.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default this signal ends the process. Once it is ignored, the write call returns an error
    // that the recorder can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // Only the soft limit is lowered. The hard one stays, so the previous value can be restored
    // without extra rights.
    limited.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string status;
    {
        Rig rig("Full", 512);
        rig.SetRecord(CFileRecorder::RecordOn);
        // Eight blocks of 512 stereo frames at 8 bytes each are 32768 bytes, twice the limit.
        for (int b = 0; b < 8; ++b)
            rig.Block();
        rig.SetRecord(CFileRecorder::RecordOff);
        rig.Block();
        status = rig.PublishedStatus();
    }
    // The limit and the signal setting apply to the whole process, so both are put back before the
    // result is checked and other tests run.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(status, "Write error: the recording is incomplete");
}

TEST(FileRecorder, AnOpenRecordingIsAValidFileAtAllTimes)
{
    Rig rig("Long", 512, 8000.0);
    rig.SetRecord(CFileRecorder::RecordOn);
    // 40 blocks of 512 at 8000 Hz are 2.56 s of audio, none of it followed by a stop.
    for (int b = 0; b < 40; ++b)
        rig.Block();
    ASSERT_TRUE(rig.recorder->IsFileOpen());
    // Read while still open, as after a crash of the host.
    const WavFile partial = ReadWav(rig.PublishedPath());
    ASSERT_TRUE(partial.valid) << "riff " << partial.riffSize << ", data " << partial.dataSize << ", file "
                               << partial.fileSize;
    // A frame is two floats, 8 bytes, so the header must already declare at least the first
    // second. The rest may still lag behind, which is why the next line compares only as many
    // frames as the header declares.
    EXPECT_GE(partial.dataSize, 8000u * 8);
    EXPECT_EQ(Rig::Channel(partial, 0), Numbers(0, int(partial.dataSize / 8)));

    // Destroying the recorder while it records completes the file with everything queued.
    const std::string path = rig.PublishedPath();
    rig.Block(false);
    rig.recorder.reset();
    // The 41st block was only in the queue when the recorder was destroyed, so 41 * 512 = 20992
    // samples show that it was written too.
    EXPECT_EQ(Rig::Channel(ReadWav(path), 0), Numbers(0, 41 * 512));
}

TEST(FileRecorder, PassesSilenceThroughAndPublishesItsPath)
{
    Rig rig;
    Buffers out(2, 64, 9.0f);
    // The outputs hold 9 and there is no input. ProcessSilence has to mark the outputs silent
    // itself.
    CFilterProcessContext context = MakeContext(nullptr, &out, 64);
    EXPECT_TRUE(rig.recorder->ProcessSilence(context)) << "the recorder sees every block";
    EXPECT_TRUE(out.IsSilent(0) && out.IsSilent(1));

    rig.SetRecord(CFileRecorder::RecordOn);
    rig.Block();
    DirtyFlags& flags = rig.recorder->GetOutputStringDirtyFlags();
    const std::string path = rig.PublishedPath();
    // Opening the file changed the path, so only its flag is raised. The status is still empty and
    // its flag stays clean.
    EXPECT_TRUE(flags.GetAt(0)->IsDirty());
    EXPECT_FALSE(flags.GetAt(1)->IsDirty());
    // Silent blocks are recorded as zeros.
    Buffers silentOut(2, 64);
    rig.recorder->ProcessSilence(MakeContext(nullptr, &silentOut, 64));
    rig.recorder->RunWorker();
    rig.SetRecord(CFileRecorder::RecordOff);
    rig.Block();
    const std::vector<float> left = Rig::Channel(ReadWav(path), 0);
    // 64 numbered samples and 64 zeros. The last block came after Off and adds nothing.
    ASSERT_EQ(left.size(), 128u);
    EXPECT_EQ(left[63], 63.0f);
    EXPECT_EQ(left[64], 0.0f);
    EXPECT_EQ(left[127], 0.0f);

    EXPECT_STREQ(rig.recorder->GetProductInfo().GetName(), "File Recorder");
    EXPECT_EQ(rig.recorder->GetInputStringInfos().GetCount(), 2);
    EXPECT_EQ(ValueText(*rig.recorder->GetInputParamInfos().GetAt(0), 1.0), "Arm");
}

TEST(FileRecorder, HeaderRoundsTheSampleRate)
{
    // The sample rate field in a WAV header is a whole number, so 44100.4 is stored as 44100.
    Rig rig("Rate", 64, 44100.4);
    rig.SetRecord(CFileRecorder::RecordOn);
    rig.Block();
    const std::string path = rig.PublishedPath();
    rig.SetRecord(CFileRecorder::RecordOff);
    rig.Block();
    EXPECT_EQ(ReadWav(path).sampleRate, 44100u);
}

// The audio thread, the command on a pool thread, the mixer setting sub-folders and the
// output refresh meet; every file left behind is a valid recording of consecutive samples.
TEST(FileRecorder, ThreadsMeetAndEveryFileStaysValid)
{
    Velmo::Tests::CTemporaryFolder folder;
    // Here a real pool thread runs the command. Folder and pool live outside the recorder's scope,
    // so the recorder is destroyed, and its last file completed, before the files are read.
    Velmo::System::CWorkerThreadsPool pool(1, 0.5f);
    {
        CFileRecorder::Create create;
        create.directory = folder.Path().c_str();
        create.file = "Stress";
        create.pool = &pool;
        CFileRecorder recorder(create);
        recorder.Init(48000.0, EffectConfig(64));
        std::atomic<bool> done{false};
        std::thread mixer(
            [&]
            {
                int i = 0;
                while (!done.load())
                {
                    recorder.SetSubFolder(i++ % 2 ? "A" : "B");
                    // The offsets cycle through -1, 0 and 1, so a file may begin with a zero that
                    // was not in the input.
                    recorder.SetRecordingOffset(i % 3 - 1);
                    std::this_thread::yield();
                }
            });
        std::thread refresh(
            [&]
            {
                while (!done.load())
                {
                    recorder.UpdateOutputObjects();
                    std::this_thread::yield();
                }
            });
        int next = 0;
        for (int b = 0; b < 3000; ++b)
        {
            // Switches to On at blocks 0, 1000 and 2000 and to Off at 500, 1500 and 2500, which
            // asks for three recordings of 500 blocks.
            if (b % 500 == 0)
                SetParams(recorder, {b % 1000 == 0 ? 2.0 : 0.0});
            Buffers in(1, 64), out(1, 64);
            // Counting starts at 1, so a 0 in a file cannot be an input sample. The highest
            // number, 192000, is still exact in a float.
            for (int k = 0; k < 64; ++k)
                in[0][k] = float(++next);
            recorder.Process(MakeContext(&in, &out, 64));
        }
        done = true;
        // Both threads hold references to the recorder and must end before its scope does.
        mixer.join();
        refresh.join();
    }
    const std::vector<std::string> files = Recordings(folder.Path());
    EXPECT_FALSE(files.empty());
    for (const std::string& path : files)
    {
        const WavFile wav = ReadWav(path);
        ASSERT_TRUE(wav.valid) << path;
        const std::vector<float> left = Rig::Channel(wav, 0);
        for (size_t k = 1; k < left.size(); ++k)
        {
            // Zeros are skipped because they do not come from the numbered input. The remaining
            // samples must rise but not by exactly 1, so a gap from a late command passes while
            // repeated or reordered audio fails.
            if (left[k - 1] != 0.0f && left[k] != 0.0f)
            {
                ASSERT_GT(left[k], left[k - 1]) << path << " at " << k;
            }
        }
    }
}

// A recorder whose owner announces the host's record changes is left out of a chain while
// idle: a record change made between blocks, or announced before one, still takes effect in
// that very block.
TEST(FileRecorder, LeftOutWhileIdleItStartsInTheBlockOfAChange)
{
    Rig rig;
    rig.recorder->AnnounceTransportChanges();
    Velmo::Audio::DSP::CFilterChain chain(2);
    chain.AddFilter(new CProbeFilter(), true);
    chain.AddFilter(rig.recorder.get(), false);
    chain.SetProcessInfo(CProcessInfo(2, 2));
    chain.Init(48000.0, EffectConfig(rig.block));
    // Per block: the host's record state, and whether "Record" goes to Arm before it.
    const struct
    {
        bool hostRecords, arm;
    } blocks[] = {{true, false}, {true, false}, {true, true},   {true, false},
                  {false, false}, {false, false}, {true, false}, {false, false}};
    for (int b = 0; b < int(std::size(blocks)); ++b)
    {
        if (blocks[b].arm)
            rig.SetRecord(CFileRecorder::RecordArm);
        // The new state is stored before it is announced, and both happen before the block. An
        // idle recorder left out of the chain would otherwise miss the start.
        if (blocks[b].hostRecords != rig.transport.recording)
        {
            rig.transport.recording = blocks[b].hostRecords;
            rig.recorder->TransportRecordingChanged();
        }
        rig.ChainBlock(chain, b);
    }
    const std::vector<std::string> files = Recordings(rig.folder.Path());
    ASSERT_EQ(files.size(), 2u);
    // Both takes may be named within one second: their order is read from their samples.
    std::vector<std::vector<float>> takes = {Rig::Channel(ReadWav(files[0]), 0), Rig::Channel(ReadWav(files[1]), 0)};
    std::sort(takes.begin(), takes.end());
    EXPECT_EQ(takes[0], Numbers(128, 256));
    EXPECT_EQ(takes[1], Numbers(384, 448));
}
