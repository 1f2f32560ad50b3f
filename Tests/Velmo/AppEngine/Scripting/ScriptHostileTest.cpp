// Hostile scripts on the script engine: every entry (commands, global initialisers,
// destructors, script threads) within the time budget, a stopped script not started again,
// memory of runs bounded, and files that would block or lead out of the allowed folders.

#include <gtest/gtest.h>

#include <angelscript.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Support/LoggedMessages.h"
#include "Support/ScriptEvaluation.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/AppEngine/Scripting/ScriptAllocator.h"
#include "Velmo/AppEngine/Scripting/ScriptStopWatch.h"
#include "Velmo/AppEngine/Scripting/ScriptWorkClock.h"
#include "Velmo/AppEngine/SkinMemoryBudget.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace
{

using Velmo::AngelScriptEngine::CASEngine;
using Velmo::AngelScriptEngine::IASScript;

constexpr std::chrono::milliseconds Budget{100};
constexpr char AbortedText[] = "Script aborted: it ran longer than 100 ms";
constexpr char SlowCompileText[] = "compiling the skin's scripts took longer than";
// The engine reads the coarse monotonic clock: what it measures may be this much late.
constexpr std::chrono::milliseconds CoarseClockTick{10};

using Velmo::AngelScriptEngine::CScriptWorkClock;

// Keeps the calling thread busy for `work` of its processor time, however busy the machine.
void Spin(std::chrono::nanoseconds work)
{
    const auto until = CScriptWorkClock::ThisThread() + work;
    while (CScriptWorkClock::ThisThread() < until)
    {
    }
}

class ScriptHostile : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.Create(&log, true, false));
        engine.SetMessageLog(&log);
        engine.SetTimeBudget(Budget);
        engine.SetProductFoldersAllowed(false);
        engine.SetAllowedRoots({root});
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(outside);
    }

    std::string Messages() const { return Velmo::Tests::LoggedMessages(log); }
    std::size_t Count(const std::string& text) const
    {
        std::size_t count = 0;
        for (const auto& entry : log.GetEntries())
            count += std::string(entry.text.GetCString()).find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    std::string Run(const std::string& body) { return Velmo::Tests::EvaluateScript(engine, body); }
    // Runs `body`, again while the checked compile of its lines took longer than the budget (a
    // busy machine's doing: the run never started), for at most 60 s.
    std::string RunCompiled(const std::string& body)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;)
        {
            const std::size_t refused = Count(SlowCompileText);
            const std::string result = Run(body);
            if (Count(SlowCompileText) == refused || std::chrono::steady_clock::now() >= limit)
                return result;
        }
    }
    // Compiles with time to spare (a busy machine's or a sanitizer build's compile alone may take
    // more than the budget's processor time), for runs within the budget again. The compile's
    // work counts as the engine's recent use, which leaves a run right after it a twentieth of
    // the budget (and so of its wall-clock backstop): waiting as long as the compile took pays
    // it back.
    template <class Compile>
    auto Unhurried(const Compile& compile)
    {
        engine.SetTimeBudget(std::chrono::seconds(10));
        const auto start = std::chrono::steady_clock::now();
        auto compiled = compile();
        std::this_thread::sleep_for(std::chrono::steady_clock::now() - start + CoarseClockTick);
        engine.SetTimeBudget(Budget);
        return compiled;
    }
    bool BuildUnhurried()
    {
        return Unhurried([this] { return engine.BuildModule(nullptr); });
    }
    std::unique_ptr<IASScript> CompileUnhurried(const std::string& statements)
    {
        return Unhurried([&] {
            return std::unique_ptr<IASScript>(engine.CompileScript(statements.c_str(), nullptr, "statements", 0));
        });
    }
    // Until the script thread in the global `thread` has ended (ScriptThreadRunningAfter).
    std::string RunningAfter(const std::string& thread)
    {
        return Velmo::Tests::ScriptThreadRunningAfter([this](const std::string& body) { return RunCompiled(body); },
                                                      thread);
    }

    Velmo::Tests::CTemporaryFolder folder;
    const std::string root = folder / "root";
    const std::string outside = folder / "outside";
    Velmo::CoreUtilities::CMemMessageLog log;
    CASEngine engine;
};

