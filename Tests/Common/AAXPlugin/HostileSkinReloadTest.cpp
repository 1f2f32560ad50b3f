// A hostile skin loaded again and again in one host process, as an editor reopened or a skin
// reloaded loads it: what a load took (stopped at the skin's memory budget, or script objects
// left to the close) is given back when its editor closes, so the host's memory stays where the
// first load left it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TemporaryFolder.h"
#include "Tools/vhost/VHostCommands.h"
#include "Velmo/AppEngine/Scripting/ScriptAllocator.h"

namespace HostileSkinReloadTestLocal
{
namespace fs = std::filesystem;

// Shows the editor of the module in `root` as `vhost snapshot` does; returns what it wrote to
// the standard error (the skin's load report) and to its streams.
std::string ShowEditor(const fs::path& root)
{
    std::fflush(stderr);
    const int saved = dup(2);
    const std::string logFile = (root / "run.log").string();
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(log, 2);
    close(log);
    std::ostringstream out, err;
    VHost::RunCommandLine({"snapshot", (root / "module" / "QXGainhall.so").string(), (root / "editor.png").string()},
                          out, err);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::stringstream text;
    text << std::ifstream(logFile).rdbuf();
    return text.str() + out.str() + err.str();
}

struct SReloadCase
{
    const char* name;
    const char* script; // the skin's script, escaped for XML
    bool stopped;       // the budget stops the script (its memory, or its time on a crowded machine)
};

const SReloadCase ReloadCases[] = {
    // Copies of an array made by the fill constructor of an array of arrays, stopped at the
    // budget after about 650 of them: the constructor's throw left them all behind, 510 MiB a load.
    {"ArraysCopiedUntilTheBudgetStopsThem",
     "array&lt;int&gt; inner(200000); array&lt;array&lt;int&gt;&gt; outer(4000, inner);", true},
    // Long chains of script objects left to the close, which once kept them (30 MiB a load).
    {"ListOf200000Objects",
     "class N { N@ next; } N@ head; int make() { for (int i = 0; i &lt; 200000; i++) { N x; @x.next = head;"
     " @head = x; } return 0; } int g = make();",
     false},
    // 480 MiB a load once.
    {"ChainOf12500ObjectsOf40KB",
     "class N { N@ next; string pad; } N@ head; int make() { for (int i = 0; i &lt; 12500; i++) { N x;"
     " x.pad.resize(40000); @x.next = head; @head = x; } return 0; } int g = make();",
     false},
};

// Processor time of the process so far, in milliseconds.
long ProcessorMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
}

// The loads run in a process of their own: the module's thread-local block takes the room the
// process keeps for a loaded module's, which a copy of the module loaded here would keep from
// every later test of the program that loads the module.
int LoadFiveTimes(const SReloadCase& c)
{
    Velmo::Tests::CTemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path skins = root / "module" / "QXGainhall data" / "Skins";
    fs::create_directories(skins);
    fs::copy_file(VHOST_TEST_MODULE, root / "module" / "QXGainhall.so");
    std::ofstream(skins / "default.xml") << "<SKIN width='200' height='100'><SCRIPT script='" << c.script
                                         << "'/></SKIN>";
    setenv("VELMO_HEADLESS", "1", 1);
    std::vector<std::size_t> after;
    std::string figures;
    for (int load = 0; load < 5; ++load)
    {
        const long start = ProcessorMilliseconds();
        const std::string report = ShowEditor(root);
        // A crowded machine or a sanitizer build may meet the scripts' time budget first.
        if (c.stopped && report.find("Out of memory") == std::string::npos &&
            report.find("Script aborted: it ran longer than") == std::string::npos)
        {
            std::fprintf(stderr, "the budget did not stop the script:\n%s\n", report.c_str());
            return 2;
        }
        if (report.find("Script teardown stopped") != std::string::npos)
        {
            std::fprintf(stderr, "the close kept the script objects:\n%s\n", report.c_str());
            return 3;
        }
        after.push_back(Velmo::AngelScriptEngine::CScriptAllocator::AllocatedBytes());
        figures += " " + std::to_string(after.back() >> 10) + " KiB (" +
                   std::to_string(ProcessorMilliseconds() - start) + " ms of processor time)";
    }
    // The first load may leave the libraries' caches behind; four more add less than a tenth
    // of what one load took.
    std::fprintf(stderr, "allocated after each load:%s\n", figures.c_str());
    return after.back() <= after.front() + (std::size_t(48) << 20) ? 0 : 1;
}

[[noreturn]] void LoadFiveTimesAndExit(const SReloadCase& c)
{
    std::_Exit(LoadFiveTimes(c));
}

class HostileSkinReload : public testing::TestWithParam<SReloadCase>
{
};

// What a load left to the close is given back with the editor, every time.
TEST_P(HostileSkinReload, WhatALoadLeftIsGivenBackAtEveryClose)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadFiveTimesAndExit(GetParam()), testing::ExitedWithCode(0), "allocated after each load");
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileSkinReload, testing::ValuesIn(ReloadCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace HostileSkinReloadTestLocal
