// The script engine core: compiling and running text, the global script functions, messages,
// and the limits that keep hostile scripts in bounds (time budget, call depth, file roots,
// "system").

#include <gtest/gtest.h>

#include <angelscript.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Support/TemporaryFolder.h"
#include "Support/ScriptEvaluation.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/AppEngine/Scripting/LargeStackThread.h"
#include "Velmo/AppEngine/Scripting/ScriptWorkClock.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace ASEngineTestLocal
{

namespace
{

using Velmo::AngelScriptEngine::CASEngine;
using Velmo::AngelScriptEngine::CLargeStackThreads;
using Velmo::AngelScriptEngine::CScriptWorkClock;
using Velmo::AngelScriptEngine::IASScript;

std::string Messages(const Velmo::CoreUtilities::CMemMessageLog& log)
{
    std::string text;
    for (const auto& entry : log.GetEntries())
        text += std::to_string(entry.type) + ":" + entry.text.GetCString() + "\n";
    return text;
}

class ASEngineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.Create(&log, true, false));
        engine.SetMessageLog(&log);
        engine.SetAllowedRoots({folder.Path()});
    }
    void TearDown() override { CASEngine::SetSystemCommandEnabled(false); }

    // Runs `body` as a function returning string; "<failed>" when it did not finish.
    std::string Run(const std::string& body)
    {
        return Velmo::Tests::EvaluateScript(engine, body);
    }

    Velmo::Tests::CTemporaryFolder folder;
    Velmo::CoreUtilities::CMemMessageLog log;
    CASEngine engine;
};

// Each case: a function body returning string, its result, and a text the log must hold
// (empty: the log stays empty).
struct SScriptCase
{
    const char* body;
    const char* result;
    const char* logged;
};

const SScriptCase ScriptCases[] = {
    // eval: an expression with or without ";", text with "return" as written.
    {R"(int64 v = 0; eval("1+2").retrieve(v); return "" + v;)", "3", ""},
    {R"(int64 v = 0; eval("1+2;").retrieve(v); return "" + v;)", "3", ""},
    {R"(int64 v = 0; eval("int x = 1; return any(x);").retrieve(v); return "" + v;)", "1", ""},
    {R"(return eval("int y = returned") is null ? "null" : "value";)", "null", "0:Error: "},
    // A "bytecode" of compile returns no value; one of compileEval does.
    {R"(bytecode@ b = compile("int z = 1;"); return (b is null ? "" : "b") + (eval(b) is null ? "null" : "value");)",
     "bnull", ""},
    {R"(int64 v = 0; eval(compileEval("2*3")).retrieve(v); return "" + v + (compile("v = 1;") is null);)", "6true",
     "0:Error: No matching symbol 'v' in _LocalScript_(1:1)"},
    {R"(return "" + exec("int q = 1;") + exec("undefined();");)", "truefalse",
     "0:Error: No matching symbol 'undefined' in _LocalScript_(1:1)"},
    // Nested runs on the same context save and restore the outer run.
    {R"(int64 v = 0; eval("exec(\"int k = 0;\") ? 4 : 5").retrieve(v); return "" + v;)", "4", ""},
    {R"(double r = rand(2, 3); double u = rand(); return (r >= 2 && r <= 3 && u >= 0 && u <= 1) ? "ok" : "bad";)",
     "ok", ""},
    {R"(print("hello"); return "";)", "", "2:hello"},
    {R"(array<int> a; a[1] = 0; return "";)", "<failed>", "0:Exception: Index out of bounds in _LocalScript_("},
    {R"(return compile("int a = ;\nfoo();") is null ? "null" : "value";)", "null",
     "0:Error: Expected expression value in _LocalScript_(1:9)"},
    // The module's globals are visible to local functions.
    {R"(int64 v = 0; eval("twice(g) ").retrieve(v); return "" + v;)", "10", ""},
    // Hostile: deep recursion, files outside the roots, "system" while it is off.
    {R"(return "" + deep(0);)", "<failed>", "0:Exception: Stack overflow in script("},
    {R"(file f; f.open("/etc/passwd", "r"); return f.readLine();)", "<failed>",
     "0:Exception: Access denied: path outside the allowed folders"},
    {R"(file f; f.open("../../etc/passwd", "r"); return "";)", "<failed>",
     "0:Exception: Access denied: path outside the allowed folders"},
    {R"(filesystem fs; fs.changeCurrentPath(".."); return "";)", "<failed>",
     "0:Exception: Access denied: path outside the allowed folders"},
    {R"(return "" + system("exit 3");)", "<failed>",
     "0:Exception: The system function is turned off in the settings"},
    {R"(file f; return "" + f.readString(4000000000);)", "", ""},
};

