// vhost's commands as a user meets them, through vhost's library and as a process: files at
// other rates and channel counts, output formats, the order of a state and settings, paths
// checked before processing, parameter discovery and exit codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sndfile.h>
#include <sstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HostFakes.h"
#include "Support/FreeTcpPorts.h"
#include "Support/SanitizedBuild.h"
#include "Support/TemporaryFolder.h"
#include "Tools/vhost/VHostCommands.h"
#include "Tools/vhost/VHostInstance.h"
#include "Tools/vhost/VHostModule.h"
#include "Tools/vhost/WavFile.h"

namespace VHostCommandLineTests
{
using namespace VHost;

const char* const ModulePath = VHOST_TEST_MODULE;
constexpr double Pi = 3.14159265358979323846;

// `channels` sines at `rate`; channel c at 200 * (c + 1) Hz.
SAudio Tones(double rate, int channels, double seconds, float level = 0.25f)
{
    // Each channel gets size_t(seconds * rate) frames, so 2.0 s at 44100 Hz is 88200. The phase is
    // computed afresh from the sample index in double, so no rounding error builds up over a long
    // file. At the default level of 0.25 a channel's RMS is about 0.177; a level of 0 gives
    // silence of the same shape.
    SAudio audio;
    audio.sampleRate = rate;
    audio.channels.assign(size_t(channels), std::vector<float>(size_t(seconds * rate)));
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < audio.channels[size_t(c)].size(); ++i)
            audio.channels[size_t(c)][i] = level * float(std::sin(2.0 * Pi * 200.0 * (c + 1) * double(i) / rate));
    return audio;
}

// The root mean square of samples[from, to). `to` is clamped to the size, so the default SIZE_MAX
// means "to the end". An empty or reversed range gives 0 instead of dividing by zero.
double Rms(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, samples.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * double(samples[i]);
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// The frequency of a sine from its upward zero crossings.
double Frequency(const std::vector<float>& samples, double rate)
{
    // A crossing needs a negative sample followed by one that is zero or above, so a sample of
    // exactly zero is not counted twice. The tone's own start at sample 0 has no predecessor and
    // is not counted: one second of a clean 200 Hz tone can read 199. Callers therefore allow a
    // tolerance, and one crossing weighs 1 Hz over one second.
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            ++crossings;
    return double(crossings) * rate / double(samples.size());
}

// Returns libsndfile's container and sample type or-ed together, as the expected values in the
// tests are written, or 0 when the file cannot be opened. `info` belongs to the caller, so its
// rate and frame count can still be read after the file is closed.
int FileFormat(const std::string& path, SF_INFO& info)
{
    // libsndfile expects the format field to be 0 when it opens a file for reading, so anything
    // left from an earlier call is cleared.
    info = SF_INFO{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return 0;
    sf_close(file);
    return info.format;
}

// The names come in directory order, which is unspecified, so callers compare the count or a list
// of one name. The dot test drops "." and "..", and with them any hidden file. A folder that
// cannot be opened gives an empty list.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Each test starts with a folder of its own that holds one file, stereo48.wav: one second of 200
// Hz on the left and 400 Hz on the right. The tests that count folder entries rely on that
// starting point.
class VHostCommandLineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // This local hides the fixture's member of the same name, which stays empty until a test
        // uses it.
        std::string error;
        ASSERT_TRUE(WriteWav(Path("stereo48.wav"), Tones(48000.0, 2, 1.0), error)) << error;
        CModule module;
        ASSERT_TRUE(module.Load(ModulePath, error)) << error;
        // Declared after the module, so it is destroyed before the module it was built from.
        CInstance instance(*module.GetEffect(), *module.GetEffect()->FindComponent(2, 2), 48000.0);
        ASSERT_TRUE(instance.Create(error)) << error;
        // The id is asked of a live instance, so the tests that set a level need no parameter name
        // of their own.
        level = AAXTests::LevelParameterId(*instance.Parameters());
    }
    std::string Path(const std::string& name) const { return folder.Path() + "/" + name; }
    // Runs a command line inside the test process and returns its exit code. Both streams are
    // emptied first, so what a test finds in `out` and `err` comes from the latest command alone.
    int Run(const std::vector<std::string>& args)
    {
        out.str("");
        err.str("");
        return RunCommandLine(args, out, err);
    }

    Velmo::Tests::CTemporaryFolder folder;
    std::ostringstream out, err;
    std::string level;
    std::string error;
};

