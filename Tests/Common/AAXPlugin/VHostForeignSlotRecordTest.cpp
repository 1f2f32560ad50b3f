// A stored VST 2 slot whose record names another plug-in than its module holds (the module
// was replaced, or the record edited): loading the product's state keeps the slot with the
// module's plug-in, says in a log line that the record was not applied, and the next save
// still holds the slot. Through vhost as a process.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Support/TemporaryFolder.h"
#include "Tools/vhost/WavFile.h"

namespace ForeignSlotRecordTest
{
namespace
{

constexpr char ZamVST2[] = "/usr/lib/vst/ZamComp-vst.so";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string SlotRecord(const std::string& text)
{
    const size_t start = text.find("<obj0 isNull"), end = text.find("</obj0>", start);
    return start == std::string::npos || end == std::string::npos ? std::string() : text.substr(start, end - start);
}

// vhost with `args` (killed after a minute); its standard error goes to `errors`.
int RunVHost(const std::string& args, const std::string& errors)
{
    const std::string command = std::string("timeout -s KILL 60 '") + VHOST_TEST_PROGRAM + "' " + args +
                                " >/dev/null 2>'" + errors + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VHostForeignSlotRecord, ASlotRecordNamingAnotherPluginKeepsTheModuleAndSaysSo)
{
    if (!std::filesystem::exists(ZamVST2))
        GTEST_SKIP() << "the zam-plugins package is not installed";
    if (::access(VHOST_TEST_PROGRAM, X_OK) != 0)
        GTEST_SKIP() << "vhost is not built";
    const Velmo::Tests::CTemporaryFolder folder;
    VHost::SAudio tone;
    tone.sampleRate = 48000.0;
    tone.channels.assign(2, std::vector<float>(4800, 0.f));
    for (size_t i = 0; i < 4800; ++i)
        tone.channels[0][i] = tone.channels[1][i] = 0.25f * float(std::sin(0.05 * double(i)));
    std::string error;
    ASSERT_TRUE(VHost::WriteWav(folder / "in.wav", tone, error)) << error;
    const std::string module = std::string("'") + VHOST_TEST_MODULE + "' '" + (folder / "in.wav") + "' ";
    ASSERT_EQ(RunVHost("process " + module + "'" + (folder / "a.wav") + "' --slot 'IN1 Slot 1=" + ZamVST2 +
                           "' --save-state '" + (folder / "a.state") + "'",
                       folder / "a.err"),
              0)
        << ReadAll(folder / "a.err");

    // The record's plug-in ID (and the key of its state) changed to one of the same length.
    std::string state = ReadAll(folder / "a.state");
    const std::string slot = SlotRecord(state);
    const size_t at = slot.find("pluginID=\"");
    ASSERT_NE(at, std::string::npos) << slot.substr(0, 300);
    const std::string id = slot.substr(at + 10, slot.find('"', at + 10) - at - 10);
    ASSERT_FALSE(id.empty());
    std::string other = id;
    other.back() = other.back() == '7' ? '3' : '7';
    for (size_t pos = 0; (pos = state.find(id, pos)) != std::string::npos; pos += other.size())
        state.replace(pos, id.size(), other);
    std::ofstream(folder / "b.state", std::ios::binary) << state;

    ASSERT_EQ(RunVHost("process " + module + "'" + (folder / "b.wav") + "' --load-state '" + (folder / "b.state") +
                           "' --save-state '" + (folder / "c.state") + "'",
                       folder / "b.err"),
              0)
        << ReadAll(folder / "b.err");
    const std::string errors = ReadAll(folder / "b.err");
    EXPECT_NE(errors.find("ZamComp-vst.so holds another plug-in than the stored slot names; the stored plug-in "
                          "record was not applied"),
              std::string::npos)
        << errors;
    const std::string kept = SlotRecord(ReadAll(folder / "c.state"));
    EXPECT_NE(kept.find("type=\"vst\" path=\"ZamComp-vst\" pluginID=\"" + id + "\" savedState=\"1\""),
              std::string::npos)
        << kept.substr(0, 400);
}

} // namespace
} // namespace ForeignSlotRecordTest
