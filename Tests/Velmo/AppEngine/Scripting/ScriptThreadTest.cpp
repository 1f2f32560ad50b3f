// Script threads: runs, messages both ways, waits, and the end of a thread object whose last
// handle goes on its own thread. Threads meet here; the tsan preset runs these too.

#include <gtest/gtest.h>

#include <angelscript.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Support/LoggedMessages.h"
#include "Support/ScriptEvaluation.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/AppEngine/Scripting/ScriptCollectorGate.h"
#include "Velmo/AppEngine/Scripting/ScriptWorkClock.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace
{

using Velmo::AngelScriptEngine::CASEngine;

constexpr const char Module[] = R"(
Thread@ held;
void echo() { for (int i = 0; i < 3; i++) { int64 v = 0; Thread::Receive().retrieve(v); Thread::Send(any(v * 10)); } }
void quick() {}
void waitForOne() { Thread::ReceiveForever(); }
// Takes the one message (which holds this thread's own handle) and drops it: the run's end
// then releases the last reference on this thread.
void dropSelf() { any@ m = Thread::Receive(); @m = null; }
void pingPong() { for (int i = 0; i < 200; i++) { int64 v = 0; Thread::Receive().retrieve(v); Thread::Send(any(v)); } }
// Answers each string with itself and "!", storing into its one "any" again right after each send.
void echoStrings() {
    any m;
    for (;;) {
        string s; Thread::Receive().retrieve(s);
        if (s == "end") return;
        m.store(s + "!"); Thread::Send(m); m.store("reused");
    }
}
void napping() { while (true) nap(); }
// Containers full of handles, each changed by one thread, with cycles for the collector.
class Node { Node@ next; array<Node@> kids; }
array<Node@> listA; dictionary dictA;
array<Node@> listB; dictionary dictB;
void churnOn(array<Node@>@ list, dictionary@ dict) {
    for (int r = 0; r < 200; r++) {
        list.resize(0);
        for (int i = 0; i < 200; i++) { Node n; @n.next = n; list.insertLast(n); n.kids.insertLast(list[0]); }
        for (int i = 0; i < 20; i++) dict.set("k" + (i % 7), @list[i]);
        dict.delete("k3");
    }
}
void churnA() { churnOn(listA, dictA); }
void churnB() { churnOn(listB, dictB); }
int spin(int n) {
    array<Node@> mine; dictionary own;
    for (int i = 0; i < n; i++) { Node m; @m.next = m; mine.insertLast(m); own.set("m" + (i % 5), @m); if (mine.length() > 30) mine.resize(0); }
    return n;
}
)";

class ScriptThreadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.Create(&log, true, false));
        engine.SetMessageLog(&log);
        // A call that blocks its thread for a while (in the library, out of the script's reach).
        auto nap = +[] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
        ASSERT_GE(engine.GetEngine()->RegisterGlobalFunction("void nap()", AngelScript::asFUNCTION(nap),
                                                              AngelScript::asCALL_CDECL),
                  0);
        ASSERT_TRUE(engine.AddScriptSection("threads", Module, nullptr, 0));
        ASSERT_TRUE(engine.BuildModule(nullptr)) << Messages();
    }

    std::string Messages() const { return Velmo::Tests::LoggedMessages(log); }

    std::string Run(const std::string& body)
    {
        return Velmo::Tests::EvaluateScript(engine, body);
    }

    Velmo::CoreUtilities::CMemMessageLog log;
    CASEngine engine;
};