TEST_F(VHostCommandLineTest, ExtensionAndFormatChooseTheContainerAndSamples)
{
    struct SCase
    {
        const char* name;
        const char* format;
        int expected;
    };
    // A null format leaves out --format and so checks the default: float for WAV and AIFF, 24-bit
    // PCM for FLAC. "p24.WAV" checks that the case of the extension does not matter, and .aif
    // stands beside .aiff as a second spelling.
    const SCase cases[] = {
        {"f.wav", nullptr, SF_FORMAT_WAV | SF_FORMAT_FLOAT},    {"p16.wav", "pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"p24.WAV", "pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24}, {"d.flac", nullptr, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"p16.flac", "pcm16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}, {"f.aiff", nullptr, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"p24.aif", "pcm24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
    };
    // Made with the same arguments as stereo48.wav in SetUp, so it serves as the reference without
    // reading that file back.
    const SAudio input = Tones(48000.0, 2, 1.0);
    for (const SCase& c : cases)
    {
        std::vector<std::string> args = {"process", ModulePath, Path("stereo48.wav"), Path(c.name)};
        if (c.format)
            args.insert(args.end(), {"--format", c.format});
        ASSERT_EQ(Run(args), 0) << c.name << err.str();
        SF_INFO info;
        EXPECT_EQ(FileFormat(Path(c.name), info), c.expected) << c.name;
        EXPECT_EQ(info.samplerate, 48000);
        SAudio written;
        ASSERT_TRUE(ReadWav(Path(c.name), written, error)) << error;
        ASSERT_EQ(written.Frames(), input.Frames()) << c.name;
        // With nothing set, the plug-in is expected to pass the level through. A wrong scale in
        // the sample conversion would move this ratio far from 1, while 2 % leaves room for small
        // differences.
        EXPECT_NEAR(Rms(written.channels[1]) / Rms(input.channels[1]), 1.0, 0.02) << c.name;
    }
    // Refused before any processing: no container for the extension, float in FLAC, a bad format.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{Path("x.mp4")}, {Path("x.flac"), "--format", "float"}, {Path("x.wav"), "--format", "pcm8"}})
    {
        std::vector<std::string> args = {"process", ModulePath, Path("stereo48.wav")};
        args.insert(args.end(), bad.begin(), bad.end());
        EXPECT_EQ(Run(args), 1) << bad[0];
        // The word "processed" belongs to the report of a completed run, so its absence shows that
        // the command stopped earlier.
        EXPECT_EQ(out.str().find("processed"), std::string::npos);
    }
    // stereo48.wav and one output for each of the seven cases make 8. A refused command that left
    // even an empty x.mp4, x.flac or x.wav behind would raise the count.
    EXPECT_EQ(FolderEntries(folder.Path()).size(), 1u + std::size(cases));
}

TEST_F(VHostCommandLineTest, RatesAreOneAndResampledOrRefused)
{
    ASSERT_TRUE(WriteWav(Path("a44.wav"), Tones(44100.0, 2, 2.0), error)) << error;
    // The file's rate by default; --rate renders at another, resampling the file, pitch kept.
    ASSERT_EQ(Run({"process", ModulePath, Path("a44.wav"), Path("o44.wav")}), 0) << err.str();
    SAudio written;
    ASSERT_TRUE(ReadWav(Path("o44.wav"), written, error));
    EXPECT_EQ(written.sampleRate, 44100.0);
    ASSERT_EQ(Run({"process", ModulePath, Path("a44.wav"), Path("o48.wav"), "--rate", "48000"}), 0) << err.str();
    EXPECT_NE(err.str().find("resampling"), std::string::npos);
    ASSERT_TRUE(ReadWav(Path("o48.wav"), written, error));
    EXPECT_EQ(written.sampleRate, 48000.0);
    // Two seconds, as in the input: 88200 * 48000 / 44100 = 96000 frames.
    EXPECT_EQ(written.Frames(), size_t(96000));
    // Frames passed on at the new rate without resampling would play too fast, and the 200 Hz tone
    // would read about 200 * 48000 / 44100 = 217.7 Hz, well outside the tolerance.
    EXPECT_NEAR(Frequency(written.channels[0], 48000.0), 200.0, 1.0);
    EXPECT_NEAR(Frequency(written.channels[1], 48000.0), 400.0, 1.0);
    EXPECT_EQ(Run({"process", ModulePath, Path("a44.wav"), Path("r.wav"), "--rate", "48000", "--no-resample"}), 1);
    EXPECT_NE(err.str().find("44100 Hz"), std::string::npos) << err.str();
    EXPECT_EQ(Run({"process", ModulePath, Path("a44.wav"), Path("r.wav"), "--rate", "fast"}), 1);

    // A session runs at the first file's rate: the 48 kHz file's mix is resampled, its pitch kept.
    SSessionOptions options;
    // RunSession is called directly here, past the command line's parsing, so the options are
    // filled in by hand. With realTime off the session renders offline.
    options.modulePath = ModulePath;
    options.realTime = false;
    options.instances = {{Path("a44.wav"), Path("m1.wav"), {}, {}}, {Path("stereo48.wav"), Path("m2.wav"), {}, {}}};
    ASSERT_EQ(RunSession(options, out, err), 0) << err.str();
    ASSERT_TRUE(ReadWav(Path("m2.wav"), written, error));
    EXPECT_EQ(written.sampleRate, 44100.0);
    // Only the first second is measured. stereo48.wav holds one second of tone, and silence after
    // it would add samples without crossings and pull the result down. The mix must hold at least
    // 44100 frames for this range to be valid.
    EXPECT_NEAR(Frequency(std::vector<float>(written.channels[0].begin(), written.channels[0].begin() + 44100), 44100.0),
                200.0, 1.0);
    options.resample = false;
    options.instances[0].outputPath = Path("n1.wav");
    options.instances[1].outputPath = Path("n2.wav");
    EXPECT_EQ(RunSession(options, out, err), 1);
    // The first instance's file matches the session's rate, yet its mix must not appear either:
    // one file that does not fit refuses the whole session.
    EXPECT_FALSE(std::ifstream(Path("n1.wav")).good());
}

TEST_F(VHostCommandLineTest, MonoFeedsBothInputsAndExtraChannelsNeedAMap)
{
    ASSERT_TRUE(WriteWav(Path("mono.wav"), Tones(48000.0, 1, 1.0), error)) << error;
    // The six channels carry 200, 400, ... 1200 Hz, so the frequency found in an output tells
    // which input channel was sent there.
    ASSERT_TRUE(WriteWav(Path("six.wav"), Tones(48000.0, 6, 1.0), error)) << error;
    ASSERT_EQ(Run({"process", ModulePath, Path("mono.wav"), Path("m.wav")}), 0) << err.str();
    EXPECT_NE(err.str().find("mono"), std::string::npos);
    SAudio written;
    ASSERT_TRUE(ReadWav(Path("m.wav"), written, error));
    ASSERT_EQ(written.channels.size(), 2u);
    EXPECT_GT(Rms(written.channels[0]), 0.1);
    // Both outputs must carry the same level; feeding the left input alone would leave them
    // different.
    EXPECT_NEAR(Rms(written.channels[1]), Rms(written.channels[0]), 1e-4);

    EXPECT_EQ(Run({"process", ModulePath, Path("six.wav"), Path("s.wav")}), 1);
    EXPECT_NE(err.str().find("6 channels"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("--channels"), std::string::npos);
    ASSERT_EQ(Run({"process", ModulePath, Path("six.wav"), Path("s.wav"), "--channels", "5,3"}), 0) << err.str();
    ASSERT_TRUE(ReadWav(Path("s.wav"), written, error));
    // Channels are counted from 1: "5,3" puts channel 5 (200 * 5 = 1000 Hz) on the left and
    // channel 3 (600 Hz) on the right. Counting from 0 would give 1200 and 800 Hz.
    EXPECT_NEAR(Frequency(written.channels[0], 48000.0), 1000.0, 2.0);
    EXPECT_NEAR(Frequency(written.channels[1], 48000.0), 600.0, 2.0);
    // In turn: a channel past the sixth, a channel 0 where counting starts at 1, three channels
    // for two inputs, and no number at all.
    for (const char* bad : {"7,1", "0,1", "1,2,3", "a"})
        EXPECT_EQ(Run({"process", ModulePath, Path("six.wav"), Path("s.wav"), "--channels", bad}), 1) << bad;
}

// Broken input files: a clear error, or what the file holds; never a crash or a hang.
TEST_F(VHostCommandLineTest, BrokenInputFilesGetAClearAnswer)
{
    std::ifstream file(Path("stereo48.wav"), std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    const std::string wav((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string zeroChannels = wav;
    // In a WAV header that starts with its fmt chunk, bytes 22 and 23 are the channel count and
    // bytes 24 to 27 the sample rate, both little-endian. The two edits leave every other byte as
    // it was, so just that field is wrong.
    zeroChannels[22] = zeroChannels[23] = 0;
    std::string hugeRate = wav;
    hugeRate[24] = hugeRate[25] = hugeRate[26] = hugeRate[27] = '\xff';
    // Each pair is a file's content and the exit code expected for it. The cut at 30 bytes ends
    // inside the fmt chunk, so the format is incomplete, whereas half of the whole file still has
    // its full header and some samples.
    const std::pair<std::string, int> cases[] = {
        {"", 1}, {"RIFF", 1}, {"not audio at all, just text", 1}, {wav.substr(0, 30), 1}, {zeroChannels, 1},
        {hugeRate, 1},
        // Truncated in the samples: what is there is processed.
        {wav.substr(0, wav.size() / 2), 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const std::string in = Path("bad" + std::to_string(i) + ".wav");
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before Run opens it.
        std::ofstream(in, std::ios::binary) << cases[i].first;
        EXPECT_EQ(Run({"process", ModulePath, in, Path("o.wav")}), cases[i].second) << i << err.str();
        if (cases[i].second != 0)
        {
            EXPECT_NE(err.str().find("vhost: "), std::string::npos) << i;
        }
    }
}

TEST_F(VHostCommandLineTest, StateLoadsFirstThenEverySetting)
{
    // One run gives both things the rest compares with: a.wav, rendered at -12 dB, and the state
    // that holds this level.
    ASSERT_EQ(Run({"process", ModulePath, Path("stereo48.wav"), Path("a.wav"), "--set", level + "=-12", "--save-state",
                   Path("state.vhs")}),
              0)
        << err.str();
    SAudio reference, written;
    ASSERT_TRUE(ReadWav(Path("a.wav"), reference, error));
    // The setting wins over the state, whichever comes first on the command line.
    const std::vector<std::vector<std::string>> orders = {
        {"--load-state", Path("state.vhs"), "--set", level + "=-6"},
        {"--set", level + "=-6", "--load-state", Path("state.vhs")}};
    for (const auto& order : orders)
    {
        std::vector<std::string> args = {"process", ModulePath, Path("stereo48.wav"), Path("b.wav")};
        args.insert(args.end(), order.begin(), order.end());
        ASSERT_EQ(Run(args), 0) << err.str();
        ASSERT_TRUE(ReadWav(Path("b.wav"), written, error));
        // From -12 to -6 dB is a factor of 10^(6/20) = 1.995, hence a ratio near 2. If the state
        // were applied after the setting, the level would be back at -12 dB and the ratio 1.
        EXPECT_NEAR(Rms(written.channels[0]) / Rms(reference.channels[0]), 2.0, 0.02) << order[0];
    }
    // The state alone restores -12 dB.
    ASSERT_EQ(Run({"process", ModulePath, Path("stereo48.wav"), Path("c.wav"), "--load-state", Path("state.vhs")}), 0);
    ASSERT_TRUE(ReadWav(Path("c.wav"), written, error));
    // Without the state the level would stay at its default, and the ratio would be near
    // 10^(12/20) = 3.98 instead of 1.
    EXPECT_NEAR(Rms(written.channels[0]) / Rms(reference.channels[0]), 1.0, 0.01);
}

TEST_F(VHostCommandLineTest, PathsAreCheckedFirstAndFailuresKeepThePreviousFiles)
{
    // Both targets exist beforehand with a known line, so that an overwritten or truncated file
    // can be told from an untouched one.
    std::ofstream(Path("out.wav")) << "previous";
    std::ofstream(Path("state.vhs")) << "previous";
    struct SCase
    {
        std::vector<std::string> extra;
        const char* message;
    };
    // The first entry of each `extra` is the output path, the rest are options. The last case
    // names the folder itself as the output.
    const SCase cases[] = {
        {{Path("none/out.wav")}, "does not exist"},
        {{Path("out.wav"), "--save-state", Path("none/state.vhs")}, "does not exist"},
        {{Path("out.wav"), "--save-state", folder.Path()}, "not a regular file"},
        {{Path("out.wav"), "--load-state", Path("missing.vhs")}, "state file not found"},
        {{folder.Path() + "/"}, "cannot"},
    };
    for (const SCase& c : cases)
    {
        std::vector<std::string> args = {"process", ModulePath, Path("stereo48.wav")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(Run(args), 1) << c.extra.back();
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_EQ(out.str().find("processed"), std::string::npos) << c.extra.back();
    }
    // A run stopped halfway (as by a signal) writes nothing and leaves no temporary file.
    StopRequest().store(true);
    EXPECT_EQ(Run({"process", ModulePath, Path("stereo48.wav"), Path("out.wav"), "--save-state", Path("state.vhs")}), 1);
    // Must be cleared again, or every later run in this process would stop too. The check before
    // it is an EXPECT, which does not leave the test on failure, so this line is reached either
    // way.
    StopRequest().store(false);
    for (const char* name : {"out.wav", "state.vhs"})
    {
        std::ifstream file(Path(name));
        std::string text;
        std::getline(file, text);
        EXPECT_EQ(text, "previous") << name;
    }
    // stereo48.wav, out.wav and state.vhs. A temporary file left beside them by the stopped run
    // would make it four.
    EXPECT_EQ(FolderEntries(folder.Path()).size(), 3u);
    // Done, both replace the previous files whole.
    ASSERT_EQ(Run({"process", ModulePath, Path("stereo48.wav"), Path("out.wav"), "--save-state", Path("state.vhs")}), 0);
    SAudio written;
    EXPECT_TRUE(ReadWav(Path("out.wav"), written, error)) << error;
    EXPECT_EQ(FolderEntries(folder.Path()).size(), 3u);
}

TEST_F(VHostCommandLineTest, ParametersAreDescribedAndFoundAsUsersWriteThem)
{
    ASSERT_EQ(Run({"describe", ModulePath}), 0) << err.str();
    EXPECT_NE(out.str().find("\"IN1 Gain\"                   continuous, 1024 steps, -oo dB .. +20.0 dB, unit dB, "
                             "default +0.0 dB"),
              std::string::npos)
        << out.str().substr(0, 2000);
    EXPECT_NE(out.str().find("Off | On, default Off"), std::string::npos);
    ASSERT_EQ(Run({"describe", ModulePath, "--json"}), 0) << err.str();
    const std::string json = out.str();
    EXPECT_EQ(json.front(), '{');
    EXPECT_NE(json.find("{\"id\": \"IN1 Gain\", \"name\": \"IN1 Gain\", \"type\": \"continuous\", \"steps\": 1024, "
                        "\"min\": \"-oo dB\", \"max\": \"+20.0 dB\", \"unit\": \"dB\", \"default\": \"+0.0 dB\""),
              std::string::npos);
    EXPECT_NE(json.find("\"values\": [\"Off\", \"On\"]"), std::string::npos);

    CModule module;
    ASSERT_TRUE(module.Load(ModulePath, error)) << error;
    CInstance instance(*module.GetEffect(), *module.GetEffect()->FindComponent(2, 2), 48000.0);
    ASSERT_TRUE(instance.Create(error)) << error;
    // Written with two spaces on purpose: runs of white space count as one space. The spellings
    // below add other case, a tab and blanks at the ends, and must give the same parameter object.
    // White space may vary but not vanish, so "IN1Mute" finds nothing, and neither does a blank
    // name.
    AAX_IParameter* mute = instance.FindParameter("IN1  Mute");
    ASSERT_NE(mute, nullptr);
    for (const char* written : {"in1 mute", " IN1 MUTE ", "In1\t Mute"})
        EXPECT_EQ(instance.FindParameter(written), mute) << written;
    EXPECT_EQ(instance.FindParameter("IN1Mute"), nullptr);
    EXPECT_EQ(instance.FindParameter("  "), nullptr);
    EXPECT_EQ(instance.FindParameter("in1 solo"), instance.FindParameter("IN1 Solo"));

    struct SValue
    {
        const char* name;
        const char* value;
        bool accepted;
        const char* message;
    };
    // The rows are applied in order to one instance, so the last accepted value of a parameter is
    // the one it holds afterwards. Numbers may come with or without their unit. `message` is part
    // of the expected error and is looked at for refused rows only.
    const SValue values[] = {
        {"IN1 Gain", "+40 dB", false, "outside the range -oo dB .. +20.0 dB"},
        {"IN1 Gain", "nan", false, "not a number"},
        {"IN1 Gain", "+20 dB", true, ""},
        {"IN1 Gain", "-96", true, ""},
        {"B1 Send Port", "70000", false, "outside the range 0 .. 65535"},
        {"B1 Send Port", "-1", false, "outside the range"},
        {"B1 Send Port", "47000", true, ""},
        {"in1 mute", "On", true, ""},
    };
    for (const SValue& v : values)
    {
        EXPECT_EQ(instance.SetParameter(v.name, v.value, error), v.accepted) << v.name << " " << v.value;
        if (!v.accepted)
        {
            EXPECT_NE(error.find(v.message), std::string::npos) << error;
        }
    }
    std::string text;
    mute->GetValueString(32, &text);
    EXPECT_EQ(text, "On");
    // The last accepted gain was the bare "-96"; the parameter's own text shows that it was taken
    // as decibels.
    instance.FindParameter("IN1 Gain")->GetValueString(32, &text);
    EXPECT_EQ(text, "-96.0 dB");
}

TEST_F(VHostCommandLineTest, HelpAndVersionAnswerOnStandardOutput)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"help"}, {"process", "--help"}, {"session", "-h"}, {"describe", "--help"}})
    {
        EXPECT_EQ(Run(args), 0) << args[0];
        // rfind with position 0 can match at the very start only, so this asks whether the output
        // begins with "usage:".
        EXPECT_EQ(out.str().rfind("usage:", 0), 0u) << args[0];
        EXPECT_TRUE(err.str().empty());
    }
    // The comma operator runs the command first and reads `out` afterwards; as two arguments of
    // one call, the order would not be fixed.
    EXPECT_NE((Run({"process", "--help"}), out.str()).find("--format"), std::string::npos);
    EXPECT_EQ((Run({"describe", "--help"}), out.str()).find("process"), std::string::npos);
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_EQ(out.str().rfind("vhost ", 0), 0u);
    // An empty command line is a mistake and exits with 1, unlike a request for help, which exits
    // with 0.
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(Run({"process", ModulePath, Path("stereo48.wav"), Path("o.wav"), "--frobnicate"}), 1);
    EXPECT_NE(err.str().find("--frobnicate"), std::string::npos);
}

// The session's streams: a receive port that cannot be used, or a stream that never arrives,
// fails the run; an offline session starts its streams with the audio, not seconds late, and
// keeps them whole however fast it renders.
TEST_F(VHostCommandLineTest, SessionStreamsArriveOrTheRunFails)
{
    // Level 0 gives silence with the length and channel count of the tone file, so anything heard
    // in the second mix must have come over the stream.
    SAudio silence = Tones(48000.0, 2, 3.0, 0.0f);
    ASSERT_TRUE(WriteWav(Path("tone.wav"), Tones(48000.0, 2, 3.0), error)) << error;
    ASSERT_TRUE(WriteWav(Path("silence.wav"), silence, error)) << error;
    SSessionOptions options;
    options.modulePath = ModulePath;
    options.realTime = false;
    options.streamPort = Velmo::Tests::FindFreeTcpPorts(2, 5);
    options.instances = {{Path("tone.wav"), Path("mix1.wav"), {}, {}}, {Path("silence.wav"), Path("mix2.wav"), {}, {}}};
    // These streams hide the fixture's, which Run alone empties, so the report parsed below is
    // that of this one session.
    std::ostringstream out, err;
    ASSERT_EQ(RunSession(options, out, err), 0) << err.str();
    SAudio mix2;
    ASSERT_TRUE(ReadWav(Path("mix2.wav"), mix2, error)) << error;
    // The second instance's own input is silent: its mix is the first one's stream, there
    // within the first second.
    const double level = Rms(mix2.channels[0], 48000, 96000);
    // The tone's RMS is about 0.177 in its file, so 0.05 leaves room for gains on the way but not
    // for silence.
    EXPECT_GT(level, 0.05) << out.str();
    // Whole, although the instances render faster than the streams travel: a gap (a block or
    // more of silence where the receiver ran dry) holds one of these windows. The receivers
    // counted none but those of the real-time start, before the mix. The session judges its
    // receivers by their sockets and threads; a sanitized build's receivers are slowed so far
    // that one can still fall behind there, so only the level above is asked of it.
    for (size_t at = 4800; at + 256 <= 140000 && !Velmo::Tests::SanitizedBuild; at += 128)
        ASSERT_GT(Rms(mix2.channels[0], at, at + 256), level / 2) << "a gap at sample " << at << "\n" << out.str();
    const std::string report = out.str();
    // Reads the number that opens a report line: it finds `tail`, goes back to the nearest
    // "session: " before it and parses what follows those 9 characters. "session: 3 network
    // gaps\n" gives 3. When the tail or the prefix is absent it gives -1, so a missing line cannot
    // pass for a count of zero.
    const auto count = [&](const std::string& tail) {
        const size_t end = report.find(tail);
        const size_t start = end == std::string::npos ? end : report.rfind("session: ", end);
        return start == std::string::npos ? -1L : std::strtol(report.c_str() + start + 9, nullptr, 10);
    };
    // Gaps while the streams were still connecting are reported apart and are allowed. Without
    // that line there were none, so the expected total is 0.
    const long before = report.find(" before the mix\n") == std::string::npos ? 0L : count(" of them while the streams connected");
    if (!Velmo::Tests::SanitizedBuild)
    {
        EXPECT_EQ(count(" network gaps\n"), before) << report;
    }

    // With its receiver off, the second instance has nothing that could take the first one's
    // stream. The outputs get new names because mix2.wav exists from the run before and would
    // spoil the check that nothing was written.
    options.instances[1].settings = {"B1 Receive=Off"};
    options.instances[0].outputPath = Path("never1.wav");
    options.instances[1].outputPath = Path("never2.wav");
    std::ostringstream out2, err2;
    EXPECT_EQ(RunSession(options, out2, err2), 1);
    EXPECT_NE(err2.str().find("never arrived"), std::string::npos) << err2.str();
    EXPECT_FALSE(std::ifstream(Path("never2.wav")).good());
}

// A listening socket on an ephemeral port of `address` (IPv6 when it holds ':'); with
// `clogged`, its accept queue is filled so that a further connect would wait. -1 when the
// address family is not available.
struct SPortHolder
{
    int socket = -1;
    int port = 0;
    std::vector<int> clients;
    // Callers test `port`: it stays 0 if any of socket, bind, listen or getsockname fails. The
    // destructor still closes a socket that was opened before the failure.
    SPortHolder(const std::string& address, bool clogged)
    {
        const bool v6 = address.find(':') != std::string::npos;
        // Zeroed, so the port in it is 0 and bind lets the system choose a free one; getsockname
        // then writes the chosen port into the same storage.
        sockaddr_storage storage{};
        socklen_t length = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        if (v6)
        {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr);
        }
        else
        {
            auto* in = reinterpret_cast<sockaddr_in*>(&storage);
            in->sin_family = AF_INET;
            inet_pton(AF_INET, address.c_str(), &in->sin_addr);
        }
        // The leading :: is needed because the member `socket` hides the function. SOCK_CLOEXEC
        // keeps a program started through std::system from inheriting the listening socket, so the
        // port is held by this process alone.
        socket = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
            ::listen(socket, clogged ? 0 : 4) != 0 || getsockname(socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
            return;
        port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
        sockaddr_in loopback{};
        loopback.sin_family = AF_INET;
        loopback.sin_port = htons(uint16_t(port));
        loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // With a backlog of 0 and nobody calling accept, a few connections fill the queue. They
        // are non-blocking, so one that cannot complete does not hold up the constructor; they
        // stay open in `clients`, since closing them is left to the destructor.
        for (int i = 0; clogged && i < 3; ++i)
        {
            clients.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            (void)::connect(clients.back(), reinterpret_cast<sockaddr*>(&loopback), sizeof(loopback));
        }
    }
    ~SPortHolder()
    {
        for (int client : clients)
            ::close(client);
        if (socket >= 0)
            ::close(socket);
    }
};

// A receive port that a socket of someone else listens on, on the loopback or the wildcard
// address, fails the session at once with a line naming the port; nothing is processed or
// written. As a process, the holder is another program than vhost.
TEST_F(VHostCommandLineTest, ATakenReceivePortFailsTheSessionBeforeProcessing)
{
    const struct
    {
        const char* address;
        bool clogged;
    } holders[] = {{"127.0.0.1", false}, {"0.0.0.0", false}, {"::", false}, {"127.0.0.1", true}};
    for (const auto& holding : holders)
    {
        const std::string label = std::string(holding.address) + (holding.clogged ? " (accepting nothing)" : "");
        SPortHolder holder(holding.address, holding.clogged);
        // The IPv4 loopback must be available, so failing to hold a port there is an error; the
        // other addresses are passed over.
        if (holder.port == 0)
        {
            EXPECT_NE(std::string(holding.address), "127.0.0.1") << "cannot hold a port";
            continue; // no IPv6 here
        }
        SSessionOptions options;
        options.modulePath = ModulePath;
        options.realTime = false;
        options.streamPort = holder.port;
        options.instances = {{Path("stereo48.wav"), Path("mix1.wav"), {}, {}}, {Path("stereo48.wav"), Path("mix2.wav"), {}, {}}};
        std::ostringstream out, err;
        EXPECT_EQ(RunSession(options, out, err), 1) << label;
        // The whole text is compared, so a second message or a different wording fails as well.
        EXPECT_EQ(err.str(), "vhost: port " + std::to_string(holder.port) + " is taken: a stream cannot be received there\n")
            << label;
        EXPECT_EQ(out.str(), "") << label;
        EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"stereo48.wav"}) << label;
        // The check never connects to the holder (one that accepts nothing would keep it waiting).
        pollfd pending{holder.socket, POLLIN, 0};
        // A listening socket polls readable when a connection waits to be accepted; with a timeout
        // of 0 the call returns 0 at once if there is none. The clogged holder is exempt, as its
        // own clients are already waiting.
        EXPECT_TRUE(holding.clogged || ::poll(&pending, 1, 0) == 0) << label << ": the holder was connected to";
    }

    // Two steps up from the module's path and down again to the tool: "/b/Plugin/module.so"
    // becomes "/b/Plugin", then "/b", then "/b/Tools/vhost/vhost".
    std::string program = ModulePath;
    program = program.substr(0, program.rfind('/'));
    program = program.substr(0, program.rfind('/')) + "/Tools/vhost/vhost";
    if (::access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "vhost is not built";
    SPortHolder holder("0.0.0.0", false);
    ASSERT_NE(holder.port, 0);
    // The single quotes keep a path with spaces as one word for the shell. Each stream goes to its
    // own file, so the error text can be compared exactly.
    const std::string command = "'" + program + "' session '" + ModulePath + "' --instance '" + Path("stereo48.wav") +
                                "' '" + Path("mix1.wav") + "' --instance '" + Path("stereo48.wav") + "' '" +
                                Path("mix2.wav") + "' --offline --stream " + std::to_string(holder.port) + " >'" +
                                Path("out.txt") + "' 2>'" + Path("err.txt") + "'";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code. WIFEXITED comes first because
    // WEXITSTATUS means something only for a process that ended by itself.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::ifstream file(Path("err.txt"));
    const std::string errors((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(errors, "vhost: port " + std::to_string(holder.port) + " is taken: a stream cannot be received there\n");
    EXPECT_FALSE(std::ifstream(Path("mix1.wav")).good());
    EXPECT_FALSE(std::ifstream(Path("mix2.wav")).good());
}

// As a user runs it: the program's exit codes and standard output.
TEST_F(VHostCommandLineTest, TheProgramExitsNonZeroWithOneLineOnFailure)
{
    std::string program = ModulePath;
    program = program.substr(0, program.rfind('/'));
    program = program.substr(0, program.rfind('/')) + "/Tools/vhost/vhost";
    if (::access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "vhost is not built";
    // Runs the program through the shell, puts its standard error in `errors` and returns its exit
    // code, or -1 if it did not exit normally. Only standard error is redirected here, so
    // `arguments` may end with its own redirection of standard output.
    const auto run = [&](const std::string& arguments, std::string& errors) {
        const std::string command = "'" + program + "' " + arguments + " 2>'" + Path("err.txt") + "'";
        const int status = std::system(command.c_str());
        std::ifstream file(Path("err.txt"));
        errors.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string errors;
    EXPECT_EQ(run("--help >/dev/null", errors), 0);
    const std::string process = "process '" + std::string(ModulePath) + "' '" + Path("stereo48.wav") + "' ";
    // Standard output takes a WAV file.
    ASSERT_EQ(run(process + "- --format pcm16 >'" + Path("piped.wav") + "'", errors), 0) << errors;
    SF_INFO info;
    // "-" has no extension to choose a container by, so the result must be WAV, with the samples
    // that --format asked for.
    EXPECT_EQ(FileFormat(Path("piped.wav"), info), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // One second at 48 kHz: the header must state the real length although the data went to
    // standard output.
    EXPECT_EQ(info.frames, 48000);
    // A write error: non-zero, said once.
    EXPECT_EQ(run(process + "- >/dev/full", errors), 1);
    // Writing to /dev/full fails as on a full disk, so the error arises while the audio is
    // written, after the arguments were accepted.
    EXPECT_NE(errors.find("vhost: cannot write to standard output"), std::string::npos) << errors;
    // Counts the lines and takes one off if "Velmo:" occurs in the text, since such a line may
    // stand beside vhost's own. Two lines with it give 2 - 1 = 1, and so does a single line
    // without it.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n') - long(errors.find("Velmo:") != std::string::npos), 1)
        << errors;
    EXPECT_EQ(run(process + "'" + Path("no/o.wav") + "'", errors), 1);
    EXPECT_NE(errors.find("does not exist"), std::string::npos);
}

// Mistakes on the editor commands' lines are told and write nothing.
TEST_F(VHostCommandLineTest, EditorCommandsRefuseBadLines)
{
    const std::string png = Path("editor.png");
    // A wrong command line exits with 1, a module that cannot be loaded with 2. Instances are
    // counted from 1, so with one --instance both "--edit 2" and "--edit 0" are refused, each with
    // its own message.
    const struct
    {
        std::vector<std::string> arguments;
        int code;
        const char* message;
    } cases[] = {
        {{"snapshot", ModulePath, png, "--set", "Volume"}, 1, "name=value"},
        {{"snapshot", ModulePath, png, "--set", "Nonexistent=1"}, 1, "Nonexistent"},
        {{"snapshot", ModulePath, png, "--scale", "9"}, 1, "--scale"},
        {{"edit", Path("missing.so")}, 2, "missing.so"},
        {{"snapshot", ModulePath}, 1, "usage"},
        {{"edit", ModulePath, "--wide"}, 1, "unknown or incomplete option"},
        // edit takes process's set-up, refused the same way before anything shows.
        {{"edit", ModulePath, "--set", "Volume"}, 1, "name=value"},
        {{"edit", ModulePath, "--slot", "IN1 Slot 1=NoSuchEffect"}, 1, "NoSuchEffect"},
        {{"edit", ModulePath, "--string", "NoSuchString=x"}, 1, "NoSuchString"},
        {{"edit", ModulePath, "--load-state", Path("missing.state")}, 1, "state file not found"},
        {{"edit", ModulePath, "--save-state", Path("no/such/folder.state")}, 1, "does not exist"},
        {{"edit", ModulePath, "--save-state"}, 1, "unknown or incomplete option"},
        {{"session", ModulePath, "--instance", Path("stereo48.wav"), Path("m.wav"), "--edit", "2"}, 1, "names instance 2"},
        {{"session", ModulePath, "--instance", Path("stereo48.wav"), Path("m.wav"), "--edit", "0"}, 1, "bad instance"},
        {{"session", ModulePath, "--instance", Path("stereo48.wav"), Path("m.wav"), "--edit", "1", "--offline"}, 1,
         "real time"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Run(c.arguments), c.code) << c.arguments[0] << " " << c.message;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
    // access with F_OK returns 0 for a file that exists, so a non-zero result means that none of
    // the snapshot lines created the image; the next check asks the same of the session's mix.
    EXPECT_NE(access(png.c_str(), F_OK), 0);
    EXPECT_NE(access(Path("m.wav").c_str(), F_OK), 0);
}

} // namespace VHostCommandLineTests
