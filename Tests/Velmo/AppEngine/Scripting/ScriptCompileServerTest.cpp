// The compile server as engines use it: one server checks the texts of every engine whose
// interface it copied, always against what the host holds (the module a function compiles
// into, the included files as the host read them), from any thread.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "Support/ScriptCompileFault.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace
{

using Velmo::AngelScriptEngine::CASEngine;
using Velmo::AngelScriptEngine::IASScript;
using Velmo::Tests::FaultingStatement;

bool Refused(const Velmo::CoreUtilities::CMemMessageLog& log)
{
    for (const auto& entry : log.GetEntries())
        if (std::string(entry.text.GetCString()).find("made the script library fail") != std::string::npos)
            return true;
    return false;
}

struct SEngine
{
    SEngine()
    {
        engine.Create(&log, true, false);
        engine.SetMessageLog(&log);
        Velmo::Tests::RegisterCompileFault(engine.GetEngine());
    }
    bool Build(const std::string& text)
    {
        return engine.AddScriptSection("skin", text.c_str(), nullptr, 0) && engine.BuildModule(nullptr);
    }
    Velmo::CoreUtilities::CMemMessageLog log;
    CASEngine engine;
};

// Two engines of one interface share the server; its copy of the module is the other
// engine's when this one compiles a function into its own: the check must still see this
// engine's `Bomb`, or the host would compile a text the library fails on.
TEST(ScriptCompileServer, ChecksAFunctionAgainstTheModuleOfItsEngine)
{
    SEngine withF;
    SEngine other;
    ASSERT_TRUE(withF.Build("class Bomb {}"));
    ASSERT_TRUE(other.Build("void h() {}"));
    const std::unique_ptr<IASScript> fine(other.engine.CompileScript("h();", nullptr, "fine", 0));
    EXPECT_NE(fine, nullptr);
    const std::unique_ptr<IASScript> failing(withF.engine.CompileScript(FaultingStatement, nullptr, "call", 0));
    EXPECT_EQ(failing, nullptr);
    EXPECT_TRUE(Refused(withF.log));
    // The other engine goes on.
    const std::unique_ptr<IASScript> again(other.engine.CompileScript("h();", nullptr, "again", 0));
    EXPECT_NE(again, nullptr);
    EXPECT_FALSE(Refused(other.log));
}

// An included file replaced on the disk after the host read it: the server checks the text
// the host will compile, not the one now on the disk.
TEST(ScriptCompileServer, ChecksTheIncludedTextTheHostRead)
{
    char folderName[] = "/tmp/velmo-compile-server-XXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    const std::filesystem::path folder(folderName);
    const std::string included = (folder / "part.as").string();
    std::ofstream(included) << "class Bomb {} void g() { " << FaultingStatement << " }";
    SEngine skin;
    skin.engine.SetAllowedRoots({folder.string()});
    const std::string main = "#include \"" + included + "\"\nvoid main() {}";
    ASSERT_TRUE(skin.engine.AddScriptSection("skin", main.c_str(), nullptr, 0));
    std::ofstream(included, std::ios::trunc) << "void g() {}";
    EXPECT_FALSE(skin.engine.BuildModule(nullptr));
    EXPECT_TRUE(Refused(skin.log));
    std::filesystem::remove_all(folder);
}

// A second build on the same module: the builder leaves out a section name and an included
// file that an earlier build had, and the server's verdict is about what the host compiles
// (here an unknown `Bomb`, which the library only reports), not about more.
TEST(ScriptCompileServer, ASecondBuildLeavesOutWhatTheFirstHad)
{
    char folderName[] = "/tmp/velmo-compile-server-XXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    const std::filesystem::path folder(folderName);
    const std::string included = (folder / "part.as").string();
    std::ofstream(included) << "class Bomb {}";
    SEngine skin;
    skin.engine.SetAllowedRoots({folder.string()});
    const std::string first = "#include \"" + included + "\"\nvoid main() {}";
    ASSERT_TRUE(skin.engine.AddScriptSection("first", first.c_str(), nullptr, 0));
    ASSERT_TRUE(skin.engine.BuildModule(nullptr));
    const std::string second = "#include \"" + included + "\"\nvoid g() { " + FaultingStatement + " }";
    ASSERT_TRUE(skin.engine.AddScriptSection("first", "class Bomb {}", nullptr, 0));
    ASSERT_TRUE(skin.engine.AddScriptSection("second", second.c_str(), nullptr, 0));
    EXPECT_FALSE(skin.engine.BuildModule(nullptr)); // `Bomb` is unknown to it
    EXPECT_FALSE(Refused(skin.log));
    std::filesystem::remove_all(folder);
}

// Engines on two threads, of two interfaces, check texts at once: every verdict is the
// text's own, whichever engine the server copied last.
TEST(ScriptCompileServer, EnginesOnTwoThreadsGetTheirOwnVerdicts)
{
    std::atomic<int> wrong{0};
    auto work = [&wrong](bool graphics) {
        for (int round = 0; round < 6; ++round)
        {
            SEngine skin;
            if (graphics)
                skin.engine.ImportNamespace("Ve::Graphics");
            if (!skin.Build("class Bomb {} void f() {}"))
                ++wrong;
            const std::unique_ptr<IASScript> fine(skin.engine.CompileScript("f();", nullptr, "fine", 0));
            if (fine == nullptr)
                ++wrong;
            if (round % 3 == 2)
            {
                const std::unique_ptr<IASScript> failing(
                    skin.engine.CompileScript(FaultingStatement, nullptr, "call", 0));
                if (failing != nullptr || !Refused(skin.log))
                    ++wrong;
            }
        }
    };
    std::thread first(work, false);
    std::thread second(work, true);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