TEST_F(ASEngineTest, ScriptFunctionsAndMessagesTable)
{
    ASSERT_TRUE(engine.AddScriptSection("script", "int g = 5; int twice(int x) { return 2 * x; }\n"
                                                  "int deep(int x) { return deep(x + 1) + 1; }",
                                        nullptr, 0));
    // The same section name again is skipped (a second "g" would not build).
    ASSERT_TRUE(engine.AddScriptSection("script", "int g = 6;", nullptr, 0));
    ASSERT_TRUE(engine.BuildModule(nullptr)) << Messages(log);
    for (const SScriptCase& c : ScriptCases)
    {
        log.ClearMessages();
        EXPECT_EQ(Run(c.body), c.result) << c.body;
        const std::string messages = Messages(log);
        if (c.logged[0] == 0)
            EXPECT_EQ(messages, "") << c.body;
        else
            EXPECT_NE(messages.find(c.logged), std::string::npos) << c.body << "\n" << messages;
    }
}

TEST_F(ASEngineTest, FilesInsideTheRootsWork)
{
    folder.WriteFile("data/in.txt", "first\nsecond\n");
    EXPECT_EQ(Run(R"(file f; f.open("data/in.txt", "r"); f.readLine(); string s = f.readLine(); f.close();
                     file g; g.open("out.txt", "w"); g.writeString(s); g.close();
                     filesystem fs; fs.changeCurrentPath("data"); return s + fs.getFiles()[0] + fs.isDir("..");)"),
              "second\nin.txttrue")
        << Messages(log);
    EXPECT_EQ(Run(R"(file f; f.open(")" + folder.Path() + R"(/out.txt", "r"); return f.readLine();)"), "second\n");
}

TEST_F(ASEngineTest, SystemRunsOnlyWhenTurnedOnAndAllowed)
{
    CASEngine::SetSystemCommandEnabled(true);
    EXPECT_EQ(Run(R"(return "" + system("exit 3");)"), "<failed>");
    EXPECT_NE(Messages(log).find("The system function is not available to this skin"), std::string::npos);
    engine.SetSystemCommandAllowed(true);
    EXPECT_EQ(Run(R"(string o; int r = system("echo hi; echo err >&2", o); return "" + system("exit 3") + r + o;)"),
              "30hi\nerr\n");
    // The command is one argument of the shell: quotes and separators are the script's own.
    EXPECT_EQ(Run(R"(string o; system("printf '%s' \"a b\"; exit 7", o); return o;)"), "a b");
    std::string output = "old";
    EXPECT_EQ(CASEngine::RunSystemCommand("kill -9 $$", &output), 128 + 9);
    EXPECT_EQ(output, "");
}

TEST_F(ASEngineTest, EndlessLoopIsAbortedByTheTimeBudget)
{
    // The budget also covers compiling the text: long enough that a busy machine's compile of
    // these few lines stays inside it.
    engine.SetTimeBudget(std::chrono::milliseconds(1000));
    EXPECT_EQ(Run("while (true) {} return \"\";"), "<failed>");
    EXPECT_NE(Messages(log).find("0:Script aborted: it ran longer than 1000 ms"), std::string::npos) << Messages(log);
    // A nested run is aborted with its outer run, and the engine is usable afterwards.
    log.ClearMessages();
    EXPECT_EQ(Run(R"(exec("while (true) {}"); while (true) {} return "";)"), "<failed>");
    EXPECT_EQ(log.GetEntries().size(), 1u) << Messages(log);
    EXPECT_EQ(Run("return \"alive\";"), "alive");
}