TEST_F(ScriptThreadTest, RunsWaitsAndMessagesTable)
{
    struct SCase
    {
        const char* body;
        const char* result;
    };
    const SCase cases[] = {
        {R"(Thread@ t = Thread::CreateThread(null); return "" + t.run() + t.wait() + t.isRunning();)",
         "false-1false"},
        // Messages arrive in the order sent, both ways; receive(0) only looks.
        {R"(Thread@ t = Thread::CreateThread(echo); string r = "" + (t.receive(0) is null) + t.run();
            for (int i = 1; i <= 3; i++) t.send(any(i));
            for (int i = 0; i < 3; i++) { int64 v = 0; t.receive().retrieve(v); r += "," + v; }
            return r + "," + t.wait() + "," + t.wait();)",
         "truetrue,10,20,30,1,-1"},
        // A second run while the first is in progress fails; wait(0) does not block.
        {R"(Thread@ t = Thread::CreateThread(waitForOne); string r = "" + t.run() + t.run() + t.wait(0);
            t.send(any(1)); return r + t.wait() + t.isRunning();)",
         "truefalse01false"},
        // A run after one that ended but was never waited for starts afresh.
        {R"(Thread@ t = Thread::CreateThread(quick); t.run(); while (t.isRunning()) {}
            return "" + t.run() + t.wait();)",
         "true1"},
        {R"(try { Thread::Send(any(1)); } catch { return getExceptionInfo(); } return "";)",
         "Cannot call global thread messaging in the main thread"},
        {R"(try { Thread::Receive(0); } catch { return getExceptionInfo(); } return "";)",
         "Cannot call global thread messaging in the main thread"},
        // Messages left in the queues go with the object.
        {R"(Thread@ t = Thread::CreateThread(quick); t.send(any(1)); t.send(any("x")); return "" + t.run() + t.wait();)",
         "true1"},
        // The script thread's own handle, sent to it and dropped there, is the last one.
        {R"(Thread@ t = Thread::CreateThread(dropSelf); t.run(); t.send(any(@t)); @t = null; return "dropped";)",
         "dropped"},
        // Functions tied to the engine's own context are refused on script threads.
        {R"(Thread@ t = Thread::CreateThread(function() {
                try { exec("int a;"); Thread::Send(any("ran")); } catch { Thread::Send(any(getExceptionInfo())); } });
            t.run(); string s; t.receive().retrieve(s); t.wait(); return s;)",
         "Not available in a script thread"},
    };
    for (const SCase& c : cases)
    {
        log.ClearMessages();
        EXPECT_EQ(Run(c.body), c.result) << c.body << "\n" << Messages();
    }
    engine.GarbageCollectFull();
}

TEST_F(ScriptThreadTest, ManyThreadsExchangeMessages)
{
    EXPECT_EQ(Run(R"(array<Thread@> threads;
        for (int i = 0; i < 4; i++) { threads.insertLast(Thread::CreateThread(pingPong)); threads[i].run(); }
        int64 sum = 0;
        for (int n = 0; n < 200; n++)
            for (int i = 0; i < 4; i++) {
                threads[i].send(any(n));
                int64 v = 0; threads[i].receive().retrieve(v); sum += v;
            }
        string r;
        for (int i = 0; i < 4; i++) r += threads[i].wait();
        return r + sum;)"),
              "111179600")
        << Messages();
    engine.GarbageCollectFull();
}

// The engine's thread and two script threads trade strings, each side storing into the "any"
// it sent as soon as it has sent it: what arrives is what was sent. The strings are made,
// read and freed on both sides, and the collector runs on both (the tsan preset runs this).
TEST_F(ScriptThreadTest, StringMessagesCrossBothWaysWhileTheSendersReuseTheirAny)
{
    EXPECT_EQ(Run(R"(array<Thread@> threads;
        for (int i = 0; i < 2; i++) { threads.insertLast(Thread::CreateThread(echoStrings)); threads[i].run(); }
        any m; int good = 0;
        for (int n = 0; n < 300; n++)
            for (uint i = 0; i < threads.length(); i++) {
                m.store("s" + n); threads[i].send(m); m.store("reused");
                string r; threads[i].receive().retrieve(r);
                if (r == "s" + n + "!") good++;
            }
        string r;
        for (uint i = 0; i < threads.length(); i++) { m.store("end"); threads[i].send(m); r += threads[i].wait(); }
        return r + good;)"),
              "11600")
        << Messages();
    engine.GarbageCollectFull();
}

// Script threads still running when the engine's owner lets the engine go (one looping in a
// blocking call, one waiting for a message, one whose handle the script dropped) have ended
// and let go of the library's engine by the time the owner is done: the owner's own
// reference is the last.
TEST_F(ScriptThreadTest, TheOwnerLetsTheEngineGoAfterItsThreadsHaveEnded)
{
    EXPECT_EQ(Run(R"(@held = Thread::CreateThread(napping); held.run();
        Thread@ waiting = Thread::CreateThread(waitForOne); waiting.run();
        Thread@ dropped = Thread::CreateThread(napping); dropped.run(); @dropped = null;
        return "" + held.isRunning() + waiting.isRunning();)"),
              "truetrue")
        << Messages();
    AngelScript::asIScriptEngine* library = engine.GetEngine();
    library->AddRef();
    engine.Destroy();
    EXPECT_EQ(library->Release(), 0);
}

