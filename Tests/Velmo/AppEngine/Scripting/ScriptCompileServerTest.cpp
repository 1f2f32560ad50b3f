// The compile server as engines use it: one server checks the texts of every engine whose
// interface it copied, always against what the host holds (the module a function compiles
// into, the included files as the host read them), from any thread.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "Support/ScriptCompileFault.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/AppEngine/Scripting/ScriptCompileCheck.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace
{

using Velmo::AngelScriptEngine::CASEngine;
using Velmo::AngelScriptEngine::CScriptCompileCheck;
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

// A text that passed (here with only an error: no `Bomb` in that module) passes again without
// the server only against the same module: the same text into a module that has `Bomb` is
// checked, and refused, whichever engine passed it first.
TEST(ScriptCompileServer, APassCountsOnlyForTheModuleItWasCheckedWith)
{
    SEngine plain;
    ASSERT_TRUE(plain.Build("void h() {}"));
    for (int round = 0; round < 2; ++round)
    {
        const std::unique_ptr<IASScript> failed(plain.engine.CompileScript(FaultingStatement, nullptr, "call", 0));
        EXPECT_EQ(failed, nullptr);
        EXPECT_FALSE(Refused(plain.log));
    }
    SEngine withBomb;
    ASSERT_TRUE(withBomb.Build("class Bomb {}"));
    const std::unique_ptr<IASScript> failing(withBomb.engine.CompileScript(FaultingStatement, nullptr, "call", 0));
    EXPECT_EQ(failing, nullptr);
    EXPECT_TRUE(Refused(withBomb.log));
    // The same engine rebuilt with `Bomb`: its earlier pass does not hold either.
    plain.engine.DiscardModule();
    ASSERT_TRUE(plain.Build("class Bomb {}"));
    const std::unique_ptr<IASScript> rebuilt(plain.engine.CompileScript(FaultingStatement, nullptr, "call", 0));
    EXPECT_EQ(rebuilt, nullptr);
    EXPECT_TRUE(Refused(plain.log));
}

// What a pass stands for: the same text and key under limits no smaller.
TEST(ScriptCompileServer, APassHoldsForTheSameTextKeyAndNoSmallerLimits)
{
    using std::chrono::milliseconds;
    CScriptCompileCheck check;
    check.NotePassed(7, "text", milliseconds(2000), 1000);
    struct SCase
    {
        uint64_t key;
        const char* text;
        milliseconds time;
        int64_t memory;
        bool passed;
    };
    const SCase cases[] = {
        {7, "text", milliseconds(2000), 1000, true},  {7, "text", milliseconds(5000), 4000, true},
        {8, "text", milliseconds(2000), 1000, false}, {7, "texT", milliseconds(2000), 1000, false},
        {7, "text", milliseconds(1999), 1000, false}, {7, "text", milliseconds(2000), 999, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(check.PassedBefore(c.key, c.text, c.time, c.memory), c.passed) << c.key << c.text << c.time.count();
    // The oldest passes go first.
    for (std::size_t i = 0; i < CScriptCompileCheck::MaxPassedTexts; ++i)
        check.NotePassed(100 + i, "other", milliseconds(2000), 1000);
    EXPECT_FALSE(check.PassedBefore(7, "text", milliseconds(2000), 1000));
    EXPECT_TRUE(check.PassedBefore(100 + CScriptCompileCheck::MaxPassedTexts - 1, "other", milliseconds(2000), 1000));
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