TEST_F(ScriptHostile, ALoopingGlobalInitialiserEndsTheBuild)
{
    ASSERT_TRUE(engine.AddScriptSection("globals", "int spin() { while (true) {} return 0; } int g = spin();",
                                        nullptr, 0));
    EXPECT_FALSE(engine.BuildModule(nullptr));
    EXPECT_EQ(Count(AbortedText), 1u) << Messages();
    // The initialiser's run is stopped, not the compile around it: the engine is not abandoned
    // (which would keep it in memory for good) and builds again.
    EXPECT_EQ(Count(CASEngine::CompileTooLargeText), 0u) << Messages();
    ASSERT_NE(engine.GetEngine(), nullptr);
    engine.DiscardModule();
    ASSERT_TRUE(engine.AddScriptSection("after", "int h = 1;", nullptr, 0));
    EXPECT_TRUE(BuildUnhurried()) << Messages();
}

// Global initialisers run once, after the build has looked at all of the text, as the library
// ran them in its build: one that fails fails the build with the library's line and its cause,
// one that reads a global declared later reads it as initialised by then or not.
struct SInitialiserCase
{
    const char* name;
    const char* text;
    const char* refusal; // null: the text builds, and `probe` returns `value`
    const char* cause = nullptr;
    const char* probe = nullptr;
    const char* value = nullptr;
};

class GlobalInitialisers : public ScriptHostile, public testing::WithParamInterface<SInitialiserCase>
{
};

TEST_P(GlobalInitialisers, ReportAsTheyRun)
{
    const SInitialiserCase& c = GetParam();
    Velmo::AppEngine::CSkinMemoryBudget skin;
    skin.SetLimit(int64_t(48) << 20);
    engine.SetMemoryBudget(&skin);
    ASSERT_TRUE(engine.AddScriptSection("globals", c.text, nullptr, 0));
    const bool built = BuildUnhurried();
    if (c.refusal != nullptr)
    {
        EXPECT_FALSE(built);
        for (const char* line : {c.refusal, c.cause})
            if (line != nullptr)
                EXPECT_NE(Messages().find(line), std::string::npos) << line << "\n" << Messages();
    }
    else
    {
        EXPECT_TRUE(built) << Messages();
        EXPECT_EQ(RunCompiled(std::string("return ") + c.probe + ";"), c.value) << Messages();
    }
    engine.SetMemoryBudget(nullptr); // the skin's budget goes first
}

#define FAILED_G "Error: Failed to initialize global variable 'g'"
const SInitialiserCase InitialiserCases[] = {
    {"Throws", "int f() { throw(\"bad\"); return 0; } int g = f();", FAILED_G, "Exception 'bad' in 'int f()'"},
    {"NullHandle", "class O { int v; } O@ o; int g = o.v;", FAILED_G, "Exception 'Null pointer access'"},
    {"StackOverflow", "int down(int n) { return down(n + 1) + 1; } int g = down(0);", FAILED_G,
     "Exception 'Stack overflow' in 'int down(int)'"},
    {"OutOfMemory", "int grow() { string s = \"x\"; while (true) s += s; return 0; } int g = grow();", FAILED_G,
     "Out of memory: script stopped, its scripts use more than 48 MiB"},
    {"CompileError", "int a = f(); int f() { return 1; } int g = undefined();",
     "Error: No matching symbol 'undefined'"},
    {"CaughtInside", "int f() { try { throw(\"x\"); } catch { return 2; } return 0; } int g = f();", nullptr,
     nullptr, "\"\" + g", "2"},
    {"ReadsALaterGlobal", "int f() { return b; } int a = f(); int b = g(); int g() { return 5; }", nullptr,
     nullptr, "a + \",\" + b", "0,5"},
    {"RunsOnce", "int n = 0; int f() { return ++n; } int g = f();", nullptr, nullptr, "g + \",\" + n", "1,1"},
    {"ReadsALaterObject", "string s = t + \"x\"; string t = \"y\";", nullptr, nullptr, "s + \",\" + t", "yx,y"},
};
#undef FAILED_G