// A run on the engine's thread that waits for a thread that waits in turn ends with the run's
// time budget, and so does the next run's wait; the thread still takes a message afterwards.
// The budget is a second: on a busy machine a run's few lines may take a good part of 100 ms
// to compile in their checked child.
TEST_F(ScriptThreadTest, BlockingWaitOnTheEnginesThreadEndsWithTheBudget)
{
    engine.SetTimeBudget(std::chrono::milliseconds(1000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(R"(@held = Thread::CreateThread(waitForOne); held.run(); held.receiveForever(); return "";)"),
              "<failed>");
    EXPECT_NE(Messages().find("Script aborted: it ran longer than 1000 ms"), std::string::npos) << Messages();
    // Waiting takes no processor time, but the run is charged for it: it ends with its budget,
    // not at the backstop of a run that is blocked elsewhere.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              Velmo::AngelScriptEngine::CScriptWorkClock::Backstop(std::chrono::milliseconds(1000)));
    EXPECT_EQ(Run(R"(held.wait(); return "not reached";)"), "<failed>");
    // The runs before left the engine's thread a small share of its budget: it looks until the
    // thread has ended rather than waiting for it (a busy machine may be slow to run it).
    EXPECT_EQ(Run(R"(held.send(any(1)); return "sent";)"), "sent");
    EXPECT_EQ(Velmo::Tests::ScriptThreadRunningAfter([this](const std::string& body) { return Run(body); }, "held"),
              "false");
    EXPECT_EQ(Run(R"(int r = held.wait(); @held = null; return "" + r;)"), "1") << Messages();
}

// Script threads change arrays and dictionaries full of handles (and make cycles) while the
// engine's thread runs scripts that do the same and collects: no collection walks a container
// another thread is changing.
TEST_F(ScriptThreadTest, ThreadsChangeContainersWhileTheOwnerRunsAndCollects)
{
    engine.SetTimeBudget(std::chrono::seconds(20));
    ASSERT_EQ(Run(R"(@held = Thread::CreateThread(churnA); Thread@ b = Thread::CreateThread(churnB);
        return "" + held.run() + b.run();)"),
              "truetrue")
        << Messages();
    std::string running = "true";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (running == "true" && std::chrono::steady_clock::now() < limit)
    {
        ASSERT_EQ(Run("return \"\" + spin(100);"), "100") << Messages();
        for (int i = 0; i < 3; ++i)
            engine.GarbageCollectFull();
        running = Run(R"(return "" + held.isRunning();)");
    }
    EXPECT_EQ(Velmo::Tests::ScriptThreadRunningAfter([this](const std::string& body) { return Run(body); }, "held"),
              "false");
    // The other thread may still run: the engine's close waits for it.
    EXPECT_EQ(Run(R"(return "" + listA.length() + dictA.getSize();)"), "2006") << Messages();
}

// Threads whose handles go at once, never waited for, in runs whose code goes right after,
// and a close while the last ones run: no order of their ends trips the library.
TEST_F(ScriptThreadTest, ThreadsDroppedWithoutAWait)
{
    for (int round = 0; round < 10; ++round)
    {
        EXPECT_EQ(Run(R"(for (int i = 0; i < 20; i++) { Thread@ t = Thread::CreateThread(quick); t.run(); }
            Thread::CreateThread(quick).run(); return "started";)"),
                  "started")
            << Messages();
        // The thread's function is part of the run's own code, which goes with the run.
        EXPECT_EQ(Run(R"(for (int i = 0; i < 5; i++)
                Thread::CreateThread(function() { int n = 0; for (int j = 0; j < 50; j++) n += j; }).run();
            return "started";)"),
                  "started")
            << Messages();
    }
    engine.Destroy();
}

// The module goes (and the next text comes) while script threads make and drop handles of
// its functions, in its globals and their own, started from the module or from a lambda of an
// evaluation: the discard and the threads' releases of the module's functions do not meet.
TEST_F(ScriptThreadTest, ADiscardMeetsThreadsThatDropItsFunctions)
{
    // Each thread has globals of its own: threads that share one without a lock race each other.
    constexpr const char Churning[] = R"(
funcdef void Callback();
Callback@ heldA;
Callback@ heldB;
Thread@ worker;
int hits = 0;
void target() { hits++; }
void churnA() {
    for (int i = 0; i < 1000000; i++) {
        Callback@ local = target;
        @heldA = target;
        heldA();
        @local = null;
        Callback@ other = heldA;
        @heldA = null;
    }
}
void churnB() { for (int i = 0; i < 1000000; i++) { @heldB = target; Callback@ other = heldB; other(); @heldB = null; } }
// Most of the time no handle of the module's functions is alive here.
void churnLocal() {
    for (int i = 0; i < 1000000; i++) {
        int n = 0;
        for (int j = 0; j < 20; j++) n += j;
        if (i % 8 == 0) { Callback@ f = target; f(); Callback@ g = f; @f = null; }
    }
}
void start() { @worker = Thread::CreateThread(churnA); worker.run(); Thread::CreateThread(churnB).run(); }
)";
    for (int round = 0; round < 30; ++round)
    {
        engine.DiscardModule();
        // A collection takes the discarded modules that nothing holds any more.
        engine.GarbageCollectFull();
        ASSERT_TRUE(engine.AddScriptSection("churning", Churning, nullptr, 0));
        ASSERT_TRUE(engine.BuildModule(nullptr)) << Messages();
        ASSERT_EQ(Run(R"(start();
            for (int i = 0; i < 3; i++) Thread::CreateThread(function() { churnLocal(); }).run();
            return "started";)"),
                  "started")
            << Messages();
        // The threads are well into their loops when the module goes, a little later each round.
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + round % 5));
    }
    engine.DiscardModule();
    engine.GarbageCollectFull();
    // The engine serves the next text with no thread left behind.
    ASSERT_TRUE(engine.AddScriptSection("after", "int after = 3;", nullptr, 0));
    ASSERT_TRUE(engine.BuildModule(nullptr)) << Messages();
    EXPECT_EQ(Run(R"(return "" + after;)"), "3");
    engine.Destroy();
}