TEST_F(ASEngineTest, CompiledScriptsRunAndDeliverTypedResults)
{
    ASSERT_TRUE(engine.AddScriptSection("globals", "int g = 1;", nullptr, 0));
    ASSERT_TRUE(engine.BuildModule(nullptr));
    std::unique_ptr<IASScript> setter(engine.CompileScript("g = 7;", nullptr, "set", 0));
    ASSERT_NE(setter, nullptr);
    EXPECT_TRUE(setter->Execute(nullptr));
    EXPECT_EQ(Run("return \"\" + g;"), "7");

    const int intType = engine.GetEngine()->GetTypeIdByDecl("int");
    std::unique_ptr<IASScript> product(engine.CompileScriptReturning("return 6 * g;", intType, nullptr));
    ASSERT_NE(product, nullptr);
    int value = 0;
    EXPECT_TRUE(product->ExecuteWithResult(&value, intType, nullptr));
    EXPECT_EQ(value, 42);
    double untouched = 1.5;
    EXPECT_FALSE(product->ExecuteWithResult(&untouched, engine.GetEngine()->GetTypeIdByDecl("double"), nullptr));
    EXPECT_EQ(untouched, 1.5);

    // Line numbers count from the caller's offset; a given log takes the messages of the call.
    Velmo::CoreUtilities::CMemMessageLog callLog;
    EXPECT_EQ(engine.CompileScript("\n\nfoo();", &callLog, "skin.xml#2", 10), nullptr);
    EXPECT_EQ(Messages(callLog), "0:Error: No matching symbol 'foo' in skin.xml#2(13:1)\n");
    EXPECT_EQ(Messages(log), "");
}

TEST_F(ASEngineTest, NamespacesDestroyAndCreate)
{
    for (const char* name : {"OpenGL", "Ve::Graphics", "Ve::GUI"})
    {
        EXPECT_TRUE(engine.ImportNamespace(name)) << name;
        EXPECT_TRUE(engine.ImportNamespace(name)) << name;
    }
    EXPECT_FALSE(engine.ImportNamespace("ve::graphics"));
    EXPECT_FALSE(engine.ImportNamespace("Ve"));

    ASSERT_TRUE(engine.AddScriptSection("s", "int g = 5;", nullptr, 0));
    ASSERT_TRUE(engine.BuildModule(nullptr));
    EXPECT_EQ(Run("return \"\" + g;"), "5");
    ASSERT_TRUE(engine.Create(&log, false, false));
    log.ClearMessages();
    EXPECT_EQ(Run("return \"\" + g;"), "<failed>"); // a fresh engine without the earlier module
    EXPECT_NE(Messages(log).find("No matching symbol 'g'"), std::string::npos);
    engine.Destroy();
    engine.Destroy();
    EXPECT_EQ(Run("return \"\";"), "<failed>");
    EXPECT_FALSE(engine.ImportNamespace("OpenGL"));
    CASEngine never;
    never.Destroy();
}

// The library parses nested brackets recursively: deep nesting is refused before it gets
// there (brackets in strings and comments do not count).
TEST_F(ASEngineTest, DeepNestingIsRefused)
{
    const std::string deep = std::string(300, '(') + "1" + std::string(300, ')');
    EXPECT_EQ(engine.CompileScript(("int x = " + deep + ";").c_str(), nullptr, "deep", 0), nullptr);
    EXPECT_FALSE(engine.AddScriptSection("deep", ("int x = " + deep + ";").c_str(), nullptr, 0));
    EXPECT_EQ(Run("return eval(\"" + deep + "\") is null ? \"null\" : \"value\";"), "null");
    EXPECT_NE(Messages(log).find("0:Error: Brackets nest deeper than 200 levels in deep(0:0)"), std::string::npos)
        << Messages(log);
    const std::string shallow = std::string(150, '(') + "1" + std::string(150, ')');
    EXPECT_EQ(Run("// " + std::string(300, '{') + "\nstring s = \"" + std::string(300, '[') + "\"; return \"\" + " +
                  shallow + ";"),
              "1");
}