INSTANTIATE_TEST_SUITE_P(Cases, GlobalInitialisers, testing::ValuesIn(InitialiserCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A trigger (a timer's tick, a param's change) runs its script again and again: once stopped,
// it is not started again, whether one run loops or each run takes most of the budget. The
// budget is the runs' work: the script's watch reads the thread's processor time here.
TEST_F(ScriptHostile, AStoppedScriptIsNotStartedAgainByItsTrigger)
{
    using Velmo::AngelScriptEngine::CScriptStopWatch;
    CScriptStopWatch::SetCounterFunction(+[]() -> int64_t { return CScriptWorkClock::ThisThread().count(); });
    for (const char* code : {"while (true) {}", "StopWatch w; w.Start(); while (w.elapsed < 70) {}"})
    {
        log.ClearMessages();
        std::unique_ptr<IASScript> tick(engine.CompileScript(code, nullptr, "tick", 0));
        ASSERT_NE(tick, nullptr) << Messages();
        int finished = 0;
        int firstRefused = -1;
        for (int run = 0; run < 6; ++run)
            if (tick->Execute(nullptr))
                ++finished;
            else if (firstRefused < 0)
                firstRefused = run;
        EXPECT_GE(firstRefused, 0) << code;
        EXPECT_LE(firstRefused, 2) << code;
        EXPECT_EQ(finished, firstRefused) << code; // nothing ran after the stop
        EXPECT_EQ(Count(AbortedText), 1u) << Messages();
        EXPECT_NE(Messages().find("not run again until the skin is reloaded"), std::string::npos) << Messages();
        std::this_thread::sleep_for(Budget); // the budget is paid back
    }
    CScriptStopWatch::SetCounterFunction(nullptr);
    EXPECT_EQ(Run("return \"alive\";"), "alive");
}

// The work is measured at every loop and call: calls that work long each stop the run within
// a call or two of the budget.
TEST_F(ScriptHostile, SlowCallsInALoopDoNotOutrunTheBudget)
{
    static int calls = 0;
    calls = 0;
    auto slow = +[] {
        ++calls;
        Spin(std::chrono::milliseconds(20));
    };
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void slowCall()", AngelScript::asFUNCTION(slow),
                                                          AngelScript::asCALL_CDECL),
              0);
    const std::unique_ptr<IASScript> loop = CompileUnhurried("for (int i = 0; i < 1000; i++) slowCall();");
    ASSERT_NE(loop, nullptr) << Messages();
    EXPECT_FALSE(loop->Execute(nullptr));
    EXPECT_LE(calls, 7); // 100 ms of 20 ms calls, and the clock's tick
    EXPECT_EQ(Count(AbortedText), 1u) << Messages();
}

// Time in which the run's thread does no work (blocked in a call, or starved by a busy
// machine) is not the script's work: a few such calls past the budget's wall-clock time finish,
// and endless ones end at the wall-clock backstop.
TEST_F(ScriptHostile, TimeWithoutWorkEndsAtTheBackstop)
{
    static int calls = 0;
    auto blocked = +[] {
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void blockedCall()", AngelScript::asFUNCTION(blocked),
                                                          AngelScript::asCALL_CDECL),
              0);
    const std::unique_ptr<IASScript> few = CompileUnhurried("for (int i = 0; i < 4; i++) blockedCall();");
    const std::unique_ptr<IASScript> endless = CompileUnhurried("while (true) blockedCall();");
    ASSERT_NE(few, nullptr) << Messages();
    ASSERT_NE(endless, nullptr) << Messages();
    calls = 0;
    EXPECT_TRUE(few->Execute(nullptr));
    EXPECT_EQ(Count(AbortedText), 0u) << Messages();
    std::this_thread::sleep_for(Budget);
    calls = 0;
    EXPECT_FALSE(endless->Execute(nullptr));
    EXPECT_EQ(Count(AbortedText), 1u) << Messages();
    // Each call blocks at least 50 ms: 5 calls are still inside the backstop, and the run ends
    // within a call or two past it.
    const auto backstop = CScriptWorkClock::Backstop(Budget);
    EXPECT_GE(calls, 5);
    EXPECT_LE(calls, backstop / std::chrono::milliseconds(50) + 2);
}

// A compile is stopped by its thread's processor time, which a busy machine does not stretch;
// its deadline is the backstop of one that is blocked or starved.
TEST_F(ScriptHostile, ACompileIsStoppedByItsWorkOrItsBackstop)
{
    using Velmo::AngelScriptEngine::CScriptAllocator;
    using std::chrono::milliseconds;
    struct SCase
    {
        milliseconds processor;
        milliseconds wallClock;
        milliseconds spin;  // processor time used
        milliseconds sleep; // time without work
        bool stopped;
    };
    for (const SCase c : {SCase{milliseconds(50), milliseconds(20000), milliseconds(0), milliseconds(100), false},
                          SCase{milliseconds(50), milliseconds(20000), milliseconds(60), milliseconds(0), true},
                          SCase{milliseconds(20000), milliseconds(50), milliseconds(0), milliseconds(100), true}})
    {
        CScriptAllocator::SGuard guard;
        guard.mode = CScriptAllocator::EMode::Compile;
        guard.limit = int64_t(1) << 30;
        guard.processorLimit = c.processor;
        guard.deadline = std::chrono::steady_clock::now() + c.wallClock;
        bool stopped = false;
        {
            Velmo::AngelScriptEngine::CScriptAllocationScope watched(guard);
            Spin(c.spin);
            std::this_thread::sleep_for(c.sleep);
            try
            {
                AngelScript::asFreeMem(AngelScript::asAllocMem(64));
            }
            catch (const std::bad_alloc&)
            {
                stopped = true;
            }
        }
        EXPECT_EQ(stopped, c.stopped) << c.processor.count() << " ms of work, " << c.wallClock.count() << " ms";
        EXPECT_EQ(guard.overTime, c.stopped);
    }
}