// Globals that script threads and the engine's runs share with no lock of their own: one
// handle written by all, handles passed by reference, arrays and a dictionary of handles, cycles
// for the collector, and a count each adds to. Objects count themselves outside the scripts
// (`made`, `gone`).
constexpr const char Sharing[] = R"(
funcdef void Callback();
class Obj { int v; Obj() { made(); } ~Obj() { gone(); } }
class Ring { Ring@ next; Obj@ held; } // a cycle: the collector's
Obj@ shared;
Callback@ sharedCallback = target;
array<Obj@> list;
dictionary dict;
int total = 0;
bool stop = false;
int64 spins = 0;
Thread@ first;
Thread@ second;
void target() { total++; }
void other() { total++; }
void swap(Callback@& h) { Callback@ was = h; @h = (was is target) ? other : target; was(); }
void writeHandle(int n) { for (int i = 0; i < n; i++) { @shared = Obj(); Obj@ mine = shared; mine.v = i; } }
void callByReference(int n) { Callback@ mine = target; for (int i = 0; i < n; i++) { swap(mine); swap(sharedCallback); } }
void fillContainers(int n) {
    for (int i = 0; i < n; i++) {
        Obj o; o.v = i; list.insertLast(o); if (list.length() > 40) list.resize(1);
        Ring r; @r.next = r; @r.held = o;
        dict.set("k" + (i % 7), @o); Obj@ back; dict.get("k" + (i % 5), @back); dict.delete("k3");
        @shared = list[0];
    }
}
void everything(int n) { writeHandle(n); callByReference(n); fillContainers(n); }
void spin() { while (!stop) spins++; }
string clear() { @shared = null; list.resize(0); dict.deleteAll(); return "" + total; }
void stuck() { holdOn(); }
)";

