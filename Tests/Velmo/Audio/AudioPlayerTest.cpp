/*
 * Drives the audio player filter through real WAV files written to a temporary documents folder. A
 * typical test writes a file whose samples identify channel and position, loads it through the
 * player's string input, waits for the result, pushes parameter changes and then runs short blocks
 * to compare the output. Loading finishes asynchronously, so sample counts, texts and curves are
 * checked after the wait. Parameters reach the player when they are pushed, and its playing state
 * carries over from block to block, so the order of pushes and blocks is part of what each test
 * checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AudioPlayerTestSupport.h"
#include "FilterTestSupport.h"
#include "Support/TemporaryHomeTest.h"
#include "Velmo/System/KnownFolderPaths.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace AudioPlayerTestLocal
{

using namespace PlayerTestSupport;
using FilterTest::Buffers;
using FilterTest::MakeContext;

namespace
{
class AudioPlayerTest : public Velmo::Tests::CTemporaryHomeTest
{
protected:
    void SetUp() override
    {
        // The documents folder is looked up after the base set-up, so the path belongs to this
        // test's temporary home.
        CTemporaryHomeTest::SetUp();
        char* folder = nullptr;
        // The lookup hands over a new[] array that the caller owns, so it is copied into the
        // string before it is deleted.
        ASSERT_TRUE(Velmo::System::GetDocumentsFolder(folder));
        documents = folder;
        delete[] folder;
    }
    void TearDown() override
    {
        // The cap is static and outlives each player. Without this reset the 1000 bytes set by one
        // test would apply to the tests that run after it.
        CAudioPlayer::SetMaxFileBytes(0);
        CTemporaryHomeTest::TearDown();
    }

    // A player of `channels` initialised at `rate` with `path` loaded (asserting the load).
    void Load(CAudioPlayer& player, CInputs& inputs, const std::string& path, double rate = 48000.0,
              int block = 4)
    {
        // PlayerConfig makes Init apply the defaults, so the path has to be pushed afterwards.
        // Inputs set but not yet pushed by the test travel with the same push.
        player.Init(rate, PlayerConfig(block));
        inputs.Path(path).Push(player);
        ASSERT_TRUE(WaitLoaded(player));
    }

    // Runs one block of n frames with inputs filled by `in` and returns the outputs.
    static std::vector<std::vector<float>> Run(CAudioPlayer& player, int channels, int n, float in = 0.0f,
                                               const ITransportInfo* transport = nullptr)
    {
        // The outputs are new for each block, so a value that carries over between calls comes
        // from the player and not from a reused buffer. A null transport stands for a host without
        // one.
        Buffers inputs(channels, n, in), outputs(channels, n);
        CFilterProcessContext context = MakeContext(&inputs, &outputs, n);
        context.transport = transport;
        player.Process(context);
        // The buffers end with this call, so the samples are copied out as one vector per channel.
        std::vector<std::vector<float>> result(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < n; ++k)
                result[size_t(c)].push_back(outputs.At(c, k));
        return result;
    }

    std::string documents;
};

// No sample is zero, not even the first, so the start of a file can be told from silence, and the
// channels differ by a factor. Ramp(0, 0) is 0.01 and Ramp(1, 2) is 0.02 x 3 = 0.06.
float Ramp(int c, int k) { return float(c + 1) * 0.01f * float(k + 1); }

// The tests meet 0 after a refused load, 1 while loading, 2 when loaded but stopped and 3 when
// playing.
double Status(CAudioPlayer& player)
{
    // The value is refreshed by this call, so reading it without the update could return an older
    // state.
    player.UpdateOutputParams();
    return player.GetSecondaryOutputParamValues().GetValue(0);
}
} // namespace

TEST_F(AudioPlayerTest, PlaysSampleExactLoopsAndStopsAtTheEnd)
{
    // Six samples against blocks of four put the file's end in the middle of the second block.
    // That block has to wrap to samples 0 and 1 when looping, or fill two frames with zeros and
    // stop.
    ASSERT_TRUE(WriteWav(documents + "/ramp.wav", 1, 6, 48000.0, Ramp));
    for (bool loop : {false, true})
    {
        CAudioPlayer player(2);
        CInputs inputs(player);
        Load(player, inputs, documents + "/ramp.wav");
        // Loading alone does not start playback.
        EXPECT_EQ(Status(player), 2.0);
        inputs.Set(Loop, loop ? 1.0 : 0.0).Set(TogglePlay, 1.0).Push(player);
        EXPECT_EQ(Status(player), 3.0);

        // A mono file feeds both outputs, sample for sample across block borders.
        std::vector<float> played;
        for (int block = 0; block < 2; ++block)
        {
            const auto out = Run(player, 2, 4);
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_EQ(out[0][k], out[1][k]);
                played.push_back(out[0][k]);
            }
        }
        const std::vector<float> expected = loop ? std::vector<float>{Ramp(0, 0), Ramp(0, 1), Ramp(0, 2), Ramp(0, 3),
                                                                      Ramp(0, 4), Ramp(0, 5), Ramp(0, 0), Ramp(0, 1)}
                                                 : std::vector<float>{Ramp(0, 0), Ramp(0, 1), Ramp(0, 2), Ramp(0, 3),
                                                                      Ramp(0, 4), Ramp(0, 5), 0.0f, 0.0f};
        // File and player share one rate, so samples pass through unconverted and can be compared
        // exactly.
        EXPECT_EQ(played, expected) << "loop " << loop;
        EXPECT_EQ(Status(player), loop ? 3.0 : 2.0);
    }
}

TEST_F(AudioPlayerTest, MixesTrimmedFileWithInputs)
{
    // A constant file makes the expected mix independent of the play position.
    ASSERT_TRUE(WriteWav(documents + "/half.wav", 1, 64, 48000.0, [](int, int) { return 0.25f; }));
    CAudioPlayer player(2);
    CInputs inputs(player);
    Load(player, inputs, documents + "/half.wav");
    inputs.Set(Mix, 50.0).Push(player);
    // Stopped: half the input.
    EXPECT_FLOAT_EQ(Run(player, 2, 4, 0.5f)[1][2], 0.25f);
    inputs.Set(TogglePlay, 1.0).Push(player);
    // Half the input plus half the file: 0.5 x 0.5 + 0.5 x 0.25 = 0.375.
    EXPECT_FLOAT_EQ(Run(player, 2, 4, 0.5f)[0][0], 0.375f);
    inputs.Set(Trim, 20.0).Push(player);
    // 20 dB is a factor of 10 and applies to the file alone: 0.25 becomes 2.5, so the sum is 0.25
    // + 1.25 = 1.5. Trimming the input as well would give 3.75.
    EXPECT_FLOAT_EQ(Run(player, 2, 4, 0.5f)[0][0], 0.25f + 0.5f * 2.5f);
}

TEST_F(AudioPlayerTest, PlaysTheFileChannelsTheOutputsHold)
{
    struct SCase
    {
        int fileChannels;
        int outputs;
        // The count follows the outputs, not the file: a mono file and a four-channel file both
        // give 2 on two outputs.
        int recordChannels;
    };
    // Ten outputs exceed the eight channel slots of a frame: the rest get only the dry part.
    for (const SCase& test : {SCase{1, 2, 2}, SCase{4, 2, 2}, SCase{10, 10, 10}})
    {
        ASSERT_TRUE(WriteWav(documents + "/multi.wav", test.fileChannels, 16, 48000.0, Ramp));
        CAudioPlayer player(test.outputs);
        CInputs inputs(player);
        Load(player, inputs, documents + "/multi.wav");
        EXPECT_EQ(player.GetRecordChannelsCount(), test.recordChannels);
        // An input of 1.0 at half mix leaves 0.5 on every output, so a channel without file
        // samples still differs from a silent one.
        inputs.Set(TogglePlay, 1.0).Set(Mix, 50.0).Push(player);
        const auto out = Run(player, test.outputs, 4, 1.0f);
        for (int c = 0; c < test.outputs; ++c)
        {
            // A mono file repeats its single channel, otherwise output c takes file channel c. At
            // frame 3 the mono case gives 0.5 + 0.5 x 0.04 = 0.52 on both outputs. With ten
            // channels, output 7 gives 0.5 + 0.5 x 0.32 = 0.66 and output 8 stays at 0.5.
            const float file = c < CAudioPlayer::MaxPlayedChannels ? Ramp(test.fileChannels == 1 ? 0 : c, 3) : 0.0f;
            EXPECT_FLOAT_EQ(out[size_t(c)][3], 0.5f + 0.5f * file) << test.fileChannels << " channel " << c;
        }
    }
}

TEST_F(AudioPlayerTest, ConvertsAFileOfAnotherRate)
{
    // One second of 441 Hz has a period of exactly 100 file samples, so the peak of 0.5 is itself
    // a sample, at k = 25.
    ASSERT_TRUE(WriteWav(documents + "/sine.wav", 2, 44100, 44100.0,
                         [](int, int k) { return float(0.5 * std::sin(2.0 * 3.141592653589793 * 441.0 * k / 44100.0)); }));
    CAudioPlayer player(2);
    CInputs inputs(player);
    Load(player, inputs, documents + "/sine.wav", 48000.0, 512);
    EXPECT_TRUE(player.HasResampler());
    // The ratio is player rate over file rate, here about 1.088 output frames per file frame.
    EXPECT_DOUBLE_EQ(player.GetRatio(), 48000.0 / 44100.0);
    inputs.Set(TogglePlay, 1.0).Push(player);
    float peak = 0.0f;
    // Twenty blocks use about 9408 of the 44100 file frames, so the end of the file plays no part
    // in the peak or the position.
    for (int block = 0; block < 20; ++block)
    {
        const auto out = Run(player, 2, 512);
        for (float v : out[0])
            peak = std::max(peak, std::fabs(v));
    }
    EXPECT_NEAR(peak, 0.5f, 0.02f);
    // 10240 output frames consume about 10240 x 44100 / 48000 file frames.
    EXPECT_NEAR(double(player.GetPosition()), 10240.0 * 44100.0 / 48000.0, 64.0);
}

TEST_F(AudioPlayerTest, RestartJumpsToPlayFromButNotOnTheFirstUpdate)
{
    // With 1001 samples, 50 percent lands on sample 500.
    ASSERT_TRUE(WriteWav(documents + "/long.wav", 1, 1001, 48000.0, Ramp));
    CAudioPlayer player(1);
    CInputs inputs(player);
    inputs.Set(PlayFrom, 50.0).Set(RestartTrigger, 3.0).Set(TogglePlay, 1.0);
    // The defaults of Init are the first update: they neither jump nor toggle.
    player.Init(48000.0, PlayerConfig(4));
    inputs.Path(documents + "/long.wav").Push(player);
    ASSERT_TRUE(WaitLoaded(player));
    EXPECT_EQ(player.GetPosition(), 0);
    EXPECT_TRUE(player.IsPlaying());

    // The trigger acts on a change of value: going from 3 to 4 is one restart.
    inputs.Set(RestartTrigger, 4.0).Push(player);
    EXPECT_EQ(player.GetPosition(), 500);
    // The block moves the position on to 504, so the next restart has something to undo.
    Run(player, 1, 4);
    inputs.Set(RestartTrigger, 5.0).Push(player);
    EXPECT_EQ(player.GetPosition(), 500);
}

TEST_F(AudioPlayerTest, FollowsTheTransport)
{
    ASSERT_TRUE(WriteWav(documents + "/sync.wav", 1, 100, 24000.0, Ramp));
    CFakeTransport transport;
    // The same transport keeps playing through both loop cases and the pre-roll part below.
    transport.playing = true;
    for (bool loop : {true, false})
    {
        CAudioPlayer player(1);
        CInputs inputs(player);
        Load(player, inputs, documents + "/sync.wav");
        // TogglePlay is never pushed in this test: starting and stopping come from the transport.
        inputs.Set(Sync, 2.0).Set(Loop, loop ? 1.0 : 0.0).Push(player);
        // 2.5 file lengths at the player's rate: twice the file's samples, ratio 2.
        transport.position = 500;
        Run(player, 1, 1, 0.0f, &transport);
        // Host frame 500 is file sample 250 of 100. Looping wraps it to 50; without the loop it
        // lies past the end, so the player stops at 0.
        EXPECT_EQ(player.IsPlaying(), loop);
        EXPECT_NEAR(double(player.GetPosition()), loop ? 50.0 : 0.0, 1.0) << "loop " << loop;
    }

    // Pre-roll: the player waits the frames before the start in silence.
    ASSERT_TRUE(WriteWav(documents + "/same.wav", 1, 100, 48000.0, Ramp));
    CAudioPlayer player(1);
    CInputs inputs(player);
    Load(player, inputs, documents + "/same.wav");
    inputs.Set(Sync, 2.0).Push(player);
    transport.position = -3;
    const auto out = Run(player, 1, 6, 0.0f, &transport);
    // Host frames -3 to -1 are silent, then frame 0 plays sample 0 within the same block.
    EXPECT_EQ(out[0], (std::vector<float>{0.0f, 0.0f, 0.0f, Ramp(0, 0), Ramp(0, 1), Ramp(0, 2)}));
    // The next block continues where the host is expected; a stop pauses.
    transport.position = 3;
    EXPECT_EQ(Run(player, 1, 1, 0.0f, &transport)[0][0], Ramp(0, 3));
    transport.playing = false;
    // The player learns of the stop from the transport passed to a block, so one must run before
    // the status is read.
    Run(player, 1, 1, 0.0f, &transport);
    EXPECT_EQ(Status(player), 2.0);
}

TEST_F(AudioPlayerTest, BypassStartsFromTheBeginningAndStops)
{
    ASSERT_TRUE(WriteWav(documents + "/b.wav", 1, 20, 48000.0, Ramp));
    CAudioPlayer player(1);
    CInputs inputs(player);
    Load(player, inputs, documents + "/b.wav");
    player.SetBypass(true);
    EXPECT_FALSE(player.IsPlaying());
    // Nothing has pushed TogglePlay, so leaving bypass is what starts playback.
    player.SetBypass(false);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(Run(player, 1, 2)[0], (std::vector<float>{Ramp(0, 0), Ramp(0, 1)}));
}

TEST_F(AudioPlayerTest, PathsResolveInsideTheDocumentsFolder)
{
    ASSERT_TRUE(WriteWav(documents + "/Title Less.wav", 1, 8, 48000.0, Ramp));
    // This file really exists one level above the documents folder, so its case fails for its
    // place and not for a missing file.
    ASSERT_TRUE(WriteWav(home.Path() + "/outside.wav", 1, 8, 48000.0, Ramp));
    struct SCase
    {
        std::string path;
        int64_t samples;
        // A loaded file shows its name without the extension, a failed load the reason.
        const char* info;
    };
    // Nothing here creates the folder sub, so that path has to be reduced before the file is
    // looked for. The device /dev/zero has no end, so the load must give up rather than read it
    // through.
    const std::vector<SCase> cases = {
        {documents + "/Title Less.wav", 8, "Title Less"},
        {"Title Less.wav", 8, "Title Less"},
        {"sub/../Title Less.wav", 8, "Title Less"},
        {"../outside.wav", 0, "Path outside the documents folder"},
        {"missing.wav", 0, "No Audio"},
        {"/dev/zero", 0, "No Audio"},
        {"", 0, "No Audio"},
    };
    for (const SCase& test : cases)
    {
        CAudioPlayer player(1);
        CInputs inputs(player);
        // The wait ends as soon as loading is over, whether it worked or not, so the failing cases
        // pass through here too.
        Load(player, inputs, test.path);
        EXPECT_EQ(player.GetSamplesCount(), test.samples) << test.path;
        EXPECT_STREQ(player.GetOutputStringValues().GetValue(0), test.info) << test.path;
        // The flag is raised for failures as well, so a host that reads only changed texts sees
        // the reason.
        EXPECT_TRUE(player.GetOutputStringDirtyFlags().GetAt(0)->IsDirty());
    }
}

TEST_F(AudioPlayerTest, RefusesFilesAboveTheSizeCap)
{
    ASSERT_TRUE(WriteWav(documents + "/big.wav", 1, 1000, 48000.0, Ramp));
    // 1000 mono float samples take 4000 bytes, well above this cap. It has to be set before the
    // load starts.
    CAudioPlayer::SetMaxFileBytes(1000);
    CAudioPlayer player(1);
    CInputs inputs(player);
    Load(player, inputs, documents + "/big.wav");
    EXPECT_EQ(Status(player), 0.0);
    EXPECT_STREQ(player.GetOutputStringValues().GetValue(0), "File too large");
}

TEST_F(AudioPlayerTest, WaveformShowsTheLoadedFile)
{
    // The channels meet at sample 5, whose mean is 0.5. Samples 4 and 6 average 0.45 and 0.55, so
    // reading a neighbour would fail, as would a sum without the division.
    ASSERT_TRUE(WriteWav(documents + "/w.wav", 2, 10, 48000.0, [](int c, int k) { return c == 0 ? 0.5f : float(k) * 0.1f; }));
    CAudioPlayer player(2);
    EXPECT_EQ(player.GetOutputCurves().GetValue(0).Evaluate(0.5), 0.0);
    CInputs inputs(player);
    Load(player, inputs, documents + "/w.wav");
    EXPECT_TRUE(player.GetOutputCurveDirtyFlags().GetAt(0)->IsDirty());
    // Sample 5 averaged over the channels.
    EXPECT_NEAR(player.GetOutputCurves().GetValue(0).Evaluate(0.5), (0.5 + 0.5) / 2.0, 1e-6);
    inputs.Path("").Push(player);
    ASSERT_TRUE(WaitLoaded(player));
    EXPECT_EQ(player.GetOutputCurves().GetValue(0).Evaluate(0.5), 0.0);
}

TEST_F(AudioPlayerTest, CloneKeepsSettingsButNoFile)
{
    ASSERT_TRUE(WriteWav(documents + "/c.wav", 1, 8, 48000.0, Ramp));
    CAudioPlayer player(1);
    CInputs inputs(player);
    Load(player, inputs, documents + "/c.wav");
    inputs.Set(TogglePlay, 1.0).Push(player);
    std::unique_ptr<IFilter> copy(player.Clone());
    // Casting to a reference throws when the clone is of another type, so the test fails instead
    // of using a null pointer.
    auto& clone = dynamic_cast<CAudioPlayer&>(*copy);
    // The clone counts as playing although it holds no samples.
    EXPECT_TRUE(clone.IsPlaying());
    EXPECT_EQ(clone.GetSamplesCount(), 0);
}

// Loads replace the playing file while blocks run: the two sides meet under the worker's lock.
TEST_F(AudioPlayerTest, LoadsWhilePlayingStress)
{
    // The two files differ in channels, length and rate, so each swap changes both the record's
    // shape and the need for conversion.
    ASSERT_TRUE(WriteWav(documents + "/a.wav", 2, 300, 48000.0, Ramp));
    ASSERT_TRUE(WriteWav(documents + "/b.wav", 1, 200, 44100.0, Ramp));
    CAudioPlayer player(2);
    player.Init(48000.0, PlayerConfig(32));
    CInputs inputs(player);
    inputs.Set(TogglePlay, 1.0).Set(Loop, 1.0).Push(player);
    // Every tenth block requests the other file, 20 requests in all, and nothing waits for them,
    // so blocks keep running while files load.
    for (int i = 0; i < 200; ++i)
    {
        if (i % 10 == 0)
            inputs.Path(documents + (i % 20 == 0 ? "/a.wav" : "/b.wav")).Push(player);
        // Channel 0 of a.wav peaks at 0.01 x 300 = 3.0 but channel 1 at 6.0, so the bound of 3.1
        // fits the first output only.
        const auto out = Run(player, 2, 32);
        // Never beyond the loudest sample of either file (3.0 in a.wav), give or take the
        // overshoot of converting b.wav's rate: anything else was read from a replaced record.
        for (float v : out[0])
            ASSERT_LE(std::fabs(v), 3.1f);
        // These are the calls WaitLoaded makes to take in a finished load, here without waiting.
        player.UpdateOutputParams();
        player.UpdateOutputObjects();
    }
    // Loading lasts until the latest request's file arrives, not just any earlier one.
    inputs.Path(documents + "/a.wav").Push(player);
    inputs.Path(documents + "/b.wav").Push(player);
    ASSERT_TRUE(WaitLoaded(player));
    // The count is in the file's own samples: 200, not the roughly 218 frames it lasts at 48000.
    EXPECT_EQ(player.GetSamplesCount(), 200);
    EXPECT_STREQ(player.GetOutputStringValues().GetValue(0), "b");
}

} // namespace AudioPlayerTestLocal