// The library aborts the process when a function's stack frame passes its 16-bit slot
// offsets: a function with that many tokens in its open blocks is refused first, whatever
// the path its text takes; blocks that closed, globals and class members do not count.
TEST_F(ASEngineTest, FunctionsTooLongForTheStackFrameAreRefused)
{
    // `count` pieces, the i-th made by `piece(i)`.
    const auto lines = [](int count, const std::function<std::string(const std::string&)>& piece) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += piece(std::to_string(i));
        return text;
    };
    const auto repeat = [&](const std::string& declaration, int count) {
        return lines(count, [&](const std::string& i) { return declaration + i + ";\n"; });
    };
    struct SCase
    {
        const char* name;
        std::string text;
        bool refused;
    } cases[] = {
        {"ints", "void f() {\n" + repeat("int v", 40000) + "}", true},
        {"strings", "void f() {\n" + repeat("string s", 5000) + "}", true},
        {"method", "class C { void m() { if (true) {\n" + repeat("string s", 5000) + "} } }", true},
        {"accessor", "class C { int p { get {\n" + repeat("int v", 40000) + "return 0; } } }", true},
        {"sequential blocks",
         "void f() {\n" + lines(2000, [](const std::string& i) { return "{ string s" + i + "; }\n"; }) + "}", false},
        {"a declaration list",
         "void f() {\n string s" + lines(5000, [](const std::string& i) { return ", s" + i; }) + "; }", true},
        {"globally scoped type", "class T {} void f() {\n" + repeat("::T t", 12000) + "}", true},
        {"long else-if chain",
         "void f() { int a = 0;\n" +
             lines(1500, [](const std::string& i) { return "if (a == " + i + ") a = 2; else "; }) + "a = 3; }",
         false},
        {"many plain statements",
         "void f() { string s;\n" + lines(1500, [](const std::string&) { return "s = s + \"x\" + s.length();\n"; }) +
             "}",
         false},
        {"globals", repeat("string g", 5000), false},
        {"members", "class C {\n" + repeat("string m", 5000) + "}", false},
        {"short function", "void f() {\n" + repeat("string s", 200) + "}", false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.ClearMessages();
        ASSERT_TRUE(engine.Create(&log, false, false));
        EXPECT_EQ(engine.AddScriptSection(c.name, c.text.c_str(), nullptr, 0), !c.refused);
        if (!c.refused)
        {
            EXPECT_TRUE(engine.BuildModule(nullptr)) << Messages(log);
        }
        EXPECT_EQ(Messages(log).find("A function body is too long") != std::string::npos, c.refused)
            << Messages(log);
    }
    // A local script's text is a function body too.
    const std::string body = repeat("string s", 3000);
    EXPECT_EQ(engine.CompileScript(body.c_str(), nullptr, "local", 0), nullptr);
}

// Long chains the library parses and compiles recursively (no brackets to count) compile on
// a large stack of their own, even for an owner whose thread has a small one.
TEST(ASEngineSmallStack, LongChainsCompileOnAStackOfTheirOwn)
{
    struct SRun
    {
        bool compiled = false;
        bool built = false;
    } run;
    auto body = [](void* argument) -> void* {
        auto* result = static_cast<SRun*>(argument);
        CASEngine engine;
        engine.Create(nullptr, true, false);
        std::string chain;
        for (int k = 0; k < 1500; ++k)
            chain += "if (a == 1) a = 2; else ";
        chain += "a = 3;";
        char* text = nullptr;
        result->compiled = engine.EvaluateToString(("int a = 0; " + chain + " return \"\" + a;").c_str(), text,
                                                   nullptr) &&
                           std::string(text) == "3";
        delete[] text;
        result->built = engine.AddScriptSection("chain", ("void f() { int a = 0; " + chain + " }").c_str(), nullptr,
                                                0) &&
                        engine.BuildModule(nullptr);
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(run.compiled);
    EXPECT_TRUE(run.built);
}

// The process's address space in KiB (VmSize), every mapping counted as a limit of it counts.
long AddressSpaceKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::stol(line.substr(7));
    return -1;
}

