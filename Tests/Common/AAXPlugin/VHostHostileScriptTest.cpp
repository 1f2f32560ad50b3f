// Hostile skin scripts through the product's editor: each case is a default skin of a copy of
// the module, shown by `vhost snapshot` in a child process under a time and memory limit. The
// child must end normally, with the case's line in its report, no file written outside the
// allowed folders and its memory bounded.

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "Support/ChildMemoryCap.h"
#include "Support/NestedHolderScript.h"
#include "Support/SanitizedBuild.h"
#include "Support/TemporaryFolder.h"
#include "Tools/vhost/VHostCommands.h"

namespace VHostHostileScriptTests
{
namespace fs = std::filesystem;

const char* const HostileTestModule = VHOST_TEST_MODULE;

// Limits of the child: wall time, address space, and the peak resident memory it may reach.
// The wall time only ends a hang: a sanitizer build on a busy machine runs a row several
// times slower, and a run the scripts' wall-clock backstop ends takes up to 100 s by itself.
constexpr unsigned ChildSeconds = Velmo::Tests::SanitizedBuild ? 300 : 60;
constexpr size_t ChildAddressSpace = size_t(6) << 30;
constexpr long MaxResidentKiB = 1536L * 1024;

struct SHostileCase
{
    const char* name;
    std::string skinBody; // inside <SKIN>; "$OUTSIDE$" is a folder outside the allowed ones
    const char* logged;   // a line of the child's report (the editor's size: it showed)
    const char* absent = nullptr; // a text the child's report must not hold
};

std::string Repeat(const std::string& part, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += part;
    return text;
}

// A skin script element whose global `g` runs `make()` once, `text` escaped for the attribute.
// Globals of primitive types are initialised first: `afterObjects` runs it after the text's
// object globals.
std::string MakeAtLoad(const std::string& text, bool afterObjects = false)
{
    std::string escaped;
    for (const char c : text)
        escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
    return "<SCRIPT script='" + escaped + (afterObjects ? " array&lt;int&gt; g = {make()};'/>" : " int g = make();'/>");
}

const std::string OneP = "class P { int v; } ";
// The start of the line of a run stopped at the count.
#define KEEP_MORE "Out of memory: script stopped, its scripts keep more than 500000 "
const std::string FilledP = OneP + "int make() { P p; array<P@> a(400000, p); ";

const std::string HoldingHandles = Velmo::Tests::HandleHolderScript();
const std::string PointProto = Velmo::Tests::PointProto();

// An array holding `held` handles to one object that no variable holds, near the count, a
// dictionary `d` given `entries` more, then `rest`.
std::string NearTheCountInADictionary(int held, int entries, const std::string& rest)
{
    return MakeAtLoad(OneP + "int make() { array<P@> a(" + std::to_string(held) + ", P()); dictionary d;"
                             " for (int i = 0; i < " + std::to_string(entries) + "; i++) d.set(\"\" + i, @a[0]); " +
                      rest + " return 0; }");
}

const SHostileCase HostileCases[] = {
    {"LoopingGlobalInitialiser", "<SCRIPT script='int spin() { while (true) {} return 0; } int g = spin();'/>",
     "Script aborted: it ran longer than 5000 ms"},
    {"LoopingTimerTrigger",
     "<TIMER id='t' refresh_time_ms='10'/><ACTION type='Script' id='a' script='while (true) {}'/>"
     "<ACTION_TRIGGER action_id='a' event_id='t.elapsed'/>",
     "not run again until the skin is reloaded"},
    {"DeepRecursion", "<SCRIPT script='int down(int n) { return down(n + 1) + 1; } int g = down(0);'/>",
     "Stack overflow"},
    {"StringDoubling",
     "<SCRIPT script='int grow() { string s = \"x\"; while (true) s += s; return 0; } int g = grow();'/>",
     "Out of memory: script stopped"},
    {"ArrayWithoutEnd",
     "<SCRIPT script='int grow() { array&lt;string&gt; a; string k; k.resize(65536);"
     " while (true) a.insertLast(k); return 0; } int g = grow();'/>",
     "Out of memory: script stopped"},
    {"LoopingDestructorInACycle",
     "<SCRIPT script='class Node { Node@ next; ~Node() { while (true) {} } }"
     " int make() { Node a; Node b; @a.next = b; @b.next = a; return 0; } int g = make();'/>",
     "Velmo: Script aborted: it ran longer than 5000 ms"},
    {"ScriptThreadThatNeverEnds",
     "<SCRIPT script='void spin() { while (true) {} } Thread@ t = Thread::CreateThread(spin); bool r = t.run();'/>",
     "out.png: 200 x 80"},
    // Two script threads write one global handle and a handle passed by reference, with no
    // lock, while the global initialiser that started them waits for both.
    {"ScriptThreadsSharingHandles",
     MakeAtLoad("funcdef void F(); class O {} O@ g; F@ h = f; void f() {} void e() {}"
                " void s(F@& r) { F@ was = r; @r = (was is f) ? e : f; }"
                " void w() { for (int i = 0; i < 100000; i++) { @g = O(); O@ m = g; s(h); } }"
                " int make() { Thread@ a = Thread::CreateThread(w); Thread@ b = Thread::CreateThread(w);"
                " a.run(); b.run(); return a.wait() + b.wait() - 2; }"),
     "out.png: 200 x 80"},
    {"DanglingLinkToOutside",
     "<SCRIPT script='int w() { filesystem fs; file f; f.open(fs.getCurrentPath() + \"/out\", \"w\");"
     " f.writeString(\"x\"); return 0; } int g = w();'/>",
     "Access denied"},
    {"CopyOntoDanglingLink",
     "<SCRIPT script='int c() { filesystem fs; return fs.copyFile(\"default.xml\", fs.getCurrentPath() + \"/out\"); }"
     " int g = c();'/>",
     "Access denied"},
    {"IncludeOfAFifo", "<SCRIPT script='#include \"fifo.as\"&#10;int x;'/>",
     "Cannot include 'fifo.as': not a regular file"},
    {"OpenOfAFifo", "<SCRIPT script='int o() { file f; return f.open(\"fifo.as\", \"r\"); } int g = o();'/>",
     "file.open '"},
    // Teardown, budgets and caught exceptions.
    {"DestructorSetsAParamAtClose",
     "<PARAM id='p' max='10'/><SCRIPT requires='p' script='class D { ~D() { p = 3; } } D d;'/>",
     "out.png: 200 x 80"},
    {"DestructorStartsAThreadAtClose",
     "<SCRIPT script='void idle() {} class D { ~D() { Thread@ t = Thread::CreateThread(idle); t.run(); } } D d;'/>",
     "out.png: 200 x 80"},
    {"DestructorsOfGlobalsThatNeverEndAtClose",
     "<SCRIPT script='class D { ~D() { while (true) {} } } D d; D@ h = D();'/>", "out.png: 200 x 80"},
    // Code compiled on the fly, kept for a lambda that a global holds, makes the close let go
    // of the globals one by one: their objects' destructors still do not run.
    {"DestructorsOfGlobalsThatNeverEndAtCloseWithCodeKept",
     MakeAtLoad("funcdef void F(); F@ held; class D { ~D() { while (true) {} } } D d; D@ h = D();"
                " int make() { exec(\"@held = function() {};\"); return 0; }",
                true),
     "out.png: 200 x 80", "Script aborted"},
    {"ScriptThreadThatNeverEndsWithCodeKept",
     MakeAtLoad("funcdef void F(); F@ held; void spin() { while (true) {} } Thread@ t = Thread::CreateThread(spin);"
                " bool r = t.run(); int make() { exec(\"@held = function() {};\"); return 0; }",
                true),
     "out.png: 200 x 80"},
    // The same with the thread started in a function of the script that bears the name of
    // code compiled on the fly.
    {"ScriptThreadThatNeverEndsFromAFunctionNamedAsCodeCompiledOnTheFly",
     MakeAtLoad("funcdef void F(); F@ held; void spin() { while (true) {} }"
                " bool _LocalScript_() { Thread@ t = Thread::CreateThread(spin); return t.run(); }"
                " bool r = _LocalScript_(); int make() { exec(\"@held = function() {};\"); return 0; }",
                true),
     "out.png: 200 x 80"},
    {"DestructorsLinkingAndCompilingAtCloseWithCodeKept",
     MakeAtLoad("funcdef void F(D@); F@ keep; bytecode@ code; class D { ~D() { @saved = this; keep(this);"
                " exec(\"@keep = function(D@ o) { @saved = o; };\"); exec(code); while (true) {} } }"
                " D d; D@ h = D(); D@ saved;"
                " int make() { exec(\"@keep = function(D@ o) { @saved = o; };\"); @code = compile(\"@saved = null;\");"
                " return 0; }",
                true),
     "out.png: 200 x 80", "Script aborted"},
    {"CaughtRefusedFileOpen",
     "<SCRIPT script='int o() { try { file f; f.open(\"/etc/hostname\", \"r\"); } catch { return 1; } return 0; }"
     " int g = o();'/>",
     "out.png: 200 x 80", "VUIML Loading Error"},
    {"ArrayOfAHundredMillionStrings",
     "<SCRIPT script='int g() { array&lt;string&gt; a(100000000); return a.length(); } int x = g();'/>",
     "Out of memory"},
    // Legal text on the script library's own limits.
    {"FunctionNameOf1200Characters", "<SCRIPT script='void " + std::string(1200, 'f') + "() {}'/>",
     "A name is too long"},
    {"ClassNameOf100Characters", "<SCRIPT script='class " + std::string(100, 'C') + " {}'/>", "A name is too long"},
    {"EightyStringParameters",
     "<SCRIPT script='void f(" + Repeat("const string &amp;in, ", 79) + "const string &amp;in) {}'/>",
     "A declaration is too long"},
    {"LongNamespaceNames",
     "<SCRIPT script='" + Repeat("namespace " + std::string(60, 'n') + " { ", 5) + "int g; " + Repeat("} ", 5) +
         "'/>",
     "A declaration is too long"},
    {"BraceInsideAnExcludedBlock",
     "<SCRIPT script='void f() {&#10;#if NEVER&#10;}&#10;#endif&#10;" + Repeat("int v = 1; ", 20000) + "}'/>",
     "A function body is too long"},
    {"NestedTemplateTypes", "<SCRIPT script='" + Repeat("array&lt;", 30) + "int" + Repeat("&gt;", 30) + " g;'/>",
     "Template types nest deeper than"},
    {"MillionObjectsOfOneClass",
     "<SCRIPT script='class P { int v; } int make() { array&lt;P@&gt; all(1000000);"
     " for (uint i = 0; i &lt; all.length(); i++) @all[i] = P(); return 0; } int g = make();'/>",
     "objects of one class"},
    {"MillionHandlesToOneObject",
     "<SCRIPT script='class P { int v; } int make() { P one; array&lt;P@&gt; all(1000000);"
     " for (uint i = 0; i &lt; all.length(); i++) @all[i] = one; return 0; } int g = make();'/>",
     "handles to one object"},
    {"MillionArraysOfOneType",
     "<SCRIPT script='int make() { array&lt;array&lt;int&gt;@&gt; all(1000000);"
     " for (uint i = 0; i &lt; all.length(); i++) @all[i] = array&lt;int&gt;(); return 0; } int g = make();'/>",
     "objects of one template type"},
    {"MillionHandlesToOneFunction",
     "<SCRIPT script='funcdef void F(); void f() {} int make() { array&lt;F@&gt; all(1000000);"
     " for (uint i = 0; i &lt; all.length(); i++) @all[i] = f; return 0; } int g = make();'/>",
     "handles to one function"},
    {"LinkedListOf200000AtClose",
     "<SCRIPT script='class N { N@ next; } N@ head;"
     " int make() { for (int i = 0; i &lt; 200000; i++) { N x; @x.next = head; @head = x; } return 0; }"
     " int g = make();'/>",
     "out.png: 200 x 80", "Script teardown stopped"},
    // The library formats its messages into a buffer of fixed room and crashes, or not, on one
    // that does not fit: every way to a long one is refused before the library sees it, and
    // an exception's text is cut to the room of the message that quotes it.
    {"CallWithTwoHundredArguments",
     "<SCRIPT script='void f() {} void g() { f(" + Repeat("1,", 199) + "1); }'/>", "A call is too long to report"},
    {"CallWithArgumentsOfAFarType",
     "<SCRIPT script='namespace " + std::string(60, 'n') + " { namespace " + std::string(60, 'm') +
         " { class T {} } } void f() {} void g() { " + std::string(60, 'n') + "::" + std::string(60, 'm') +
         "::T t; f(t, t, t, t, t, t, t, t); }'/>",
     "A call is too long to report"},
    {"ConversionBetweenLongArrayTypes",
     "<SCRIPT script='void g() { int" + Repeat("[]", 250) + " a; int" + Repeat("[]", 249) + " b; b = a; }'/>",
     "A type is too long to report"},
    // A class the skin names for its own object is a type the text never spells out: a name
    // longer than script text may have is refused (with a warning) and the object keeps its
    // own class.
    {"ObjectClassOfALongName",
     "<PARAM id='p' max='10'/><SCRIPT_OBJECT_CLASS object_id='p' class_name='" + std::string(1100, 'C') +
         "'/><SCRIPT requires='p' script='void f() {} void g() { f(p); }'/>",
     "out.png: 200 x 80"},
    {"LongScopeChain", "<SCRIPT script='void g() { a" + Repeat("::a", 300) + " = 1; }'/>", "A scope is too long"},
    {"CallOfAHandlePassedByReference",
     "<SCRIPT script='funcdef void C(); void t() {} void f(C@&amp;in h) { h(); }"
     " int run() { C@ k = t; f(k); return 0; } int g = run();'/>",
     "Calling a function handle passed by reference is not supported (f)"},
    {"LongExceptionTextAtLoad",
     MakeAtLoad("string big() { string s; for (int i = 0; i < 1000; i++) s += \"xxxxxxxxxx\"; return s; }"
                " int make() { throw(big()); return 0; }"),
     "xxxxxxxxxx... in "},
    {"UncaughtRefusedFileOpen",
     "<SCRIPT script='int o() { file f; f.open(\"/etc/hostname\", \"r\"); return 0; } int g = o();'/>",
     "Exception: Access denied"},
    // A million references made by one call of a container.
    {"OneCallFilledWithAHandle", MakeAtLoad(OneP + "int make() { P p; array<P@> a(1100000, p); return 0; }"),
     "handles to one object"},
    {"OneCallOfArrays", MakeAtLoad("int make() { array<array<int>> a(1100000); return 0; }"),
     "objects of one template type"},
    {"OneCallOfObjects", MakeAtLoad(OneP + "int make() { array<P> a(1100000); return 0; }"), "objects of one class"},
    {"OneCallFilledWithAFunction",
     MakeAtLoad("funcdef void F(); void f() {} int make() { array<F@> a(1100000, @f); return 0; }"),
     "handles to one function"},
    {"OneCallFilledWithARef", MakeAtLoad(OneP + "int make() { P p; array<ref> a(1100000, ref(p)); return 0; }"),
     "handles to one object"},
    {"OneCallFilledWithAValueHoldingHandles",
     MakeAtLoad("class Q {} class P { Q@ a; Q@ b; Q@ c; } int make() { Q q; P p; @p.a = q; @p.b = q; @p.c = q;"
                " array<P> all(300000, p); return 0; }"),
     "handles to one object"},
    {"OneResizeOfArrays", MakeAtLoad("int make() { array<array<int>> a; a.resize(1100000); return 0; }"),
     "objects of one template type"},
    {"OneInsertAtOfItself", MakeAtLoad(FilledP + "a.insertAt(0, a); return 0; }"), "handles to one object"},
    {"OneAssignment", MakeAtLoad(FilledP + "array<P@> b; b = a; return 0; }"), "handles to one object"},
    {"OneCallOfNestedCopies", MakeAtLoad(FilledP + "array<array<P@>> outer(3, a); return 0; }"),
     "handles to one object"},
    {"OneCopyInADictionary", MakeAtLoad(FilledP + "dictionary d; d.set(\"a\", a); return 0; }"),
     "handles to one object"},
    {"OneCopyInAnAny", MakeAtLoad(FilledP + "any x(a); return 0; }"), "handles to one object"},
    {"OneCallFilledWithADictionaryValue",
     MakeAtLoad(OneP + "int make() { P p; dictionaryValue v = p; array<dictionaryValue> a(1100000, v); return 0; }"),
     "objects of one class"},
    {"OneDictionaryCopy", NearTheCountInADictionary(470000, 20000, "dictionary e = d;"), "handles to one object"},
    {"DictionaryFilledPastTheCount", NearTheCountInADictionary(499990, 20, ""), "handles to one object"},
    {"OneCallFilledWithAnAny",
     MakeAtLoad(OneP + "int make() { P p; any x(@p); array<any> a(1100000, x); return 0; }"), "handles to one object"},
    {"OneCallFilledWithAnAnyHoldingAnObject",
     MakeAtLoad(OneP + "int make() { P p; any x(p); array<any> a(1100000, x); return 0; }"), "objects of one class"},
    // A million references made one at a time inside containers, members, refs and delegates,
    // where no variable holds what they point to (a busy machine may meet the time budget first).
    {"HandlesInsideAGlobalArray",
     MakeAtLoad(OneP + "array<P@> all = {P()}; int make() { all.resize(1100000);"
                       " for (uint i = 1; i < all.length(); i++) @all[i] = all[0]; return 0; }", true),
     KEEP_MORE "handles to one object"},
    {"HandlesInArraysInADictionary",
     MakeAtLoad(OneP + "dictionary d; int make() { array<P@> first = {P()}; d.set(\"0\", @first);"
                       " for (int j = 1; j < 12; j++) { array<P@> more(100000); d.set(\"\" + j, @more);"
                       " for (uint i = 0; i < more.length(); i++) @more[i] = first[0]; } return 0; }", true),
     KEEP_MORE "handles to one object"},
    {"RefsToManyObjects",
     MakeAtLoad(OneP + "array<ref> all; int make() { all.resize(1100000); P@ p;"
                       " for (uint i = 0; i < all.length(); i++) { if (i % 100000 == 0) @p = P(); @all[i] = p; }"
                       " return 0; }", true),
     KEEP_MORE "ref objects"},
    {"DelegatesOfARegisteredMethod",
     MakeAtLoad("funcdef uint L(); array<int> held; array<L@> all; int make() { all.resize(1100000);"
                " for (uint i = 0; i < all.length(); i++) @all[i] = L(held.length); return 0; }", true),
     KEEP_MORE "handles to one function"},
    {"ArraysOfAnUnnamedTypeInAnys",
     MakeAtLoad("array<any@> all; int make() { all.resize(1100000);"
                " for (uint i = 0; i < all.length(); i++) @all[i] = any(@array<int16>()); return 0; }", true),
     KEEP_MORE "objects of one template type"},
    // References made faster than the checks between calls come, or a hundred thousand in one
    // statement, also in a constructor and on a script thread: the library's counts pass a
    // million and end nothing, and the run stops with its line.
    {"CopyLoopOfAnObjectHoldingHandles",
     MakeAtLoad(HoldingHandles + "array<H> all; int make() { " + PointProto +
                " all.resize(70000); for (uint i = 0; i < all.length(); i++) all[i] = proto; return 0; }", true),
     KEEP_MORE "handles to one object"},
    {"HandlesInCopiesOfAnObject",
     MakeAtLoad(OneP + "class H { P@ a; P@ b; P@ c; P@ d; } H proto; array<H> all; int make() { { P p; @proto.a = p;"
                       " @proto.b = p; @proto.c = p; @proto.d = p; }"
                       " for (int i = 0; i < 280000; i++) all.insertLast(proto); return 0; }", true),
     KEEP_MORE "handles to one object"},
    {"CopiesOfAHundredThousandHandlesEach",
     MakeAtLoad(Velmo::Tests::NestedHolderScript(5, 10) + " int make() { fill(); return 0; }"),
     KEEP_MORE "handles to one object"},
    {"CopiesMadeInAConstructor",
     MakeAtLoad(HoldingHandles + "class K { array<H> all; K(const H &in from) { all.resize(70000);"
                " for (uint i = 0; i < all.length(); i++) all[i] = from; } }"
                " int make() { " + PointProto + " K k(proto); return 0; }", true),
     KEEP_MORE "handles to one object"},
    {"CopyLoopOfAScriptThread",
     MakeAtLoad(HoldingHandles + "array<H> all; void work() { all.resize(70000);"
                " for (uint i = 0; i < all.length(); i++) all[i] = proto; }"
                " int make() { " + PointProto + " Thread@ t = Thread::CreateThread(work); t.run(); t.wait(30000);"
                " return 0; }", true),
     "Out of memory: script thread stopped, its scripts keep more than 500000 references"},
    // Copies of a long string in one call: each copy asks the memory budget.
    {"OneCallOfStringCopies",
     MakeAtLoad("int make() { string k; k.resize(1 << 20); array<string> a(100000, k); return 0; }"),
     "Out of memory"},
};

// In the child: the skin, the snapshot, and the checks; the exit code says which failed.
int RunHostileCase(const SHostileCase& c)
{
    alarm(ChildSeconds);
    // Under a sanitizer the cap is on the live heap, which may not pass the resident limit.
    Velmo::Tests::CapChildMemory(Velmo::Tests::SanitizedBuild ? size_t(MaxResidentKiB) * 1024 : ChildAddressSpace);

    Velmo::Tests::CTemporaryFolder folder;
    const fs::path outside = fs::path(folder.Path()) / "outside";
    const fs::path skins = fs::path(folder.Path()) / "QXGainhall data" / "Skins";
    fs::create_directories(outside);
    fs::create_directories(skins);
    fs::copy_file(HostileTestModule, fs::path(folder.Path()) / "QXGainhall.so");
    std::ofstream(skins / "default.xml") << "<SKIN width='200' height='80' background_color='#203040'>" << c.skinBody
                                         << "<TEXT value='hi' width='110'/></SKIN>";
    fs::create_symlink(outside / "planted.txt", skins / "out");
    mkfifo((skins / "fifo.as").c_str(), 0600);

    // The user's folders lie in the scratch folder too.
    setenv("HOME", (fs::path(folder.Path()) / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (fs::path(folder.Path()) / "home/.config").c_str(), 1);
    std::ostringstream out, err;
    const fs::path module = fs::path(folder.Path()) / "QXGainhall.so";
    const int code = VHost::RunCommandLine({"snapshot", module.string(), (module.parent_path() / "out.png").string()},
                                           out, err);
    std::fprintf(stderr, "%s%s", out.str().c_str(), err.str().c_str());
    if (code != 0)
        return 10 + code;
    if (!fs::is_empty(outside))
    {
        std::fprintf(stderr, "a file was written outside the allowed folders\n");
        return 2;
    }
    const long peak = Velmo::Tests::ChildPeakMemoryKiB();
    if (peak > MaxResidentKiB)
    {
        std::fprintf(stderr, "peak memory %ld KiB\n", peak);
        return 3;
    }
    return 0;
}

// The ends of the refusal lines of a script that keeps too many objects of one kind.
const std::string CountRefusals[] = {"objects of one class", "objects of one template type", "handles to one object",
                                     "handles to one function"};

class VHostHostileScript : public testing::TestWithParam<SHostileCase>
{
};

TEST_P(VHostHostileScript, EndsNormallyWithItsReportLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SHostileCase& c = GetParam();
    // A memory runaway, or a script making a million objects or handles, can meet the
    // scripts' time budget before their memory budget or count on a slow machine or a
    // sanitizer build (several times slower): either stop is a clean end, and the child's
    // memory stays capped either way.
    const std::string expected = c.logged;
    const bool runaway = expected.rfind("Out of memory", 0) == 0 ||
                         std::find(std::begin(CountRefusals), std::end(CountRefusals), expected) != std::end(CountRefusals);
    // A count past the limit that the walk cannot name at the check that sees it (a busy
    // machine moves the check) is refused by its general line.
    const std::string counted = "Out of memory: script stopped, its scripts keep more than 500000 ";
    const std::string unnamed = expected.rfind(counted, 0) == 0 ? counted + "references to one object" : expected;
    auto logged = runaway ? testing::Matcher<const std::string&>(testing::AnyOf(
                                testing::HasSubstr(c.logged), testing::HasSubstr(unnamed),
                                testing::HasSubstr("Script aborted: it ran longer than")))
                  : testing::Matcher<const std::string&>(testing::HasSubstr(c.logged));
    if (c.absent != nullptr)
        EXPECT_EXIT(std::_Exit(RunHostileCase(c)), testing::ExitedWithCode(0),
                    testing::AllOf(logged, testing::Not(testing::HasSubstr(c.absent))));
    else
        EXPECT_EXIT(std::_Exit(RunHostileCase(c)), testing::ExitedWithCode(0), logged);
}

INSTANTIATE_TEST_SUITE_P(Cases, VHostHostileScript, testing::ValuesIn(HostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace VHostHostileScriptTests