std::atomic<int> objectsMade{0};
std::atomic<int> objectsGone{0};
// A registered call that stays until the test lets it go (10 s at most).
std::atomic<bool> inCall{false};
std::atomic<bool> letGo{false};
void HoldOn()
{
    inCall = true;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!letGo && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class ScriptThreadSharingTest : public ScriptThreadTest
{
protected:
    void SetUp() override
    {
        ScriptThreadTest::SetUp();
        objectsMade = 0;
        objectsGone = 0;
        engine.DiscardModule();
        auto made = +[] { ++objectsMade; };
        auto gone = +[] { ++objectsGone; };
        AngelScript::asIScriptEngine* library = engine.GetEngine();
        ASSERT_GE(library->RegisterGlobalFunction("void made()", AngelScript::asFUNCTION(made), AngelScript::asCALL_CDECL), 0);
        ASSERT_GE(library->RegisterGlobalFunction("void gone()", AngelScript::asFUNCTION(gone), AngelScript::asCALL_CDECL), 0);
        ASSERT_GE(library->RegisterGlobalFunction("void holdOn()", AngelScript::asFUNCTION(HoldOn), AngelScript::asCALL_CDECL), 0);
        engine.SetTimeBudget(std::chrono::seconds(20));
        ASSERT_TRUE(engine.AddScriptSection("sharing", Sharing, nullptr, 0));
        ASSERT_TRUE(engine.BuildModule(nullptr)) << Messages();
    }

    // Starts two script threads that run `call` and runs it on the engine's thread `runs` times
    // meanwhile (collecting after each), then waits for the threads: what their runs and
    // waits answered.
    std::string RunBesideTwoThreads(const std::string& call, int runs)
    {
        const std::string started = Run("@first = Thread::CreateThread(function() { " + call +
                                        "; }); @second = Thread::CreateThread(function() { " + call +
                                        "; }); return \"\" + first.run() + second.run();");
        for (int i = 0; i < runs; ++i)
        {
            EXPECT_EQ(Run(call + "; return \"ran\";"), "ran") << Messages();
            engine.GarbageCollectFull();
        }
        return started + Run("string r = \"\" + first.wait() + second.wait(); @first = null; @second = null;"
                             " return r;");
    }

    // Starts script thread `first` in `stuck` and waits until it is inside its long call, which
    // lasts until `letGo`.
    void StartThreadInALongCall()
    {
        inCall = false;
        letGo = false;
        ASSERT_EQ(Run("@first = Thread::CreateThread(stuck); return \"\" + first.run();"), "true") << Messages();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!inCall && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(inCall);
    }
};

// Two script threads (and the engine's runs) at once: each writes one global handle, or calls
// a function that takes a handle by reference (its own and a global one). Each object is
// destroyed once, when its last handle goes, and every call counts.
struct SSharingCase
{
    const char* name;
    const char* call;
    int calls; // to `target` or `other` of one run of `call`
};

class SharedHandles : public ScriptThreadSharingTest, public testing::WithParamInterface<SSharingCase>
{
};

TEST_P(SharedHandles, WrittenByThreadsAtOnce)
{
    const SSharingCase& c = GetParam();
    EXPECT_EQ(RunBesideTwoThreads(c.call, 3), "truetrue11") << Messages();
    EXPECT_EQ(Run("return clear();"), std::to_string(5 * c.calls)) << Messages();
    engine.GarbageCollectFull();
    EXPECT_EQ(objectsMade.load(), objectsGone.load());
}

const SSharingCase SharingCases[] = {
    {"OneGlobalHandle", "writeHandle(20000)", 0},
    {"HandlesByReference", "callByReference(20000)", 40000},
};

INSTANTIATE_TEST_SUITE_P(Cases, SharedHandles, testing::ValuesIn(SharingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two script threads and the engine's runs write shared handles, arrays and a dictionary of
// handles and call by reference, with collections on every thread between: nothing is lost
// or destroyed twice (the tsan preset runs this).
TEST_F(ScriptThreadSharingTest, ThreadsAndRunsChangeSharedGlobalsWithCollections)
{
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_EQ(RunBesideTwoThreads("everything(3000)", 4), "truetrue11") << Messages();
        EXPECT_EQ(Run("return clear();"), std::to_string((round + 1) * 6 * 6000)) << Messages();
    }
    engine.GarbageCollectFull();
    EXPECT_EQ(objectsMade.load(), objectsGone.load());
}

// A script thread that stays inside a long registered call keeps the turn: the engine's thread
// does not hang on it. Its compile goes on beside the thread after a while, and its run ends
// with its share of the budget as one past its time; what it lets go of meanwhile (twenty
// compiled scripts) waits no longer each time; once the call is over, runs go on.
TEST_F(ScriptThreadSharingTest, AThreadInALongCallDoesNotHangTheEnginesThread)
{
    engine.SetTimeBudget(std::chrono::milliseconds(1000));
    std::vector<std::unique_ptr<Velmo::AngelScriptEngine::IASScript>> scripts;
    for (int i = 0; i < 20; ++i)
        scripts.emplace_back(engine.CompileScript("total++;", nullptr, "script", 0));
    ASSERT_NO_FATAL_FAILURE(StartThreadInALongCall());
    log.ClearMessages();
    EXPECT_EQ(Run("return \"ran\";"), "<failed>");
    EXPECT_NE(Messages().find("Script aborted: it ran longer than 1000 ms"), std::string::npos) << Messages();
    // One wait of a second each would take 20 s.
    const auto start = std::chrono::steady_clock::now();
    scripts.clear();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    letGo = true;
    EXPECT_EQ(Run("return \"\" + first.wait();"), "1") << Messages();
}

// A run of the engine's thread waits for the turn within its own share (20 s here), also after
// a hold's wait ran out in the same turn: once the thread's long call is over, the run goes on,
// never stopped as one past a budget it did not use.
TEST_F(ScriptThreadSharingTest, ARunWaitsItsShareAfterAHoldsWaitRanOut)
{
    engine.SetTimeBudget(std::chrono::seconds(20));
    const std::unique_ptr<Velmo::AngelScriptEngine::IASScript> count(
        engine.CompileScript("total++;", nullptr, "script", 0));
    ASSERT_NE(count, nullptr) << Messages();
    ASSERT_NO_FATAL_FAILURE(StartThreadInALongCall());
    // A compile's hold waits its second, runs out and goes on beside the thread.
    ASSERT_NE(std::unique_ptr<Velmo::AngelScriptEngine::IASScript>(
                  engine.CompileScript("total++;", nullptr, "script", 0)),
              nullptr)
        << Messages();
    // The call ends once the run has waited for the turn ten times as long as a hold now would.
    const Velmo::AngelScriptEngine::CScriptCollectorGate* gate =
        Velmo::AngelScriptEngine::CScriptCollectorGate::Of(engine.GetEngine());
    ASSERT_NE(gate, nullptr);
    std::atomic<bool> done{false};
    std::thread release([&] {
        using Clock = std::chrono::steady_clock;
        auto waitingSince = Clock::time_point::max();
        while (!done && !letGo)
        {
            const auto now = Clock::now();
            waitingSince = gate->SafePointDue() ? std::min(waitingSince, now) : Clock::time_point::max();
            letGo = now - waitingSince >= std::chrono::milliseconds(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    log.ClearMessages();
    EXPECT_TRUE(count->Execute(nullptr)) << Messages();
    done = true;
    release.join();
    EXPECT_EQ(Messages().find("Script aborted"), std::string::npos) << Messages();
    letGo = true;
    EXPECT_EQ(Run("return \"\" + first.wait() + total;"), "11") << Messages();
}

// How long the engine's thread waits for its turn while two script threads spin: printed, not
// checked (a busy machine stretches it).
TEST_F(ScriptThreadSharingTest, TheEnginesThreadWaitsForItsTurnBesideSpinningThreads)
{
    ASSERT_EQ(Run("@first = Thread::CreateThread(spin); @second = Thread::CreateThread(spin);"
                  " return \"\" + first.run() + second.run();"),
              "truetrue")
        << Messages();
    const std::unique_ptr<Velmo::AngelScriptEngine::IASScript> tick(
        engine.CompileScript("total++;", nullptr, "tick", 0));
    ASSERT_NE(tick, nullptr) << Messages();
    std::vector<double> waits;
    for (int i = 0; i < 300; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(tick->Execute(nullptr)) << Messages();
        waits.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_EQ(Run("stop = true; return \"\" + first.wait() + second.wait() + (spins > 0) + total;"), "11true300")
        << Messages();
    std::sort(waits.begin(), waits.end());
    std::printf("A run of the engine's thread beside two spinning script threads: median %.3f ms, "
                "99th percentile %.3f ms, longest %.3f ms\n",
                waits[waits.size() / 2], waits[waits.size() * 99 / 100], waits.back());
}

} // namespace