TEST_F(ScriptHostile, DeepRecursionEndsInAnException)
{
    engine.SetTimeBudget(CASEngine::DefaultTimeBudget); // the depth ends it, not the time
    ASSERT_TRUE(engine.AddScriptSection("deep", "int down(int n) { return down(n + 1) + 1; }", nullptr, 0));
    ASSERT_TRUE(engine.BuildModule(nullptr));
    EXPECT_EQ(Run("down(0); return \"\";"), "<failed>");
    EXPECT_NE(Messages().find("Stack overflow"), std::string::npos) << Messages();
}

// The allocator's total, which the skins' memory budgets read, counts what the program asked
// for: a million of the library's blocks add their bytes, exactly in a sanitized build (whose
// record of the library's blocks is not counted), with at most the C library's chunk headers
// in others.
TEST_F(ScriptHostile, TheLibrarysBlocksCountWhatTheyAskFor)
{
    using Velmo::AngelScriptEngine::CScriptAllocator;
    constexpr int64_t Count = 1000000;
    constexpr int64_t Size = 64;
#if VELMO_SANITIZED_ALLOCATOR
    constexpr int64_t Most = Count * Size;
#else
    constexpr int64_t Most = Count * (Size + 16);
#endif
    constexpr int64_t Slack = int64_t(1) << 20;
    std::vector<void*> blocks(Count);
    const auto before = static_cast<int64_t>(CScriptAllocator::AllocatedBytes());
    for (void*& block : blocks)
        block = AngelScript::asAllocMem(Size);
    const int64_t grown = static_cast<int64_t>(CScriptAllocator::AllocatedBytes()) - before;
    for (void* block : blocks)
        AngelScript::asFreeMem(block);
    EXPECT_GE(grown, Count * Size - Slack);
    EXPECT_LE(grown, Most + Slack);
}

// Strings, arrays and bitmaps that runs keep charge the skin's memory budget: a run the
// budget refuses is stopped, gives its charge back, and the engine runs scripts again.
TEST_F(ScriptHostile, MemoryOfRunsChargesTheSkinsBudget)
{
    Velmo::AppEngine::CSkinMemoryBudget skin;
    skin.SetLimit(int64_t(48) << 20);
    engine.SetMemoryBudget(&skin);
    engine.SetTimeBudget(std::chrono::milliseconds(20000)); // only the memory stops these
    ASSERT_TRUE(engine.ImportNamespace("Ve::Graphics"));
    const char* const bodies[] = {
        "string s = \"x\"; while (true) s += s; return \"\";",
        "array<string> a; string k; k.resize(1 << 16); while (true) a.insertLast(k); return \"\";",
        "array<Ve::Graphics::Bitmap@> b; while (true) b.insertLast(Ve::Graphics::CreateBitmap(1024, 1024)); return \"\";",
    };
    for (const char* body : bodies)
    {
        log.ClearMessages();
        skin.Reset();
        const std::size_t before = CASEngine::AllocatedBytes();
        EXPECT_EQ(Run(body), "<failed>") << body;
        EXPECT_NE(Messages().find("Out of memory: script stopped, its scripts use more than 48 MiB"),
                  std::string::npos)
            << Messages();
        EXPECT_TRUE(skin.WasExceeded());
        // What the run held went with it: the engine runs scripts again.
        EXPECT_LT(CASEngine::AllocatedBytes(), before + (std::size_t(16) << 20));
        EXPECT_LT(skin.GetUsed(), int64_t(16) << 20);
        EXPECT_EQ(Run("return \"alive\";"), "alive") << body;
    }

    // The skin's other charges (pictures, model objects) leave the scripts only the rest.
    log.ClearMessages();
    skin.Reset();
    ASSERT_TRUE(skin.Charge(int64_t(40) << 20));
    // 16 MiB held while the run goes on (memory is looked at every few milliseconds).
    const std::string holds = "array<string> a; string k; k.resize(1 << 16);"
                              " for (int i = 0; i < 256; i++) a.insertLast(k);"
                              " int n = 0; for (int i = 0; i < 5000000; i++) n += i & 1; return \"kept\";";
    EXPECT_EQ(Run(holds), "<failed>");
    EXPECT_EQ(Count("Out of memory: script stopped"), 1u) << Messages();
    skin.Release(int64_t(40) << 20);
    EXPECT_EQ(Run(holds), "kept");
    engine.SetMemoryBudget(nullptr); // the skin's budget goes first
}

