// Every VST 2 and VST 3 plug-in of the Debian packages the project installs (lsp, dpf, zam)
// in a slot of the product, through vhost as a process: it processes a second of audio, its
// state is saved, and a fresh instance loaded from that state holds it again and saves it
// back unchanged. Each vhost run has a time limit and is killed when it passes it, so that a
// plug-in that hangs the host fails its own case (named after the plug-in), never the suite.
// The cases are spread over ctest's shards like any other.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Support/CaseName.h"
#include "Support/SanitizedBuild.h"
#include "Velmo/CoreUtilities/Base64.h"
#include "Support/TemporaryFolder.h"
#include "Tools/vhost/WavFile.h"

extern char** environ;

namespace EveryDebianPluginTest
{
namespace
{

namespace fs = std::filesystem;

const char* const Program = VHOST_TEST_PROGRAM;
const char* const Module = VHOST_TEST_MODULE;
// Far above what any of them needs (about a second each, most of it vhost's own start), and
// four times that in a sanitizer build, where vhost runs several times slower and a large
// plug-in on a busy machine passed 30 s; a regression that hangs many plug-ins still ends
// the shard in minutes. The limit counts the run's share of the machine, not the wall time:
// on a machine with more threads ready than cores a second counts as cores / ready (a
// convolution reverb took over 30 s of wall time with about five threads ready a core), up
// to ten times the limit of wall time.
constexpr int LimitSeconds = Velmo::Tests::SanitizedBuild ? 120 : 30;
constexpr int WallLimitSeconds = 10 * LimitSeconds;

// Threads ready to run now, by the kernel's count; 0 when unknown.
long ReadyThreads()
{
    std::ifstream stat("/proc/stat");
    for (std::string word; stat >> word;)
        if (word == "procs_running")
        {
            long ready = 0;
            stat >> ready;
            return ready;
        }
    return 0;
}

struct SPlugin
{
    std::string name; // names the case
    std::string path;
};

// The plug-ins of `package` as dpkg lists them: VST 2 modules below /usr/lib/vst (the lsp
// package's shared core library is no plug-in) and VST 3 bundles in /usr/lib/vst3.
void AddPackage(const std::string& package, std::vector<SPlugin>& plugins)
{
    std::ifstream list("/var/lib/dpkg/info/" + package + ".list");
    for (std::string line; std::getline(list, line);)
    {
        const fs::path path(line);
        const std::string file = path.filename().string();
        const bool vst2 = line.rfind("/usr/lib/vst/", 0) == 0 && path.extension() == ".so" &&
                          file.rfind("lsp-plugins-vst2-", 0) != 0;
        const bool vst3 = path.parent_path() == "/usr/lib/vst3" && path.extension() == ".vst3";
        if ((vst2 || vst3) && fs::exists(path))
            plugins.push_back({(vst3 ? "vst3_" : "vst2_") + path.stem().string(), line});
    }
}

// Cases are listed by their path, not by the bytes of their parameter.
void PrintTo(const SPlugin& plugin, std::ostream* out) { *out << plugin.path; }

std::vector<SPlugin> DebianPlugins()
{
    std::vector<SPlugin> plugins;
    for (const char* package : {"lsp-plugins-vst", "dpf-plugins-vst", "zam-plugins"})
        AddPackage(package, plugins);
    if (plugins.empty())
        plugins.push_back({"none_installed", ""});
    return plugins;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct SRun
{
    bool finished = false;
    int exitCode = -1;
    double seconds = 0.0; // wall time it ran
    std::string output; // stdout and stderr
};

// vhost with `args`, killed after LimitSeconds.
SRun RunVHost(const std::vector<std::string>& args, const std::string& logPath)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(Program));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    SRun run;
    const int spawned = posix_spawn(&pid, Program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        run.output = "cannot start vhost";
        return run;
    }
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const double cores = double(std::max(1u, std::thread::hardware_concurrency()));
    auto last = started;
    double share = 0.0; // seconds of the run, each weighed by the share of the machine it had
    int status = 0;
    for (int wait = 1;; wait = std::min(wait * 2, 50))
    {
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            run.finished = true;
            break;
        }
        const auto now = Clock::now();
        share += std::chrono::duration<double>(now - last).count() *
                 std::min(1.0, cores / double(std::max(1L, ReadyThreads())));
        last = now;
        if (share > LimitSeconds || now - started > std::chrono::seconds(WallLimitSeconds))
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    run.exitCode = run.finished && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadAll(logPath);
    return run;
}

// The stored record of slot 0 in a vhost state file.
std::string SlotRecord(const std::string& statePath)
{
    const std::string text = ReadAll(statePath);
    const size_t start = text.find("<obj0 isNull"), end = text.find("</obj0>", start);
    return start == std::string::npos || end == std::string::npos ? std::string() : text.substr(start, end - start);
}

// The record with the plug-in's chunk left out.
std::string WithoutChunk(std::string record)
{
    const size_t start = record.find(" chunk=\"");
    const size_t end = start == std::string::npos ? start : record.find('"', start + 8);
    if (end != std::string::npos)
        record.erase(start, end + 1 - start);
    return record;
}

// The bytes of the record's chunk, sorted: equal for two chunks that hold the same entries in
// another order. Empty when there is no readable chunk.
std::vector<unsigned char> SortedChunkBytes(const std::string& record)
{
    const size_t start = record.find(" chunk=\"");
    const size_t end = start == std::string::npos ? start : record.find('"', start + 8);
    if (end == std::string::npos)
        return {};
    const std::string text = record.substr(start + 8, end - start - 8);
    uint64_t size = 0;
    unsigned char* decoded = Velmo::CoreUtilities::Base64Decode(text.c_str(), size);
    if (decoded == nullptr)
        return {};
    std::vector<unsigned char> bytes(decoded, decoded + size);
    delete[] decoded;
    std::sort(bytes.begin(), bytes.end());
    return bytes;
}

// A short excerpt around the first difference of two records.
std::string Difference(const std::string& a, const std::string& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const size_t from = at > 60 ? at - 60 : 0;
    return "at " + std::to_string(at) + ": \"" + a.substr(from, 120) + "\" then \"" + b.substr(from, 120) + "\"";
}

class EveryDebianPlugin : public ::testing::TestWithParam<SPlugin>
{
};

TEST_P(EveryDebianPlugin, ProcessesASecondAndRoundTripsItsState)
{
    const SPlugin& plugin = GetParam();
    if (plugin.path.empty())
        GTEST_SKIP() << "no Debian plug-in package is installed (scripts/setup installs them)";
    if (::access(Program, X_OK) != 0)
        GTEST_SKIP() << "vhost is not built";
    const Velmo::Tests::CTemporaryFolder folder;
    const std::string in = folder / "in.wav";
    {
        VHost::SAudio tone;
        tone.sampleRate = 48000.0;
        tone.channels.assign(2, std::vector<float>(48000));
        for (auto& channel : tone.channels)
            for (size_t i = 0; i < channel.size(); ++i)
                channel[i] = 0.25f * float(std::sin(2.0 * 3.14159265358979 * 220.0 * double(i) / 48000.0));
        std::string error;
        ASSERT_TRUE(VHost::WriteWav(in, tone, error)) << error;
    }

    const SRun first = RunVHost({"process", Module, in, folder / "first.wav", "--slot", "IN1 Slot 1=" + plugin.path,
                                 "--save-state", folder / "first.state"},
                                folder / "first.log");
    ASSERT_TRUE(first.finished) << plugin.path << " hung the host (killed after " << LimitSeconds
                                << " s of its share of the machine, " << first.seconds << " s of wall time)\n"
                                << first.output;
    ASSERT_EQ(first.exitCode, 0) << plugin.path << "\n" << first.output;
    VHost::SAudio processed;
    std::string error;
    ASSERT_TRUE(VHost::ReadWav(folder / "first.wav", processed, error)) << plugin.path << ": " << error;
    ASSERT_FALSE(processed.channels.empty());
    EXPECT_EQ(processed.channels[0].size(), 48000u) << plugin.path;
    for (const auto& channel : processed.channels)
        for (const float sample : channel)
            ASSERT_TRUE(std::isfinite(sample)) << plugin.path << " made a sample that is not finite";

    const SRun second = RunVHost({"process", Module, in, folder / "second.wav", "--load-state", folder / "first.state",
                                  "--save-state", folder / "second.state"},
                                 folder / "second.log");
    ASSERT_TRUE(second.finished) << plugin.path << " hung the host loading its state (killed after "
                                 << LimitSeconds << " s of its share of the machine, " << second.seconds
                                 << " s of wall time)\n"
                                 << second.output;
    ASSERT_EQ(second.exitCode, 0) << plugin.path << "\n" << second.output;
    const std::string saved = SlotRecord(folder / "first.state"), again = SlotRecord(folder / "second.state");
    EXPECT_NE(saved.find("savedState=\"1\""), std::string::npos) << plugin.path << ": " << saved.substr(0, 300);
    if (again == saved)
        return;
    ASSERT_TRUE(WithoutChunk(again) == WithoutChunk(saved))
        << plugin.path << ": the state loaded did not come back as saved; first difference: " << Difference(saved, again);
    // Only the plug-in's chunk differs: some add what they build on loading (lsp's room
    // builder keeps its scene). Loaded once more, the chunk must stay as it was saved.
    const SRun third = RunVHost({"process", Module, in, folder / "third.wav", "--load-state", folder / "second.state",
                                 "--save-state", folder / "third.state"},
                                folder / "third.log");
    ASSERT_TRUE(third.finished && third.exitCode == 0) << plugin.path << "\n" << third.output;
    const std::string last = SlotRecord(folder / "third.state");
    if (last == again)
        return;
    // Some keep their settings in an unordered table (lsp's room builder): the same entries may
    // come out in another order, but nothing may be lost or changed.
    ASSERT_TRUE(WithoutChunk(last) == WithoutChunk(again)) << plugin.path << ": " << Difference(again, last);
    const std::vector<unsigned char> lastBytes = SortedChunkBytes(last);
    EXPECT_TRUE(!lastBytes.empty() && lastBytes == SortedChunkBytes(again))
        << plugin.path << ": the chunk changes at every load; first difference: " << Difference(again, last);
}

INSTANTIATE_TEST_SUITE_P(Debian, EveryDebianPlugin, ::testing::ValuesIn(DebianPlugins()), Velmo::Tests::CaseName());

} // namespace
} // namespace EveryDebianPluginTest
