// Plug-in slots and strings set from vhost's command line by the names the module publishes
// (or by number): Debian VST 2 and VST 3 plug-ins put in a slot by path, and a built-in
// effect by name or class id, run in the strip (the sound changes, and the
// saved state brings it back), and every slot that cannot be honoured (a path outside the
// search roots, a module that does not load, a plug-in the instance does not take, a slot the
// module lacks) is an error, never a silent empty slot. Through vhost's library and as a
// process.

#include <gtest/gtest.h>

#include <iostream>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Support/TemporaryFolder.h"
#include "Tools/vhost/VHostCommands.h"
#include "Tools/vhost/WavFile.h"

namespace VHostSlotTests
{
namespace
{
using namespace VHost;

// The path comes from a macro that the build has to define as a string. The last test also derives
// the location of the vhost program from it, so the module's place in the build tree matters as
// well as its content.
const char* const SlotModule = VHOST_TEST_MODULE;
// A tube saturation: it changes any sine audibly.
constexpr char TubeVST2[] = "/usr/lib/vst/ZamTube-vst.so";

// Only the samples both vectors have are compared, so a difference in length does not show in the
// result. A constant offset of 0.1 between the two gives 0.1, and identical input gives 0.
double DifferenceRms(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    const size_t count = std::min(a.size(), b.size());
    for (size_t i = 0; i < count; ++i)
        sum += double(a[i] - b[i]) * double(a[i] - b[i]);
    // With no common samples the result is 0 instead of a division by zero.
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

// GoogleTest builds a new fixture for each test, so each one gets its own folder, input tone and
// reference render, and no test depends on files another has written.
class VHostSlotTest : public testing::Test
{
protected:
    // Writes half a second of a 200 Hz stereo sine: 24000 samples at 48000 Hz, with 240 samples to
    // a period, make 100 whole periods. The ASSERT checks matter here, because a fatal failure in
    // SetUp keeps the test body from running against a missing reference.
    void SetUp() override
    {
        SAudio tone;
        tone.sampleRate = 48000.0;
        tone.channels.assign(2, std::vector<float>(24000));
        for (auto& channel : tone.channels)
            for (size_t i = 0; i < channel.size(); ++i)
                channel[i] = 0.25f * float(std::sin(2.0 * 3.14159265358979 * 200.0 * double(i) / 48000.0));
        ASSERT_TRUE(WriteWav(Path("in.wav"), tone, error)) << error;
        // The reference goes through the same module with no slot option, so whatever the strip
        // itself does to the tone is in both renders and cancels out when Change compares them.
        ASSERT_EQ(Run({"process", SlotModule, Path("in.wav"), Path("plain.wav")}), 0) << err.str();
        ASSERT_TRUE(ReadWav(Path("plain.wav"), plain, error)) << error;
    }
    std::string Path(const std::string& name) const { return folder.Path() + "/" + name; }
    int Run(const std::vector<std::string>& args)
    {
        // Both streams are emptied first, so out and err hold the text of the latest call only. A
        // test that needs an earlier message must copy it before the next Run.
        out.str("");
        err.str("");
        return RunCommandLine(args, out, err);
    }
    // The difference of `path` from the plug-in-less render, against the render's level.
    double Change(const std::string& path)
    {
        // A file that cannot be read, or has no channels, gives -1, which no real difference can
        // give and which fails the checks for more than 0.05.
        SAudio written;
        if (!ReadWav(path, written, error) || written.channels.empty())
            return -1.0;
        // Only the first channel is compared. The divisor is the peak of the input tone, so the
        // 0.05 used by the tests stands for an RMS difference of 0.0125.
        return DifferenceRms(written.channels[0], plain.channels[0]) / 0.25;
    }

    Velmo::Tests::CTemporaryFolder folder;
    std::ostringstream out, err;
    std::string error;
    SAudio plain;
};

TEST_F(VHostSlotTest, AVST2PluginPutInASlotByPathChangesTheSoundAndIsSavedWithTheState)
{
    if (!std::filesystem::exists(TubeVST2))
        GTEST_SKIP() << "the zam-plugins package is not installed";
    ASSERT_EQ(Run({"process", SlotModule, Path("in.wav"), Path("tube.wav"), "--slot", std::string("IN1 Slot 1=") + TubeVST2,
                   "--save-state", Path("tube.state")}),
              0)
        << err.str();
    const double change = Change(Path("tube.wav"));
    EXPECT_GT(change, 0.05) << "the plug-in did not run in the strip";
    // The state carries the slot: loaded alone it renders the same sound.
    ASSERT_EQ(Run({"process", SlotModule, Path("in.wav"), Path("again.wav"), "--load-state", Path("tube.state")}), 0)
        << err.str();
    // Here the two renders are compared with each other rather than with the plain one, so the
    // limit of 1e-4 is an absolute RMS value, not divided by 0.25 as in Change.
    SAudio first, again;
    ASSERT_TRUE(ReadWav(Path("tube.wav"), first, error));
    ASSERT_TRUE(ReadWav(Path("again.wav"), again, error));
    EXPECT_LT(DifferenceRms(first.channels[0], again.channels[0]), 1e-4);
    // A slot set on top of a loaded state replaces what the state held there.
    ASSERT_EQ(Run({"process", SlotModule, Path("in.wav"), Path("moved.wav"), "--load-state", Path("tube.state"),
                   "--slot", std::string("1=") + TubeVST2}),
              0)
        << err.str();
    EXPECT_GT(Change(Path("moved.wav")), 0.05);
    // In a session each instance has slots of its own.
    ASSERT_EQ(Run({"session", SlotModule, "--instance", Path("in.wav"), Path("s1.wav"), "--slot",
                   std::string("0=") + TubeVST2, "--instance", Path("in.wav"), Path("s2.wav"), "--offline"}),
              0)
        << err.str();
    // The --slot option stands after the first --instance and before the second, so it belongs to
    // the first alone: s1.wav must differ from the plain render while s2.wav must match it.
    EXPECT_GT(Change(Path("s1.wav")), 0.05);
    EXPECT_LT(Change(Path("s2.wav")), 1e-4);
}

TEST_F(VHostSlotTest, ASlotThatCannotBeHonouredIsAnErrorBeforeProcessing)
{
    // A copy of a real module outside every search root.
    std::string outside = Path("Copied-vst.so");
    // Either file serves, because the expected message is about the search roots and not about
    // loading: the path has to be refused before the module is opened.
    if (std::filesystem::exists(TubeVST2))
        std::filesystem::copy_file(TubeVST2, outside);
    else
        std::ofstream(outside) << "not a module";
    struct SCase
    {
        std::string slot, message;
    };
    // The second entry starts inside a search root, but its three ".." steps climb from
    // /usr/lib/vst to "/", and substr(1) drops the slash that would be doubled, so it names the
    // same file as the first. Comparing only the start of the text would let it through. 99999 is
    // refused as malformed, while 9999 is read as a number and then not found in the module.
    const std::vector<SCase> cases = {
        {"0=" + outside, "outside the plug-in search roots"},
        {"0=/usr/lib/vst/../../../" + outside.substr(1), "outside the plug-in search roots"},
        {"0=/usr/lib/vst/NoSuchModule-vst.so", "cannot load the VST 2 module"},
        {"0=relative/ZamTube-vst.so", "must be absolute"},
        {"0=/usr/lib/vst/readme.txt", "not a VST 2 (.so) or VST 3 (.vst3) module"},
        {"0={00000000-0000-0000-0000-000000000000}", "did not take the plug-in"},
        {"99999=/usr/lib/vst/ZamTube-vst.so", "a slot is"},
        {"9999=" + std::string(TubeVST2), "has no slot 9999"},
        {"zero=" + std::string(TubeVST2), "has no slot named \"zero\""},
        {"IN9 Slot 1=Chorus", "has no slot named \"IN9 Slot 1\""},
        {"IN1 Slot 1=No Such Effect", "has no built-in effect named \"No Such Effect\""},
        {"0=", "a slot is"},
    };
    for (const SCase& c : cases)
    {
        // The entries that contain the full path of the installed plug-in are left out when it is
        // absent; the others need no package.
        if (c.slot.find(TubeVST2) != std::string::npos && !std::filesystem::exists(TubeVST2))
            continue;
        // Removing the output of the previous round makes the existence check below speak for this
        // run alone.
        std::filesystem::remove(Path("out.wav"));
        EXPECT_EQ(Run({"process", SlotModule, Path("in.wav"), Path("out.wav"), "--slot", c.slot}), 1) << c.slot;
        const std::string errors = err.str();
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.slot << ": " << errors;
        // Exactly one newline means the user sees a single line for the error, with no follow-up
        // messages.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_FALSE(std::filesystem::exists(Path("out.wav"))) << c.slot;
    }
}

TEST_F(VHostSlotTest, AStringIsSetByNameOrNumberAndKeptInTheState)
{
    // Markup characters go through the XML data object, not into the markup.
    const std::string text = "Ada <&\"> Lovelace";
    // The name is given in lower case although the module publishes "Nickname", so this also
    // checks that case is ignored when a string is looked up.
    ASSERT_EQ(Run({"process", SlotModule, Path("in.wav"), Path("out.wav"), "--string", "nickname=" + text, "--save-state",
                   Path("named.state")}),
              0)
        << err.str();
    ASSERT_EQ(Run({"process", SlotModule, Path("in.wav"), Path("out.wav"), "--load-state", Path("named.state"),
                   "--string", "0=First", "--save-state", Path("again.state")}),
              0)
        << err.str();
    // The second run replaced string 0 and left the nickname alone, so the new state must hold
    // both: the new s0, and s9 carried over from the loaded state with its markup characters
    // escaped.
    std::ifstream state(Path("again.state"), std::ios::binary);
    const std::string saved(std::istreambuf_iterator<char>(state), {});
    EXPECT_NE(saved.find("s0=\"First\""), std::string::npos);
    EXPECT_NE(saved.find("s9=\"Ada &lt;&amp;&quot;&gt; Lovelace\""), std::string::npos);
    // A number past the end, a missing "=" and an empty name each get their own treatment. "-1" is
    // taken as a name, not as a negative number.
    const std::pair<std::string, std::string> bad[] = {{"99=x", "has no string 99"},
                                                       {"x", "a string is"},
                                                       {"=x", "a string is"},
                                                       {"-1=x", "has no string named \"-1\""}};
    for (const auto& [spec, message] : bad)
    {
        EXPECT_EQ(Run({"process", SlotModule, Path("in.wav"), Path("bad.wav"), "--string", spec}), 1) << spec;
        EXPECT_NE(err.str().find(message), std::string::npos) << err.str();
    }
}

TEST_F(VHostSlotTest, AVST3PluginAndABuiltInEffectRunInTheStrip)
{
    struct SCase
    {
        std::string plugin, type;
    };
    // ZamTube's VST 3 build, and the built-in "Chorus" by its class id and by its name.
    const std::vector<SCase> cases = {{"/usr/lib/vst3/ZamTube.vst3", "type=\"vst3\" path=\"ZamTube\""},
                                      {"{CB42E04B-F771-4880-82AC-57A284CDB8D0}", "type=\"Builtin\""},
                                      {"chorus", "pluginID=\"{CB42E04B-F771-4880-82AC-57A284CDB8D0}\""}};
    for (const SCase& c : cases)
    {
        // A leading slash marks a file path, the only kind of entry that can be missing from the
        // machine. The loop goes on instead of skipping the test, so the built-in effect is still
        // checked without the package.
        if (c.plugin.front() == '/' && !std::filesystem::exists(c.plugin))
        {
            std::cout << "skipped " << c.plugin << ": the zam-plugins package is not installed\n";
            continue;
        }
        ASSERT_EQ(Run({"process", SlotModule, Path("in.wav"), Path("slot.wav"), "--slot", "0=" + c.plugin,
                       "--save-state", Path("slot.state")}),
                  0)
            << c.plugin << ": " << err.str();
        EXPECT_GT(Change(Path("slot.wav")), 0.05) << c.plugin << " did not run in the strip";
        std::ifstream state(Path("slot.state"), std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(state), {});
        // The last entry gives a name but expects the class id in the state, which shows that the
        // name was resolved to the same effect as the entry before it.
        EXPECT_NE(text.find(c.type), std::string::npos) << c.plugin;
        EXPECT_NE(text.find("savedState=\"1\""), std::string::npos) << c.plugin;
    }
}

TEST_F(VHostSlotTest, DescribeListsTheSlotsAndTheProgramRefusesAPathOutsideTheRoots)
{
    ASSERT_EQ(Run({"describe", SlotModule}), 0) << err.str();
    EXPECT_NE(out.str().find("Slots ("), std::string::npos);
    // Every slot, string and built-in effect under the name the module publishes.
    for (const char* line : {"\n  0    \"IN1 Slot 1\"                 empty\n", "\n  4    \"IN2 Slot 1\" ",
                             "\"Master Slot 1\" ", "\"MIDI Map\" ", "\"Nickname\" ", "Built-in effects (",
                             "\n  \"Chorus\" "})
        EXPECT_NE(out.str().find(line), std::string::npos) << line;
    // The fragments are matched with their exact spacing and line breaks, here and in the text
    // listing above, so a change in the layout of either output has to be made here too.
    ASSERT_EQ(Run({"describe", SlotModule, "--json"}), 0) << err.str();
    for (const char* line :
         {"\"slots\": [\n    {\"slot\": 0, \"name\": \"IN1 Slot 1\", \"kind\": \"\"", "\"strings\": [\n    {\"string\": 0, ",
          "\"name\": \"Nickname\", \"text\": \"YOUR NAME\"", "{\"name\": \"Chorus\", \"class_id\": \"{CB42E04B-"})
        EXPECT_NE(out.str().find(line), std::string::npos) << line;
    ASSERT_EQ(Run({"process", "--help"}), 0);
    EXPECT_NE(out.str().find("--slot slot=plug-in"), std::string::npos);

    // Cuts the file name and then its folder from the module path: /b/Mod/m.so becomes /b, and the
    // program is looked for at /b/Tools/vhost/vhost.
    std::string program = SlotModule;
    program = program.substr(0, program.rfind('/'));
    program = program.substr(0, program.rfind('/')) + "/Tools/vhost/vhost";
    if (::access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "vhost is not built";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the program starts.
    std::ofstream(Path("Elsewhere-vst.so")) << "not a module";
    // The single quotes keep the shell from splitting arguments at spaces, which the slot name
    // "IN1 Slot 4" further down needs.
    const std::string command = "'" + program + "' process '" + SlotModule + "' '" + Path("in.wav") + "' '" +
                                Path("p.wav") + "' --slot '0=" + Path("Elsewhere-vst.so") + "' 2>'" + Path("err.txt") +
                                "'";
    // std::system returns a wait status and not the exit code, so it has to be unpacked with the
    // WIFEXITED and WEXITSTATUS macros.
    const int status = std::system(command.c_str());
    std::ifstream file(Path("err.txt"));
    const std::string errors(std::istreambuf_iterator<char>(file), {});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(errors.find("vhost: the VST 2 module " + Path("Elsewhere-vst.so") + " is outside the plug-in search roots"),
              std::string::npos)
        << errors;
    EXPECT_FALSE(std::filesystem::exists(Path("p.wav")));

    // A plain return keeps the test passed, since the refusal has already been checked by then.
    if (!std::filesystem::exists(TubeVST2))
        return;
    const std::string good = "'" + program + "' process '" + SlotModule + "' '" + Path("in.wav") + "' '" +
                             Path("p.wav") + "' --slot 'IN1 Slot 4=" + TubeVST2 + "' 2>/dev/null >/dev/null";
    // A status of 0 already means a normal exit with code 0, so no unpacking is needed here.
    ASSERT_EQ(std::system(good.c_str()), 0);
    EXPECT_GT(Change(Path("p.wav")), 0.05);
}

} // namespace
} // namespace VHostSlotTests