// A reference cycle whose destructor loops: the teardown runs it within the budget.
TEST_F(ScriptHostile, ALoopingDestructorInACycleEndsWithTheTeardown)
{
    ASSERT_TRUE(engine.AddScriptSection("cycle",
                                        "class Node { Node@ next; ~Node() { while (true) {} } }"
                                        " void makeCycle() { Node a; Node b; @a.next = b; @b.next = a; }",
                                        nullptr, 0));
    ASSERT_TRUE(BuildUnhurried()) << Messages();
    EXPECT_EQ(Run("makeCycle(); return \"made\";"), "made");
    engine.Destroy();
    EXPECT_GE(Count(AbortedText), 1u) << Messages();
}

// Objects the globals hold at the close, whose destructors never end, do not hold up the
// engine's release: the close lets go of the globals while it runs no script code.
TEST_F(ScriptHostile, LoopingDestructorsOfWhatTheGlobalsHoldDoNotHoldUpTheClose)
{
    ASSERT_TRUE(engine.AddScriptSection("held", "class D { ~D() { while (true) {} } } D d; D@ h = D();", nullptr, 0));
    ASSERT_TRUE(BuildUnhurried()) << Messages();
    engine.Destroy();
}

// The same with code compiled on the fly kept for a lambda that a global holds, which makes the
// close let go of the globals one by one before the module: what they hold goes without its
// destructors, whatever those would do, and nothing of it stays in memory (each object holds
// 4 MiB). `saved` is declared last, so it is let go of first.
TEST_F(ScriptHostile, DestructorsOfWhatTheGlobalsHoldDoNotRunAtTheCloseWithCodeKept)
{
    struct SCase
    {
        const char* name;
        const char* destructor;
    };
    const SCase cases[] = {
        {"loops", "while (true) {}"},
        {"stores itself into a global let go of", "@saved = this;"},
        {"stores itself through the kept lambda", "keep(this);"},
        {"compiles again", "exec(\"@keep = function(D@ o) { @saved = o; };\"); bytecode@ b = compile(\"@saved = null;\");"
                           " if (b !is null) exec(b); eval(\"1\");"},
        {"allocates past the budget", "string s = \"x\"; while (true) s += s;"},
    };
    Velmo::AppEngine::CSkinMemoryBudget skin;
    skin.SetLimit(int64_t(64) << 20);
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        engine.Destroy();
        const std::size_t before = CASEngine::AllocatedBytes();
        ASSERT_TRUE(engine.Create(&log, true, false));
        engine.SetTimeBudget(Budget);
        engine.SetMemoryBudget(&skin);
        skin.Reset();
        const std::string text = std::string("funcdef void Keep(D@); Keep@ keep;"
                                             " class D { array<int> pad; D() { pad.resize(1 << 20); }"
                                             " ~D() { print(\"destructor ran\"); ") +
                                 test.destructor + " } } D d; D@ h = D(); D@ saved;";
        ASSERT_TRUE(engine.AddScriptSection("held", text.c_str(), nullptr, 0));
        ASSERT_TRUE(BuildUnhurried()) << Messages();
        ASSERT_EQ(RunCompiled(R"(exec("@keep = function(D@ o) { @saved = o; };"); return "kept";)"), "kept")
            << Messages();
        log.ClearMessages();
        engine.Destroy();
        EXPECT_EQ(Count("destructor ran"), 0u) << Messages();
        EXPECT_EQ(Count(AbortedText), 0u) << Messages();
        EXPECT_EQ(Count("Out of memory"), 0u) << Messages();
        EXPECT_EQ(Count(CASEngine::TeardownStoppedText), 0u) << Messages();
        EXPECT_LT(CASEngine::AllocatedBytes(), before + (std::size_t(2) << 20));
    }
    engine.SetMemoryBudget(nullptr); // the skin's budget goes first
}

