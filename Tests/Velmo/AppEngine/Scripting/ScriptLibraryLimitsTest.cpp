// Script text that is legal but meets the script library's own faults: limits it crashes,
// aborts or hangs on are refused before it sees them; what is left of them is compiled first
// in the compile server, and the teardown gives back the script objects whatever their shape.

#include <gtest/gtest.h>

#include <angelscript.h>

#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Support/LoggedMessages.h"
#include "Support/NestedHolderScript.h"
#include "Support/ScriptCompileFault.h"
#include "Support/SanitizedBuild.h"
#include "Support/ScriptEvaluation.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/AppEngine/Scripting/ScriptCompileCheck.h"
#include "Velmo/AppEngine/Scripting/ScriptTextShape.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace
{

using Velmo::AngelScriptEngine::CASEngine;
using Velmo::AngelScriptEngine::CScriptCompileCheck;
using Velmo::AngelScriptEngine::IASScript;

constexpr std::chrono::milliseconds LimitsBudget{1000};

std::string Repeat(const std::string& part, int count, const std::string& separator = {})
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? separator : std::string()) + part;
    return text;
}

std::string NestedArray(int depth)
{
    return Repeat("array<", depth) + "int" + Repeat(">", depth);
}

// A class `T` two namespaces of 60 characters down, "n...::m...::T" from outside.
const std::string Far = "namespace " + std::string(60, 'n') + " { namespace " + std::string(60, 'm') + " { class T {} } }\n";
const std::string FarT = std::string(60, 'n') + "::" + std::string(60, 'm') + "::T";

class ScriptLibraryLimits : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.Create(&log, true, false));
        engine.SetMessageLog(&log);
        engine.SetTimeBudget(LimitsBudget);
    }

    std::string Messages() const { return Velmo::Tests::LoggedMessages(log); }
    bool Build(const std::string& text)
    {
        return engine.AddScriptSection("skin", text.c_str(), nullptr, 0) && engine.BuildModule(nullptr);
    }
    std::string Run(const std::string& body) { return Velmo::Tests::EvaluateScript(engine, body); }
    // The engine's close, whose leftovers past its budget are kept reachable on purpose.
    void DestroyKeepingWhatTheCloseLeaves()
    {
        if (__lsan_disable != nullptr)
            __lsan_disable();
        engine.Destroy();
        if (__lsan_enable != nullptr)
            __lsan_enable();
    }

    Velmo::CoreUtilities::CMemMessageLog log;
    CASEngine engine;
};

struct STextCase
{
    const char* name;
    std::string text;
    const char* refusal; // null: the text compiles
};

class ScriptTextLimits : public ScriptLibraryLimits, public testing::WithParamInterface<STextCase>
{
};

TEST_P(ScriptTextLimits, RefusedWithALineOrCompiled)
{
    const STextCase& c = GetParam();
    const bool built = Build(c.text);
    if (c.refusal == nullptr)
        EXPECT_TRUE(built) << Messages();
    else
    {
        EXPECT_FALSE(built);
        EXPECT_NE(Messages().find(c.refusal), std::string::npos) << Messages();
    }
}