// Engines that each compiled share the process's few large stacks: what the stacks take does
// not grow with the engines (a skin keeps up to 256 of them; a stack each filled a limited
// address space, and allocations failed anywhere), and it is given back with the last engine.
TEST(ASEngineLargeStacks, ManyEnginesShareAFewStacksGivenBackWithTheLast)
{
    constexpr int Engines = 24;
    constexpr long StackKiB = long(CLargeStackThreads::StackBytes / 1024);
    const long before = AddressSpaceKiB();
    ASSERT_GT(before, 0);
    {
        std::vector<std::unique_ptr<CASEngine>> engines;
        for (int i = 0; i < Engines; ++i)
        {
            engines.push_back(std::make_unique<CASEngine>());
            ASSERT_TRUE(engines.back()->Create(nullptr, true, false));
            ASSERT_TRUE(engines.back()->AddScriptSection("s", "int x = 1;", nullptr, 0));
            ASSERT_TRUE(engines.back()->BuildModule(nullptr));
        }
        EXPECT_LT(AddressSpaceKiB() - before, long(CLargeStackThreads::MaxThreads + 1) * StackKiB);
    }
    EXPECT_LT(AddressSpaceKiB() - before, StackKiB);
}

// Callers on many threads at once share at most MaxThreads threads, each on a large stack;
// work handed over from one of them runs where it is.
TEST(ASEngineLargeStacks, CallersAtOnceShareAtMostTheCap)
{
    const std::shared_ptr<CLargeStackThreads> pool = CLargeStackThreads::Shared();
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> smallStacks{0};
    std::atomic<int> movedNested{0};
    std::atomic<int> refused{0};
    std::atomic<int> failed{0};
    const auto work = [&] {
        const int now = ++inside;
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);)
        {
        }
        pthread_attr_t attributes;
        std::size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0)
        {
            pthread_attr_getstacksize(&attributes, &size);
            pthread_attr_destroy(&attributes);
        }
        if (size < CLargeStackThreads::StackBytes)
            ++smallStacks;
        const std::thread::id here = std::this_thread::get_id();
        if (!pool->Run([&] { movedNested += std::this_thread::get_id() != here ? 1 : 0; }))
            ++refused;
        --inside;
    };
    std::vector<std::thread> callers;
    for (int t = 0; t < 8; ++t)
        callers.emplace_back([&] {
            for (int k = 0; k < 50; ++k)
            {
                if (!pool->Run(work))
                    ++refused;
                // Work that fails hands its failure back, and its thread comes free all the same
                // (else later callers wait for it in vain and are refused).
                try
                {
                    pool->Run([] { throw std::runtime_error("failed"); });
                }
                catch (const std::runtime_error&)
                {
                    ++failed;
                }
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(failed.load(), 8 * 50);
    EXPECT_LE(most.load(), int(CLargeStackThreads::MaxThreads));
    EXPECT_EQ(smallStacks.load(), 0);
    EXPECT_EQ(movedNested.load(), 0);
}

// Processor time of the calling thread spent until it has grown by `amount`.
void SpendProcessorTime(std::chrono::nanoseconds amount)
{
    const auto start = CScriptWorkClock::ThisThread();
    volatile unsigned sink = 0;
    while (CScriptWorkClock::ThisThread() - start < amount)
        for (int i = 0; i < 10000; ++i)
            sink = sink + i;
}

// A helper lent to several engines counts on an engine's clock only while it works for it.
TEST(ASEngineLargeStacks, AHelperCountsOnlyWhileItWorksForTheEngine)
{
    using namespace std::chrono_literals;
    CScriptWorkClock clock;
    std::chrono::nanoseconds whileAlive{0};
    std::thread helper([&] {
        clock.BeginHelperWork();
        SpendProcessorTime(20ms);
        clock.EndHelperWork();
        SpendProcessorTime(300ms); // work for other engines
        whileAlive = clock.Read();
    });
    helper.join();
    EXPECT_GE(whileAlive, 20ms);
    EXPECT_LT(whileAlive, 300ms);
    EXPECT_EQ(clock.Read(), whileAlive); // what it did for the engine stays counted after it ends
}

TEST(ASEngineNoLog, PrintWithoutLogWritesTheTextOnly)
{
    CASEngine engine;
    ASSERT_TRUE(engine.Create(nullptr, true, false));
    testing::internal::CaptureStdout();
    char* text = nullptr;
    EXPECT_TRUE(engine.EvaluateToString(R"(print("a"); print(""); print("b"); return "";)", text, nullptr));
    delete[] text;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ab");
}

} // namespace

} // namespace ASEngineTestLocal