TEST_F(ScriptHostile, AScriptThreadThatNeverEndsIsStopped)
{
    ASSERT_TRUE(engine.AddScriptSection("spin", "Thread@ held; void spin() { while (true) {} }", nullptr, 0));
    ASSERT_TRUE(BuildUnhurried());
    EXPECT_EQ(RunCompiled("@held = Thread::CreateThread(spin); return \"\" + held.run();"), "true");
    // The thread's own budget (processor time) ends it; the owner only looks. A busy machine
    // gives the thread a small share of a core: the wait is for the processor time, not a clock.
    EXPECT_EQ(RunningAfter("held"), "false") << Messages();
    EXPECT_EQ(RunCompiled("return \"\" + held.wait();"), "1") << Messages();
}

// A chain of script threads, each storing into the script's globals and starting the next:
// what ended threads stored stays charged, so the chain stops at the skin's budget.
TEST_F(ScriptHostile, AChainOfScriptThreadsStopsAtTheBudget)
{
    Velmo::AppEngine::CSkinMemoryBudget skin;
    skin.SetLimit(int64_t(64) << 20);
    engine.SetMemoryBudget(&skin);
    ASSERT_TRUE(engine.AddScriptSection("chain",
                                        "array<string> kept;"
                                        " void link() { string m; m.resize(8 << 20); m[100] = 1; kept.insertLast(m);"
                                        " if (kept.length() < 40) { Thread@ t = Thread::CreateThread(link); t.run(); } }",
                                        nullptr, 0));
    ASSERT_TRUE(BuildUnhurried());
    // Only the memory stops the chain: a sanitizer build's link may take 100 ms of work.
    engine.SetTimeBudget(std::chrono::seconds(10));
    const std::size_t before = CASEngine::AllocatedBytes();
    EXPECT_EQ(Run("Thread@ t = Thread::CreateThread(link); return \"\" + t.run();"), "true");
    // Bounded by time, not by tries: under tsan at load 27 the chain had not reached the budget
    // after 5 s.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!skin.WasExceeded() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the last link ends
    EXPECT_TRUE(skin.WasExceeded());
    EXPECT_LE(skin.GetUsed(), skin.GetLimit());
    EXPECT_LT(CASEngine::AllocatedBytes(), before + (std::size_t(64 + 16) << 20));
    const std::string links = RunCompiled("return \"\" + kept.length();");
    EXPECT_GE(std::atoi(links.c_str()), 3) << links;
    EXPECT_LE(std::atoi(links.c_str()), 8) << links;
    engine.SetMemoryBudget(nullptr);
}

// GUI and graphics objects belong to the engine's thread: a script thread's every try is a
// script exception, also on a picture the engine's thread made and shares.
TEST_F(ScriptHostile, AScriptThreadReachesNoGUIOrGraphics)
{
    // No budget is reached here: a busy machine may take longer than 100 ms to compile in the
    // checked child.
    engine.SetTimeBudget(std::chrono::seconds(10));
    ASSERT_TRUE(engine.ImportNamespace("Ve::Graphics"));
    ASSERT_TRUE(engine.ImportNamespace("Ve::GUI"));
    ASSERT_TRUE(engine.AddScriptSection("gui",
                                        "Ve::Graphics::Bitmap@ shared;"
                                        " void tries() { int64 refused = 0;"
                                        " try { Ve::Graphics::CreateBitmap(4, 4); } catch { refused++; }"
                                        " try { Ve::Graphics::GetCurrentContext(); } catch { refused++; }"
                                        " try { int w = shared.width; } catch { refused++; }"
                                        " try { Ve::Keyboard::IsAltKeyDown(); } catch { refused++; }"
                                        " try { Ve::Mouse::LoadCursor(\"system::hand\"); } catch { refused++; }"
                                        " Thread::Send(any(refused)); }"
                                        " Thread@ held;",
                                        nullptr, 0));
    ASSERT_TRUE(engine.BuildModule(nullptr)) << Messages();
    // The engine's thread does not wait for the thread's tries within its run's time budget
    // (a busy machine may take longer): it takes their answer once the thread has ended.
    EXPECT_EQ(Run("@shared = Ve::Graphics::CreateBitmap(4, 4); @held = Thread::CreateThread(tries);"
                  " return \"\" + held.run();"),
              "true");
    EXPECT_EQ(RunningAfter("held"), "false");
    EXPECT_EQ(Run("int64 refused = 0; held.receive(0).retrieve(refused); held.wait(); return \"\" + refused +"
                  " shared.width;"),
              "54")
        << Messages();
}