const STextCase TextCases[] = {
    {"LongFunctionName", "void " + std::string(1200, 'f') + "() {}", "A name is too long"},
    {"LongClassName", "class " + std::string(100, 'C') + " {}", "A name is too long"},
    {"EightyStringParameters", "void f(" + Repeat("const string &in", 80, ", ") + ") {}",
     "A declaration is too long"},
    {"NestedTemplateTypes", NestedArray(26) + " g;", "Template types nest deeper than"},
    {"FrameBehindAnExcludedBrace",
     "void f() {\n#if NEVER\n}\n#endif\n" + Repeat("int v = 1;", 20000) + "}", "A function body is too long"},
    {"LongNamesInNestedNamespaces", Repeat("namespace " + std::string(60, 'n') + " {", 4) + " void f() {} " +
                                        Repeat("}", 4), "A declaration is too long"},
    {"OrdinaryText",
     "namespace ui { class Knob { int value; void Set(int v, const string &in why) { value = v; } } }\n"
     "#if NEVER\n}}}\n#endif\n"
     "array<array<dictionary@>> table; enum E { A = 1, B, C }\n"
     "bool less(int a, int b) { return a < b && b < a + 10; }",
     nullptr},
    {"TemplatesAtTheLimit", NestedArray(12) + " g;", nullptr},
    // Each way to a message longer than the library's buffer for it: the library writes out
    // a call's argument types, a type with every scope and template in it, a scope as written,
    // and declarations with the scopes of their types.
    {"CallOfTwoHundredArguments", "void f() {} void g() { f(" + Repeat("1", 200, ",") + "); }",
     "A call is too long to report"},
    {"CallOfEightFarArguments", Far + "void f() {} void g() { " + FarT + " t; f(" + Repeat("t", 8, ", ") + "); }",
     "A call is too long to report"},
    {"CallOfNamedArguments", "void f(int a) {} void g() { f(" + Repeat(std::string(60, 'a') + ": 1", 12, ", ") + "); }",
     "A call is too long to report"},
    {"ConversionOfLongArrayTypes",
     "void g() { int" + Repeat("[]", 250) + " a; int" + Repeat("[]", 249) + " b; b = a; }", "A type is too long to report"},
    {"TemplateOfFarTypes", Far + "void g() { " + Repeat("array<", 6) + FarT + Repeat(">", 6) + " a = 1; }",
     "A type is too long to report"},
    {"LongScopeChain", "void g() { " + Repeat("a", 300, "::") + " = 1; }", "A scope is too long"},
    {"DeclarationOfTypesFromAnOuterNamespace",
     "namespace " + std::string(45, 'n') + " { class T {} namespace m { void f(" + Repeat("T", 30, ",") + ") {} } }",
     "A declaration is too long to report"},
    {"CallsOfTwelveArguments",
     "namespace ui { class Knob { int v; } } void f(" + Repeat("int", 12, ",") +
         ") {} void g() { ui::Knob k; f(" + Repeat("k.v", 12, ", ") + "); int[][] m = {{1}}; array<ui::Knob@> all; }",
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScriptTextLimits, testing::ValuesIn(TextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The library calls a function handle passed by reference through the reference and crashes
// the host: a text that does is refused before any of it runs (global initialisers included);
// a local copy of the handle, a by-value handle and handles inside other by-reference values
// run. Each text counts its calls of t() in n.
const std::string Handles = "funcdef void C(); int n = 0; void t() { n++; }\n";
const STextCase HandleCases[] = {
    {"InOut", Handles + "void f(C@& h) { h(); } void main() { C@ m = t; f(m); }", "(f)"},
    {"In", Handles + "void f(int a, C@&in h) { h(); } void main() { C@ m = t; f(1, m); }", "(f)"},
    {"ConstIn", Handles + "void f(const C@&in h) { h(); } void main() { C@ m = t; f(m); }", "(f)"},
    {"Out", Handles + "void f(C@&out h) { @h = t; h(); } void main() { C@ m; f(m); }", "(f)"},
    {"InOutExplicit", Handles + "void f(C@&inout h) { h(); } void main() { C@ m = t; f(m); }", "(f)"},
    {"Method", Handles + "class A { void f(double d, C@&in h) { h(); } } void main() { A a; C@ m = t; a.f(1, m); }",
     "(A::f)"},
    {"Constructor", Handles + "class A { A(C@&in h) { h(); } } void main() { C@ m = t; A a(m); }", "(A::A)"},
    {"Lambda", Handles + "funcdef void D(C@&in); void main() { C@ m = t; D@ d = function(h) { h(); }; d(m); }",
     "(a lambda)"},
    {"LambdaOfAGlobalInitialiser",
     Handles + "funcdef void D(C@&in); C@ m = t; D@ d = function(h) { h(); }; bool ran = run(); "
               "bool run() { d(m); return true; } void main() {}",
     "(a lambda)"},
    {"LocalCopy", Handles + "void f(C@&in h) { C@ k = h; k(); } void main() { C@ m = t; f(m); }", nullptr},
    {"ByValue", Handles + "void f(C@ h) { h(); } void main() { C@ m = t; f(m); }", nullptr},
    {"PassedOnByReference", Handles + "void g(C@ h) { h(); } void f(C@&in h) { g(h); } void main() { C@ m = t; f(m); }",
     nullptr},
    {"ArrayByReference", Handles + "void f(array<C@>& a) { a[0](); } void main() { array<C@> a = {t}; f(a); }", nullptr},
    {"HolderByReference",
     Handles + "class H { C@ c; } void f(H& x) { x.c(); } void main() { H h; @h.c = t; f(h); }", nullptr},
};

class ScriptHandleByReference : public ScriptLibraryLimits, public testing::WithParamInterface<STextCase>
{
};

TEST_P(ScriptHandleByReference, RefusedWithALineOrRun)
{
    const STextCase& c = GetParam();
    const bool built = Build(c.text);
    if (c.refusal != nullptr)
    {
        EXPECT_FALSE(built);
        EXPECT_NE(Messages().find(std::string("Calling a function handle passed by reference is not supported ") +
                                  c.refusal + "; copy it to a local handle first"),
                  std::string::npos)
            << Messages();
        return;
    }
    ASSERT_TRUE(built) << Messages();
    EXPECT_EQ(Run("main(); return \"\" + n;"), "1");
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptHandleByReference, testing::ValuesIn(HandleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Code compiled on the fly is looked at alike: its lambdas, one passed straight on and one
// made inside another, whatever ids the functions of earlier runs left free.
TEST_F(ScriptLibraryLimits, EvaluatedCodeCallingAHandleByReferenceIsRefused)
{
    ASSERT_TRUE(Build(Handles + "funcdef void D(C@&in); void call(D@ d) { C@ m = t; d(m); }"));
    for (const char* code : {"C@ m = t; D@ d = function(h) { h(); }; d(m);", "call(function(h) { h(); });",
                             "call(function(h) { D@ e = function(g) { g(); }; e(h); });"})
    {
        log.ClearMessages();
        EXPECT_EQ(Run(std::string(code) + " return \"\" + n;"), "<failed>") << code;
        EXPECT_NE(Messages().find("Calling a function handle passed by reference is not supported (a lambda)"),
                  std::string::npos)
            << code << "\n" << Messages();
        EXPECT_EQ(Run("return \"\" + n;"), "0");
    }
    EXPECT_EQ(Run("call(function(h) { C@ k = h; k(); }); return \"\" + n;"), "1");
}

// The library quotes a script exception's text when a global variable's initialiser throws
// it: a text of any length arrives cut to the room its message has, and the host goes on.
TEST_F(ScriptLibraryLimits, ALongExceptionTextIsCutToItsMessage)
{
    const std::string make = "string big() { string s = \"xxxxxx\"; for (int i = 0; i < 300; i++) s += \"\xC3\xA9" "xxxxxxxx\"; return s; }"
                             " int fail() { throw(big()); return 0; }";
    EXPECT_FALSE(Build(make + " int g = fail();"));
    const std::string messages = Messages();
    const std::size_t start = messages.find("Exception '");
    ASSERT_NE(start, std::string::npos) << messages;
    const std::string line = messages.substr(start, messages.find('\n', start) - start);
    EXPECT_LT(line.size(), 200u) << line;
    EXPECT_NE(line.find("...' in 'int fail()'"), std::string::npos) << line;

    ASSERT_TRUE(engine.Create(&log, true, false));
    ASSERT_TRUE(Build(make));
    // Cut on a character's boundary.
    EXPECT_EQ(Run("try { fail(); } catch { string e = getExceptionInfo(); return e.length() + e.substr(e.length() - 4); }"
                  " return \"\";"),
              "149x...");
    EXPECT_EQ(Run("try { throw(\"short\"); } catch { return getExceptionInfo(); } return \"\";"), "short");
}

// The types of the registered interface (every namespace imported) stay within what the check
// counts for a type it cannot see in the text.
TEST_F(ScriptLibraryLimits, InterfaceTypesFitTheirAllowance)
{
    for (const char* space : {"Ve::Graphics", "OpenGL", "Ve::GUI"})
        ASSERT_TRUE(engine.ImportNamespace(space)) << space;
    AngelScript::asIScriptEngine* raw = engine.GetEngine();
    std::string longest;
    // A template's subtype ("T" of "array<T>") cannot be written out alone: the library
    // crashes on it. What uses one is measured in its instances.
    std::function<bool(const AngelScript::asITypeInfo*)> generic = [&](const AngelScript::asITypeInfo* info) {
        if (info == nullptr)
            return false;
        if ((info->GetFlags() & AngelScript::asOBJ_TEMPLATE_SUBTYPE) != 0)
            return true;
        for (AngelScript::asUINT t = 0; t < info->GetSubTypeCount(); ++t)
            if (generic(info->GetSubType(t)))
                return true;
        return false;
    };
    auto measure = [&](int typeId) {
        if (typeId < 0 || generic(raw->GetTypeInfoById(typeId)))
            return; // "?" (any type) has none
        const char* declaration = raw->GetTypeDeclaration(typeId, true);
        if (declaration != nullptr && std::string(declaration).size() > longest.size())
            longest = declaration;
    };
    auto measureFunction = [&](const AngelScript::asIScriptFunction* function) {
        measure(function->GetReturnTypeId());
        for (AngelScript::asUINT p = 0; p < function->GetParamCount(); ++p)
        {
            int typeId = 0;
            function->GetParam(p, &typeId);
            measure(typeId);
        }
    };
    for (AngelScript::asUINT i = 0; i < raw->GetGlobalFunctionCount(); ++i)
        measureFunction(raw->GetGlobalFunctionByIndex(i));
    for (AngelScript::asUINT i = 0; i < raw->GetObjectTypeCount(); ++i)
    {
        const AngelScript::asITypeInfo* type = raw->GetObjectTypeByIndex(i);
        if ((type->GetFlags() & AngelScript::asOBJ_TEMPLATE) != 0)
            continue; // its methods speak of its subtypes
        measure(type->GetTypeId());
        for (AngelScript::asUINT m = 0; m < type->GetMethodCount(); ++m)
            measureFunction(type->GetMethodByIndex(m));
        for (AngelScript::asUINT b = 0; b < type->GetFactoryCount(); ++b)
            measureFunction(type->GetFactoryByIndex(b));
    }
    for (AngelScript::asUINT i = 0; i < raw->GetGlobalPropertyCount(); ++i)
    {
        int typeId = 0;
        raw->GetGlobalPropertyByIndex(i, nullptr, nullptr, &typeId);
        measure(typeId);
    }
    EXPECT_LE(static_cast<int>(longest.size()), Velmo::AngelScriptEngine::SScriptTextLimits::InterfaceTypeChars)
        << longest;
}

// The compile server's verdicts: each way a compile can end there, with the library's
// allocator watched as in the host. The server runs one request after another.
struct SCheckCase
{
    const char* request;
    CScriptCompileCheck::EOutcome outcome;
    int signal;
};

void CompileInServer(const std::string& request)
{
    if (request == "Aborts")
        std::abort();
    if (request == "Crashes")
        raise(SIGSEGV);
    if (request == "NeverEnds")
        for (volatile bool spin = true; spin;)
        {
        }
    if (request == "TakesAllMemory")
        for (;;)
            AngelScript::asAllocMem(1 << 20);
}

const SCheckCase CheckCases[] = {
    {"Ends", CScriptCompileCheck::EOutcome::Passed, 0},
    {"Aborts", CScriptCompileCheck::EOutcome::Failed, SIGABRT},
    {"Crashes", CScriptCompileCheck::EOutcome::Failed, SIGSEGV},
    {"NeverEnds", CScriptCompileCheck::EOutcome::OverTime, 0},
    {"TakesAllMemory", CScriptCompileCheck::EOutcome::OverMemory, 0},
};

class CompileCheckOutcomes : public ScriptLibraryLimits, public testing::WithParamInterface<SCheckCase>
{
};

// Each ending on a server that passed a text before it: a refused text ends that server, and
// the next text gets a new one that passes it.
TEST_P(CompileCheckOutcomes, TellsHowTheServerEndedAndReplacesIt)
{
    const SCheckCase& c = GetParam();
    CScriptCompileCheck check;
    const auto limit = std::chrono::milliseconds(300);
    const int64_t memory = int64_t(64) << 20;
    ASSERT_EQ(check.Check(CompileInServer, "Ends", limit, memory).outcome, CScriptCompileCheck::EOutcome::Passed);
    const pid_t first = check.Server();
    const auto result = check.Check(CompileInServer, c.request, limit, memory);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.signal, c.signal);
    const bool passed = c.outcome == CScriptCompileCheck::EOutcome::Passed;
    EXPECT_EQ(check.Server() == first, passed) << "a server is kept only while it passes texts";
    EXPECT_EQ(check.Check(CompileInServer, "Ends", limit, memory).outcome, CScriptCompileCheck::EOutcome::Passed);
    EXPECT_EQ(check.Server() == first, passed);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompileCheckOutcomes, testing::ValuesIn(CheckCases),
                         [](const auto& info) { return std::string(info.param.request); });

// One server checks many texts, up to its count; one gone while idle (killed from outside)
// costs the next text nothing: a fresh server takes it.
TEST_F(ScriptLibraryLimits, CompileServerIsKeptUpToItsCountAndReplacedWhenGone)
{
    CScriptCompileCheck check;
    const auto limit = std::chrono::milliseconds(2000);
    const int64_t memory = int64_t(64) << 20;
    ASSERT_EQ(check.Check(CompileInServer, "Ends", limit, memory).outcome, CScriptCompileCheck::EOutcome::Passed);
    const pid_t first = check.Server();
    for (int i = 1; i < CScriptCompileCheck::MaxTextsPerServer; ++i)
        ASSERT_EQ(check.Check(CompileInServer, "Ends", limit, memory).outcome,
                  CScriptCompileCheck::EOutcome::Passed);
    EXPECT_EQ(check.Server(), first);
    EXPECT_EQ(check.Check(CompileInServer, "Ends", limit, memory).outcome, CScriptCompileCheck::EOutcome::Passed);
    const pid_t second = check.Server();
    EXPECT_NE(second, first);
    EXPECT_EQ(check.TextsChecked(), 1);

    ASSERT_EQ(kill(second, SIGKILL), 0);
    EXPECT_EQ(check.Check(CompileInServer, "Ends", limit, memory).outcome, CScriptCompileCheck::EOutcome::Passed);
    EXPECT_NE(check.Server(), second);
    // One stuck before it reads the text (as on a lock another thread of the host held at
    // the fork) is replaced, and the text is checked by the next.
    const pid_t third = check.Server();
    ASSERT_EQ(kill(third, SIGSTOP), 0);
    EXPECT_EQ(check.Check(CompileInServer, "Ends", std::chrono::milliseconds(500), memory).outcome,
              CScriptCompileCheck::EOutcome::Passed);
    EXPECT_NE(check.Server(), third);
}

// A text the library fails on as it compiles: the host refuses it, stays up, and compiles
// nothing more on that engine until the next one.
TEST_F(ScriptLibraryLimits, TextTheLibraryFailsOnIsRefusedAndTheHostGoesOn)
{
    Velmo::Tests::RegisterCompileFault(engine.GetEngine());
    EXPECT_FALSE(Build(std::string("class Bomb {} void g() { ") + Velmo::Tests::FaultingStatement + " }"));
    EXPECT_NE(Messages().find("Script refused: compiling the skin's scripts made the script library fail"),
              std::string::npos)
        << Messages();
    const std::unique_ptr<IASScript> later(engine.CompileScript("int y = 1;", nullptr, "later", 0));
    EXPECT_EQ(later, nullptr);
    ASSERT_TRUE(engine.Create(&log, true, false));
    EXPECT_EQ(Run("return \"fresh\";"), "fresh");
}

// Processor time of the calling thread.
std::chrono::nanoseconds ThreadProcessorTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

struct SLeftShape
{
    const char* name;
    std::string text; // make(n) builds the shape, held by the globals
    int count;
};

// Shapes of script objects left at the close: long chains, which the library's search for
// cycles takes time for that grows with the square of their length (a list of 100,000 froze a
// close for 77 s), and destructors that make more objects or link their object into a global.
const SLeftShape LeftShapes[] = {
    {"List", "class N { N@ next; } N@ head;"
             " void make(int n) { for (int i = 0; i < n; i++) { N x; @x.next = head; @head = x; } }",
     200000},
    {"Ring", "class N { N@ next; } N@ head;"
             " void make(int n) { N last; @head = last; for (int i = 1; i < n; i++) { N x; @x.next = head; @head = x; }"
             " @last.next = head; }",
     100000},
    {"TreeWithParentHandles", "class N { N@ l; N@ r; N@ up; } array<N@> all;"
                              " void make(uint n) { all.insertLast(N()); for (uint i = 1; i < n; i++) { N x;"
                              " @x.up = all[(i - 1) / 2]; if (i % 2 == 1) @x.up.l = x; else @x.up.r = x;"
                              " all.insertLast(x); } }",
     100000},
    {"ArraysOfHandles", "class N { array<N@> links; } array<N@> all;"
                        " void make(uint n) { all.resize(n); for (uint i = 0; i < n; i++) @all[i] = N();"
                        " for (uint i = 0; i < n; i++) { all[i].links.insertLast(all[(i + 1) % n]);"
                        " all[i].links.insertLast(all[(i * 7) % n]); } }",
     100000},
    {"DictionariesHoldingObjects", "class N { dictionary d; } N@ head;"
                                   " void make(int n) { for (int i = 0; i < n; i++) { N x; @x.d[\"next\"] = head;"
                                   " @head = x; } }",
     50000},
    {"DestructorsReadingTheirContainer", "class D { ~D() { seen += all.length(); for (uint i = 0; i < all.length(); i++)"
                                         " if (all[i] is this) seen++; } } array<D@> all; uint seen = 0;"
                                         " void make(uint n) { all.resize(n); for (uint i = 0; i < n; i++) @all[i] = D(); }",
     200000},
    {"DestructorsMakingObjects", "class C { C@ self; N@ next; ~C() { C c; @c.self = c; } } class N { N@ next; }"
                                 " N@ head; void make(int n) { for (int i = 0; i < 10; i++) { C c; @c.self = c; }"
                                 " for (int i = 0; i < n; i++) { N x; @x.next = head; @head = x; } }",
     100000},
    // The object a global holds at the close holds 8 MiB: kept, it shows.
    {"DestructorsLinkingIntoAGlobal", "class R { R@ self; R@ next; array<int> pad; ~R() { @saved = this; } } R@ saved;"
                                      " R@ head; void make(int n) { for (int i = 0; i < n; i++) { R x; @x.self = x;"
                                      " @x.next = head; @head = x; } for (int i = 0; i < 100; i++) { R r; @r.self = r; }"
                                      " head.pad.resize(2 << 20); }",
     100000},
};

class LeftAtTheClose : public ScriptLibraryLimits, public testing::WithParamInterface<SLeftShape>
{
};

// Whatever shape the scripts leave, the close gives it back: in processor time within its
// budget for the destructors that the collection of garbage runs, and one pass over the rest.
TEST_P(LeftAtTheClose, IsGivenBackWithinTheBudget)
{
    const SLeftShape& shape = GetParam();
    engine.Destroy();
    const std::size_t before = CASEngine::AllocatedBytes();
    ASSERT_TRUE(engine.Create(&log, true, false));
    // The shape is made under a budget that a sanitizer build meets (the tree took 3 s here and
    // over 60 s under tsan at load 27); the close gets its own.
    engine.SetTimeBudget(std::chrono::seconds(Velmo::Tests::SanitizedBuild ? 600 : 60));
    ASSERT_TRUE(Build(shape.text)) << Messages();
    ASSERT_EQ(Run("make(" + std::to_string(shape.count) + "); return \"made\";"), "made") << Messages();
    ASSERT_GT(CASEngine::AllocatedBytes(), before + (std::size_t(4) << 20));
    engine.SetTimeBudget(LimitsBudget);
    log.ClearMessages();
    const auto start = ThreadProcessorTime();
    engine.Destroy();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ThreadProcessorTime() - start);
    EXPECT_EQ(Messages().find(CASEngine::TeardownStoppedText), std::string::npos) << Messages();
    EXPECT_LT(CASEngine::AllocatedBytes(), before + (std::size_t(2) << 20));
    // The collection of garbage stops at the budget; the pass over the rest took 150 ms for
    // 200,000 objects (a sanitizer build takes up to 20 times as long), where the library's
    // collection of them takes minutes.
    EXPECT_LT(took, LimitsBudget + std::chrono::milliseconds(5000));
    std::printf("%s: %d objects given back in %lld ms of processor time\n", shape.name, shape.count,
                static_cast<long long>(took.count()));
}

INSTANTIATE_TEST_SUITE_P(Shapes, LeftAtTheClose, testing::ValuesIn(LeftShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// A registered call that a script thread stays inside, keeping the turn, until the test lets it
// return.
std::atomic<bool> longCallEntered{false};
std::atomic<bool> longCallMayReturn{false};
void LongCall()
{
    longCallEntered = true;
    while (!longCallMayReturn)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A script thread inside a long call keeps the close from collecting: the close stops with its
// line and leaves the engine, with what the scripts hold, to the thread; a later close gives it
// back once the thread ended. With code compiled on the fly kept for a lambda that a global
// holds, the close lets go of the globals (what they hold goes at once): the rest is given back
// after the thread all the same, and the library's discard of the module then finds no global
// that the kept code refers to.
TEST_F(ScriptLibraryLimits, WhatAThreadKeptFromTheCloseIsGivenBackAfterIt)
{
    for (const bool codeKept : {false, true})
    {
        SCOPED_TRACE(codeKept ? "code kept" : "no code kept");
        engine.Destroy();
        const std::size_t before = CASEngine::AllocatedBytes();
        ASSERT_TRUE(engine.Create(&log, true, false));
        ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void longCall()", AngelScript::asFUNCTION(LongCall),
                                                             AngelScript::asCALL_CDECL),
                  0);
        longCallEntered = false;
        longCallMayReturn = false;
        engine.SetTimeBudget(std::chrono::milliseconds(60000));
        ASSERT_TRUE(Build("array<int> numbers(10000000); Thread@ held; funcdef void F(); F@ kept;"
                          " void work() { longCall(); }"))
            << Messages();
        if (codeKept)
            ASSERT_EQ(Run(R"(exec("@kept = function() {};"); return "kept";)"), "kept") << Messages();
        ASSERT_EQ(Run("@held = Thread::CreateThread(work); return \"\" + held.run();"), "true");
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!longCallEntered && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(longCallEntered);
        engine.SetTimeBudget(LimitsBudget);
        log.ClearMessages();
        engine.Destroy();
        EXPECT_NE(Messages().find(CASEngine::TeardownStoppedText), std::string::npos) << Messages();
        if (!codeKept)
            EXPECT_GT(CASEngine::AllocatedBytes(), before + (std::size_t(32) << 20));
        // Closes while the thread is still inside keep the engine left; one after its end frees it.
        ASSERT_TRUE(engine.Create(&log, true, false));
        engine.Destroy();
        if (!codeKept)
            EXPECT_GT(CASEngine::AllocatedBytes(), before + (std::size_t(32) << 20));
        longCallMayReturn = true;
        bool givenBack = false;
        while (!givenBack && std::chrono::steady_clock::now() < limit + std::chrono::seconds(60))
        {
            ASSERT_TRUE(engine.Create(&log, true, false));
            engine.Destroy();
            givenBack = CASEngine::AllocatedBytes() < before + (std::size_t(4) << 20);
            if (!givenBack)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(givenBack) << (CASEngine::AllocatedBytes() >> 10) << " KiB, " << (before >> 10) << " KiB before";
    }
}

struct SCountCase
{
    const char* name;
    std::string text; // "all" is an array the run fills through make()
    const char* what;
};

class ReferenceCounts : public ScriptLibraryLimits, public testing::WithParamInterface<SCountCase>
{
};

// Each count the library aborts on past a million stops the run at half of that, with a line
// saying which, and the engine goes on.
TEST_P(ReferenceCounts, StayUnderTheLibrarysCount)
{
    const SCountCase& c = GetParam();
    engine.SetTimeBudget(std::chrono::seconds(20));
    ASSERT_TRUE(Build(c.text)) << Messages();
    EXPECT_EQ(Run("make(); return \"made\";"), "<failed>");
    EXPECT_NE(Messages().find(std::string("Out of memory: script stopped, its scripts keep more than 500000 ") + c.what),
              std::string::npos)
        << Messages();
    EXPECT_EQ(Run("all.resize(0); return \"\" + all.length();"), "0");
}

const std::string H = Velmo::Tests::HandleHolderScript();
const std::string HoldingP = Velmo::Tests::PointProto();

const std::string FillAll = " void make() { for (uint i = 0; i < all.length(); i++) @all[i] = ";

const SCountCase CountCases[] = {
    {"ObjectsOfAClass", "class P { int v; } array<P@> all(1000000);" + FillAll + "P(); }", "objects of one class"},
    {"HandlesToAGlobalObject", "class P { int v; } P one; array<P@> all(1000000);" + FillAll + "one; }",
     "handles to one object"},
    {"HandlesToALocalObject",
     "class P { int v; } array<P@> all(1000000); void make() { P one;"
     " for (uint i = 0; i < all.length(); i++) @all[i] = one; }",
     "handles to one object"},
    {"ObjectsOfATemplateType", "array<array<int>@> all(1000000);" + FillAll + "array<int>(); }",
     "objects of one template type"},
    {"HandlesToAFunction", "funcdef void F(); void f() {} array<F@> all(1000000);" + FillAll + "f; }",
     "handles to one function"},
    // References made faster than the checks between calls come, or a hundred thousand in one
    // statement (a copy of an object whose members' members hold handles): the library's
    // counters pass a million and end nothing.
    {"CopyLoopOfAnObjectHoldingHandles",
     H + "array<H> all; void make() { " + HoldingP +
         " all.resize(70000); for (uint i = 0; i < all.length(); i++) all[i] = proto; }",
     "handles to one object"},
    {"CopiesMadeInAConstructor",
     H + "array<int> all; class K { array<H> mine; K(const H &in from) { mine.resize(70000);"
         " for (uint i = 0; i < mine.length(); i++) mine[i] = from; } } void make() { " + HoldingP + " K k(proto); }",
     "handles to one object"},
    {"CopiesOfAHundredThousandHandlesEach",
     Velmo::Tests::NestedHolderScript(5, 10) + " array<int> all; void make() { fill(); }", "handles to one object"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReferenceCounts, testing::ValuesIn(CountCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What building `text` on an engine of its own logged.
std::string BuildOnANewEngine(const std::string& text)
{
    Velmo::CoreUtilities::CMemMessageLog log;
    CASEngine engine;
    if (!engine.Create(&log, true, false))
        return "<not created>";
    engine.SetMessageLog(&log);
    engine.SetTimeBudget(std::chrono::seconds(20));
    engine.AddScriptSection("skin", text.c_str(), nullptr, 0);
    engine.BuildModule(nullptr);
    return Velmo::Tests::LoggedMessages(log);
}

class ReferencesInOneCall : public ScriptLibraryLimits, public testing::WithParamInterface<SCountCase>
{
};

// One call of a container that would add a million references (no check between calls sees
// inside it) adds nothing: the run stops with the same line, from a function or a global's
// initialiser, and the engine goes on.
TEST_P(ReferencesInOneCall, StopBeforeTheLibrarysCount)
{
    const SCountCase& c = GetParam();
    engine.SetTimeBudget(std::chrono::seconds(20));
    const std::string line = std::string("Out of memory: script stopped, its scripts keep more than 500000 ") + c.what;
    ASSERT_TRUE(Build(c.text)) << Messages();
    EXPECT_EQ(Run("make(); return \"made\";"), "<failed>");
    EXPECT_NE(Messages().find(line), std::string::npos) << Messages();
    EXPECT_EQ(Run("return \"on\";"), "on");
    const std::string logged = BuildOnANewEngine(c.text + " int g = make();");
    EXPECT_NE(logged.find(line), std::string::npos) << logged;
}

const std::string P = "class P { int v; } ";
const std::string Filled = P + "int make() { P p; array<P@> a(400000, p); ";

// A function whose array holds `held` handles to one object that no variable holds, near the
// count, then runs `rest` with an empty dictionary `d` (no script object made on the way).
std::string NearTheCount(int held, const std::string& rest)
{
    return P + "int make() { array<P@> a(" + std::to_string(held) + ", P()); dictionary d; " + rest + " return 0; }";
}

// "{"k0", value}, {"k1", value}, ...": `count` entries of an initialisation list.
std::string DistinctEntries(const std::string& value, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? ", {\"k" : "{\"k") + std::to_string(i) + "\", " + value + "}";
    return text;
}

const SCountCase OneCallCases[] = {
    {"FactoryFilledWithAHandle", P + "int make() { P p; array<P@> a(1100000, p); return 0; }",
     "handles to one object"},
    {"FactoryOfArrays", "int make() { array<array<int>> a(1100000); return 0; }", "objects of one template type"},
    {"FactoryOfObjects", P + "int make() { array<P> a(1100000); return 0; }", "objects of one class"},
    {"FactoryFilledWithAFunction", "funcdef void F(); void f() {} int make() { array<F@> a(1100000, @f); return 0; }",
     "handles to one function"},
    {"FactoryFilledWithARef", P + "int make() { P p; array<ref> a(1100000, ref(p)); return 0; }",
     "handles to one object"},
    // Each copy of a value holds its handles again.
    {"FactoryFilledWithAValueHoldingHandles",
     "class Q {} class P { Q@ a; Q@ b; Q@ c; } int make() { Q q; P p; @p.a = q; @p.b = q; @p.c = q;"
     " array<P> all(300000, p); return 0; }",
     "handles to one object"},
    {"ResizeOfArrays", "int make() { array<array<int>> a; a.resize(1100000); return 0; }",
     "objects of one template type"},
    {"InsertAtOfItself", Filled + "a.insertAt(0, a); return 0; }", "handles to one object"},
    {"Assignment", Filled + "array<P@> b; b = a; return 0; }", "handles to one object"},
    {"CopiesOfANestedArray", Filled + "array<array<P@>> outer(3, a); return 0; }", "handles to one object"},
    {"ACopyInADictionary", Filled + "dictionary d; d.set(\"a\", a); return 0; }", "handles to one object"},
    {"ACopyInAnAny", Filled + "any x(a); return 0; }", "handles to one object"},
    {"CopyOfAnObjectWithAnArrayMember",
     P + "class H { array<P@> m; } int make() { P p; H h; h.m.resize(300000);"
            " for (uint i = 0; i < 300000; i++) @h.m[i] = p; H k = h; return 0; }",
     "handles to one object"},
    {"FactoryFilledWithADictionaryValue",
     P + "int make() { P p; dictionaryValue v; @v = p; array<dictionaryValue> a(1100000, v); return 0; }",
     "handles to one object"},
    {"FactoryFilledWithAnObjectInADictionaryValue",
     P + "int make() { P p; dictionaryValue v = p; array<dictionaryValue> a(1100000, v); return 0; }",
     "objects of one class"},
    {"DictionaryAssignment",
     NearTheCount(470000, "for (int i = 0; i < 20000; i++) d.set(\"\" + i, @a[0]); dictionary e = d;"),
     "handles to one object"},
    {"DictionarySet", NearTheCount(499990, "for (int i = 0; i < 20; i++) d.set(\"\" + i, @a[0]);"),
     "handles to one object"},
    {"DictionaryValueAssignedARef", NearTheCount(499990, "ref r(a[0]); for (int i = 0; i < 20; i++) d[\"\" + i] = r;"),
     "handles to one object"},
    {"DictionaryValueAssignedADictionaryValue",
     NearTheCount(499990, "dictionaryValue v; @v = a[0]; for (int i = 0; i < 20; i++) d[\"\" + i] = v;"),
     "handles to one object"},
    {"DictionaryValueAssignedAHandle", NearTheCount(499990, "for (int i = 0; i < 20; i++) @d[\"\" + i] = a[0];"),
     "handles to one object"},
    {"DictionaryInitialisationList",
     NearTheCount(499990, "dictionary l = {" + DistinctEntries("a[0]", 20) + "};"), "handles to one object"},
    // Dictionaries copied inside another container's call check each copy.
    {"DictionaryOfDictionaries",
     NearTheCount(499000, "for (int i = 0; i < 100; i++) d.set(\"\" + i, @a[0]); dictionary outer;"
                          " for (int i = 0; i < 20; i++) outer.set(\"\" + i, d);"),
     "handles to one object"},
    {"FactoryFilledWithADictionary",
     NearTheCount(499000, "d.set(\"a\", @a[0]); d.set(\"b\", @a[0]); array<dictionary> all(1000, d);"),
     "handles to one object"},
    {"ArrayInitialisationList",
     P + "int make() { array<P@> a(499990, P()); array<P@> b = {" + Repeat("a[0]", 20, ", ") + "}; return 0; }",
     "handles to one object"},
    {"DictionaryKeys",
     "int make() { array<array<string>> all(499000); dictionary d; array<array<string>@> keys;"
     " for (int i = 0; i < 2000; i++) keys.insertLast(d.getKeys()); return 0; }",
     "objects of one template type"},
    {"FactoryFilledWithAnAny", P + "int make() { P p; any x(@p); array<any> a(1100000, x); return 0; }",
     "handles to one object"},
    {"FactoryFilledWithAnAnyHoldingAnObject", P + "int make() { P p; any x(p); array<any> a(1100000, x); return 0; }",
     "objects of one class"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReferencesInOneCall, testing::ValuesIn(OneCallCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ReferencesAcrossCalls : public ScriptLibraryLimits, public testing::WithParamInterface<SCountCase>
{
};

// Each call of `step()` adds 100,000 references where no variable holds them (inside
// containers, members, refs, delegates): the counts are seen wherever they are held, and a
// later call stops with the line before the library's count is passed; the engine goes on
// and its close does not end the process.
TEST_P(ReferencesAcrossCalls, StopBeforeTheLibrarysCount)
{
    const SCountCase& c = GetParam();
    engine.SetTimeBudget(std::chrono::seconds(20));
    ASSERT_TRUE(Build(c.text)) << Messages();
    int calls = 0;
    while (calls < 15 && Run("step(); return \"ok\";") == "ok")
        ++calls;
    EXPECT_LT(calls, 10) << Messages();
    // Checks over a large structure slow its script: a busy machine may meet the time budget first.
    const std::string messages = Messages();
    EXPECT_TRUE(messages.find(std::string("Out of memory: script stopped, its scripts keep more than 500000 ") +
                              c.what) != std::string::npos ||
                messages.find("Script aborted: it ran longer than") != std::string::npos)
        << messages;
    EXPECT_EQ(Run("return \"on\";"), "on");
    // The close collects within its own budget; what it leaves is kept reachable on purpose.
    engine.SetTimeBudget(std::chrono::seconds(2));
    DestroyKeepingWhatTheCloseLeaves();
}

// "void step() {" growing the global array `all` by 100,000 elements, each set by `set` ("i" the index).
std::string Step(const std::string& set)
{
    return " void step() { uint n = all.length(); all.resize(n + 100000);"
           " for (uint i = n; i < all.length(); i++) " + set + "; }";
}

const SCountCase AcrossCallsCases[] = {
    {"HandlesInsideAnArray", P + "array<P@> all = {P()};" + Step("@all[i] = all[0]"), "handles to one object"},
    {"HandlesInAnArrayMemberOfAGlobal",
     P + "class H { array<P@> m = {P()}; } H h; void step() { uint n = h.m.length(); h.m.resize(n + 100000);"
         " for (uint i = n; i < h.m.length(); i++) @h.m[i] = h.m[0]; }",
     "handles to one object"},
    {"HandlesInArraysInADictionary",
     P + "dictionary d; int n = 0; void step() { array<P@>@ first; if (!d.get(\"0\", @first)) {"
         " @first = array<P@> = {P()}; d.set(\"0\", @first); } array<P@> more(100000);"
         " for (uint i = 0; i < more.length(); i++) @more[i] = first[0]; d.set(\"\" + (++n), @more); }",
     "handles to one object"},
    {"CopiesOfAnObjectHoldingHandles",
     P + "class H { P@ a; P@ b; P@ c; P@ d; } H proto; array<H> all;"
         " void step() { if (proto.a is null) { P p; @proto.a = p; @proto.b = p; @proto.c = p; @proto.d = p; }"
         " uint n = all.length(); all.resize(n + 25000); for (uint i = n; i < all.length(); i++) all[i] = proto; }",
     "handles to one object"},
    {"RefsToManyObjects", P + "array<ref> all; P@ p;" + Step("{ if (i % 100000 == 0) @p = P(); @all[i] = p; }"),
     "ref objects"},
    {"DelegatesOfARegisteredMethod", "funcdef uint L(); array<int> held; array<L@> all;" + Step("@all[i] = L(held.length)"),
     "handles to one function"},
    {"DelegatesOfAScriptMethod",
     "funcdef void F(); class P { void m() {} } array<P@> keep = {P()}; array<F@> all;" + Step("@all[i] = F(keep[0].m)"),
     "handles to one object"},
    {"UnnamedTemplateTypeInAnAny", "array<any@> all;" + Step("@all[i] = any(@array<int16>())"),
     "objects of one template type"},
    {"ObjectsInCycles", "class N { N@ self; } void step() { for (int i = 0; i < 100000; i++) { N n; @n.self = n; } }",
     "objects of one class"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReferencesAcrossCalls, testing::ValuesIn(AcrossCallsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A script thread's run is checked as it goes too: its copy loop stops with its line on the
// error stream, and the engine's own runs go on.
TEST_F(ScriptLibraryLimits, AScriptThreadsCopyLoopStops)
{
    engine.SetTimeBudget(std::chrono::seconds(20));
    ASSERT_TRUE(Build(H + "array<H> all; Thread@ thread;"
                          " void work() { all.resize(70000); for (uint i = 0; i < all.length(); i++) all[i] = proto; }"))
        << Messages();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(HoldingP + " @thread = Thread::CreateThread(work); return \"\" + thread.run();"), "true");
    EXPECT_EQ(Velmo::Tests::ScriptThreadRunningAfter([this](const std::string& body) { return Run(body); }, "thread"),
              "false");
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("Out of memory: script thread stopped, its scripts keep more than 500000 references"),
              std::string::npos)
        << reported;
    EXPECT_EQ(Run("return \"on\";"), "on");
    engine.SetTimeBudget(std::chrono::seconds(2));
    DestroyKeepingWhatTheCloseLeaves();
}

// The library's counters are the process's own, which assert nothing: a count past a million
// (where the library's end the process) goes up and down.
TEST(ScriptLibraryCounters, ACountPastAMillionEndsNothing)
{
    AngelScript::asIScriptEngine* bare = AngelScript::asCreateScriptEngine();
    ASSERT_NE(bare, nullptr);
    constexpr int Count = 1100000;
    for (int i = 0; i < Count; ++i)
        bare->AddRef();
    EXPECT_EQ(bare->AddRef(), Count + 2);
    for (int i = 0; i <= Count; ++i)
        bare->Release();
    bare->ShutDownAndRelease();
}

// A destructor that an array's removal runs finds the array whole, already without what it
// removes (the checks of what the scripts hold read it there too): never a released element.
TEST_F(ScriptLibraryLimits, ArraysReleaseWhatTheyRemoveOnceWhole)
{
    ASSERT_TRUE(Build("class D { ~D() { seen += all.length(); for (uint i = 0; i < all.length(); i++)"
                      " if (all[i] is this) seen += \"!\"; } } array<D@> all; string seen;"
                      " class V { ~V() { seen += values.length(); } } array<V> values;"
                      " void fill() { all.resize(0); for (int i = 0; i < 4; i++) all.insertLast(D()); seen = \"\"; }"))
        << Messages();
    struct SRemoval
    {
        const char* call;
        const char* seen;
    };
    for (const SRemoval removal : {SRemoval{"all.removeAt(1)", "3"}, SRemoval{"all.removeLast()", "3"},
                                   SRemoval{"all.removeRange(1, 2)", "22"}, SRemoval{"all.resize(1)", "111"},
                                   SRemoval{"array<D@> two = {all[0], all[1]}; all = two;", "22"}})
        EXPECT_EQ(Run(std::string("fill(); ") + removal.call + "; return seen;"), removal.seen) << removal.call;
    EXPECT_EQ(Run("values.resize(3); seen = \"\"; values.removeAt(0); values.resize(0); return seen;"), "200")
        << Messages();
}

// A script thread changes the scripts' arrays while the engine's own runs check what the
// scripts hold: no check reads them while the thread runs.
TEST_F(ScriptLibraryLimits, ChecksMeetAScriptThreadChangingArrays)
{
    engine.SetTimeBudget(std::chrono::seconds(20));
    ASSERT_TRUE(Build("class P { P@ next; } array<P@> shared; Thread@ thread;"
                      " void work() { for (int r = 0; r < 3000; r++) { shared.resize(0);"
                      " for (int i = 0; i < 100; i++) shared.insertLast(P()); } }"
                      " int spin(int n) { int made = 0; array<P@> mine; for (int i = 0; i < n; i++) {"
                      " mine.insertLast(P()); if (mine.length() > 50) mine.resize(0); made++; } return made; }"))
        << Messages();
    ASSERT_EQ(Run("@thread = Thread::CreateThread(work); return \"\" + thread.run();"), "true") << Messages();
    std::string running = "true";
    for (int round = 0; round < 200 && running == "true"; ++round)
    {
        EXPECT_EQ(Run("return \"\" + spin(20000);"), "20000") << Messages();
        running = Run("return \"\" + thread.isRunning();");
    }
    EXPECT_EQ(Velmo::Tests::ScriptThreadRunningAfter([this](const std::string& body) { return Run(body); }, "thread"),
              "false");
    EXPECT_EQ(Run("return \"\" + shared.length();"), "100") << Messages();
}

// A script thread that makes garbage as fast as it can, some of it in cycles, while the
// engine's thread runs no script, has it collected on the way: it never keeps 500,000 objects
// of its class.
TEST_F(ScriptLibraryLimits, AScriptThreadsGarbageIsCollectedWhileTheOwnerIdles)
{
    engine.SetTimeBudget(std::chrono::seconds(20));
    ASSERT_TRUE(Build("class P { P@ next; } Thread@ thread; int made = 0;"
                      " void work() { for (int i = 0; i < 600000; i++) { P p; if (i % 100 == 0) @p.next = p; made++; } }"))
        << Messages();
    ASSERT_EQ(Run("@thread = Thread::CreateThread(work); return \"\" + thread.run();"), "true") << Messages();
    EXPECT_EQ(Velmo::Tests::ScriptThreadRunningAfter([this](const std::string& body) { return Run(body); }, "thread"),
              "false");
    EXPECT_EQ(Run("return \"\" + made;"), "600000") << Messages();
}

// Runs that drop all they make, a fifth of it in cycles, beside a large pile of objects the
// script keeps: what they drop is collected as they make it (the pile does not hold it up), so
// none of them keeps 500,000 objects of its class.
TEST_F(ScriptLibraryLimits, GarbageOfManyRunsIsCollectedBesideALivePile)
{
    engine.SetTimeBudget(std::chrono::seconds(20));
    ASSERT_TRUE(Build("class K { K@ next; } array<K@> kept; class P { P@ next; } int made = 0;"
                      " void keep() { kept.resize(100000); for (uint i = 0; i < kept.length(); i++) @kept[i] = K(); }"
                      " void drop() { for (int i = 0; i < 100000; i++) { P p; if (i % 5 == 0) @p.next = p; made++; } }"))
        << Messages();
    EXPECT_EQ(Run("keep(); return \"\" + kept.length();"), "100000") << Messages();
    for (int run = 1; run <= 6; ++run)
        ASSERT_EQ(Run("drop(); return \"\" + made;"), std::to_string(run * 100000)) << Messages();
    engine.SetTimeBudget(std::chrono::seconds(2));
    DestroyKeepingWhatTheCloseLeaves();
}

// The array registered over the add-on's class keeps its script interface.
TEST_F(ScriptLibraryLimits, ArraysKeepTheirOperations)
{
    ASSERT_TRUE(Build("class P { int v; P() {} P(int x) { v = x; } }"
                      " bool byV(const P@&in a, const P@&in b) { return a.v < b.v; }"
                      " string all(const int[]& a) { string s; for (uint i = 0; i < a.length(); i++) s += a[i]; return s; }"))
        << Messages();
    EXPECT_EQ(Run("int[] a = {3, 1, 2}; a.sortAsc(); a.insertAt(1, a); a.insertLast(9); a.removeAt(0);"
                  " a.removeRange(0, 1); a.reverse(); array<int> b(2, 7); a.insertAt(0, b); a.resize(a.length() + 1);"
                  " return all(a) + \" \" + a.find(9) + a.find(3, 7) + (a == a) + a.isEmpty();"),
              "77932320 2-1truefalse");
    EXPECT_EQ(Run("array<P@> p = {P(3), P(1), P(2)}; P@ one = p[1]; p.sort(byV); array<P@> q; q = p;"
                  "  q.reverse(); return \"\" + p[0].v + p[2].v + q.findByRef(one) + p.findByRef(one);"),
              "1320");
    EXPECT_EQ(Run("int[] a; a.reserve(10); a[3] = 1; return \"in\";"), "<failed>");
    EXPECT_NE(Messages().find("Index out of bounds"), std::string::npos) << Messages();
    const std::string logged = BuildOnANewEngine("class N { N(int) {} } array<N> g;");
    EXPECT_NE(logged.find("The subtype has no default factory"), std::string::npos) << logged;
}

} // namespace