// Files that would block the engine's thread, and files that lead out of the allowed folders.
TEST_F(ScriptHostile, FilesThatBlockOrLeadOutsideAreRefused)
{
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
    std::filesystem::create_directories(root + "/folder");
    folder.WriteFile("root/real.txt", "text");
    // A dangling link planted in the skin's folder, to a file that does not exist yet.
    std::filesystem::create_symlink(outside + "/planted.txt", root + "/out");
    std::filesystem::create_symlink(root + "/made.txt", root + "/in");

    struct SCase
    {
        const char* body;
        const char* result;
        const char* logged;
    };
    const SCase cases[] = {
        {"file f; return \"\" + f.open(\"fifo\", \"r\");", "-1", "file.open '"},
        {"file f; return \"\" + f.open(\"folder\", \"r\");", "-1", "not a regular file"},
        {"filesystem fs; return \"\" + fs.copyFile(\"fifo\", \"copy.txt\");", "-1", "copyFile '"},
        {"return \"\" + (XmlParseFile(\"fifo\") is null);", "true", "not a regular file"},
        {"file f; return \"\" + f.open(\"out\", \"w\");", "<failed>", "Access denied"},
        {"filesystem fs; return \"\" + fs.copyFile(\"real.txt\", \"out\");", "<failed>", "Access denied"},
        {"file f; int r = f.open(\"in\", \"w\"); f.writeString(\"x\"); f.close(); return \"\" + r;", "0", ""},
    };
    for (const SCase& c : cases)
    {
        log.ClearMessages();
        EXPECT_EQ(Run(c.body), c.result) << c.body << "\n" << Messages();
        if (*c.logged != '\0')
        {
            EXPECT_NE(Messages().find(c.logged), std::string::npos) << c.body << "\n" << Messages();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(outside + "/planted.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    EXPECT_TRUE(std::filesystem::exists(root + "/made.txt")); // a link that stays inside is followed

    // Includes and script files: a FIFO or a folder is refused with a line, never opened.
    log.ClearMessages();
    EXPECT_FALSE(engine.AddScriptSection("main", "#include \"fifo\"\nint a;", nullptr, 0));
    EXPECT_NE(Messages().find("Cannot include 'fifo': not a regular file"), std::string::npos) << Messages();
    EXPECT_FALSE(engine.AddScriptSection("main2", "#include \"folder\"\nint b;", nullptr, 0));
    EXPECT_FALSE(engine.AddScriptFile((root + "/fifo").c_str(), nullptr));
    EXPECT_NE(Messages().find("Cannot read script file"), std::string::npos) << Messages();
}

// One call of the script library that would take more than the skin's budget has left is
// refused at once; a compile past the budgets is abandoned with the engine, which then
// compiles and runs nothing and goes without a hang.
// The leak checker's switches, present only in sanitizer builds.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

// Leaves out of the leak check what is allocated on this thread for its life: only around the
// one script call whose leak is the library's own (so said where it is used).
class CLeakCheckPause
{
public:
    CLeakCheckPause()
    {
        if (__lsan_disable != nullptr)
            __lsan_disable();
    }
    ~CLeakCheckPause()
    {
        if (__lsan_enable != nullptr)
            __lsan_enable();
    }
    CLeakCheckPause(const CLeakCheckPause&) = delete;
    CLeakCheckPause& operator=(const CLeakCheckPause&) = delete;
};

TEST_F(ScriptHostile, OneLargeRequestIsRefusedAtOnce)
{
    Velmo::AppEngine::CSkinMemoryBudget skin;
    skin.SetLimit(int64_t(64) << 20);
    engine.SetMemoryBudget(&skin);
    {
        // The array add-on keeps the empty array whose buffer was refused (a few bytes; the
        // report it hides: a leak of the add-on's CScriptArray from its factory).
        CLeakCheckPause pause;
        EXPECT_EQ(Run("try { array<string> a(10000000); return \"made\"; } catch { return getExceptionInfo(); }"),
                  "Out of memory");
    }
    EXPECT_LT(CASEngine::AllocatedBytes(), std::size_t(1) << 30);
    EXPECT_EQ(Run("array<int> a(1000); return \"\" + a.length();"), "1000");
    engine.SetMemoryBudget(nullptr);
}

// Strings are served by the C++ allocator: every growth asks the run's guard, so no single
// call (nor one expression's temporaries, nor an array's copies) takes past the budget.
TEST_F(ScriptHostile, OneCallCannotGrowStringsPastTheBudget)
{
    Velmo::AppEngine::CSkinMemoryBudget skin;
    skin.SetLimit(int64_t(64) << 20);
    engine.SetMemoryBudget(&skin);
    engine.SetTimeBudget(std::chrono::milliseconds(20000)); // only the memory stops these
    // Uncaught, the refusal stops the run with the usual report line and marks the budget.
    EXPECT_EQ(Run("string s; s.resize(4000000000); return \"made\";"), "<failed>");
    EXPECT_EQ(Count("Out of memory: script stopped, its scripts use more than 64 MiB"), 1u) << Messages();
    EXPECT_TRUE(skin.WasExceeded());
    skin.Reset();
    EXPECT_EQ(Run("string s; s.resize(8 << 20); s += s; return \"\" + s.length();"), "16777216");

    const char* const growths[] = {
        "string s; s.resize(4000000000);",
        "string s = \"x\"; s.resize(24 << 20); string t = s + s + s + s;",
        "string s; s.resize(24 << 20); s += s; s += s;",
        "string s; s.resize(40 << 20); s.insert(0, s);",
        "string s; s.resize(40 << 20); string t = s.substr() + s.substr(1);",
        "string k; k.resize(1 << 10); array<string> a(1000000); string j = join(a, k);",
        "string s; s.resize(20 << 20); string d; d.resize(1); array<string>@ p = s.split(d);",
        "string s = formatInt(1, \"\", 4000000000);",
        "string s = formatFloat(1, \"\", 2000000000, 2000000000);",
        "array<string> a(100000000);",
        // Last: the library keeps an array whose constructor raised, with the copies made.
        "string k; k.resize(1 << 16); array<string> a(100000, k);",
    };
    for (const char* growth : growths)
    {
        skin.Reset();
        log.ClearMessages();
        const std::size_t before = CASEngine::AllocatedBytes();
        const bool keptByLibrary = growth == growths[std::size(growths) - 1];
        {
            // The library keeps an array whose constructor raised: the empty one whose buffer
            // was refused, or the last one with the copies made (the report it hides: a leak of
            // the add-on's CScriptArray, and its strings); the other refusals are leak-checked.
            std::optional<CLeakCheckPause> pause;
            if (keptByLibrary || std::string_view(growth) == "array<string> a(100000000);")
                pause.emplace();
            EXPECT_EQ(Run(std::string("try { ") + growth + " return \"made\"; } catch { return getExceptionInfo(); }"),
                      "Out of memory")
                << growth;
        }
        // Within the budget (what the library keeps of the last one) and the measuring step.
        // A sanitizer's allocator counts what its thread caches hold: more slack there.
#if VELMO_SANITIZED_ALLOCATOR
        const std::size_t slack = std::size_t(16) << 20;
#else
        const std::size_t slack = std::size_t(2) << 20;
#endif
        EXPECT_LT(CASEngine::AllocatedBytes(), before + (keptByLibrary ? std::size_t(64) << 20 : 0) + slack) << growth;
        EXPECT_EQ(Count("Exception"), 0u) << Messages(); // caught: no error of the skin
    }

    engine.SetMemoryBudget(nullptr);
}

TEST_F(ScriptHostile, AnOversizedCompileIsRefused)
{
    Velmo::AppEngine::CSkinMemoryBudget skin;
    skin.SetLimit(int64_t(64) << 20);
    engine.SetMemoryBudget(&skin);
    std::string big = "void f() { int x = 0;\n";
    for (int i = 0; i < 400000; ++i)
        big += "{ x = 1; }\n";
    ASSERT_TRUE(engine.AddScriptSection("big", (big + "}\n").c_str(), nullptr, 0));
    const auto start = std::chrono::steady_clock::now();
    // What the abandoned compile had made stays taken, by design: the script allocator keeps
    // those blocks reachable (KeepLiveBlocks), and the rest of the refusal is leak-checked.
    EXPECT_FALSE(engine.BuildModule(nullptr));
    // Within the check's time (its processor time, 2 s at least) or the wall-clock backstop of
    // a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, CScriptWorkClock::Backstop(std::chrono::seconds(3)));
    EXPECT_EQ(Count("Script too large: compiling the skin's scripts"), 1u) << Messages();
    // Refused by the compile check before the host compiled it: the engine stays, compiling nothing more.
    const std::unique_ptr<IASScript> late(engine.CompileScript("int y = 1;", nullptr, "late", 0));
    EXPECT_EQ(late.get(), nullptr);
    EXPECT_EQ(Run("return \"ran\";"), "<failed>");
    engine.SetMemoryBudget(nullptr);
}

} // namespace
