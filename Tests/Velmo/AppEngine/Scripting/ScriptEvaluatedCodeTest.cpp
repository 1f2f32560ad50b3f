// Code compiled on the fly (evaluations, compiled scripts, "exec" and "compile") whose lambdas,
// function handles and delegates outlive the run that made them: in globals, containers and
// cycles, let go of by an overwrite, a resize, a collection, a discard of the module or the
// engine's close. The library aborts the process when such a function goes the wrong way;
// here every one stays callable while it is held and goes without a trace.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Support/LoggedMessages.h"
#include "Support/SanitizedBuild.h"
#include "Support/ScriptEvaluation.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace
{

using Velmo::AngelScriptEngine::CASEngine;
using Velmo::AngelScriptEngine::IASScript;

constexpr const char Module[] = R"(
funcdef void Callback();
int calls = 0;
Callback@ held;
array<Callback@> list;
dictionary dict;
any box;
class Holder { Callback@ callback; Holder@ self; void Method() { calls += 100; } }
Holder@ keeper;
void Named() { calls += 10; }
)";

class ScriptEvaluatedCodeTest : public testing::Test
{
protected:
    void SetUp() override { Build(); }

    void Build()
    {
        ASSERT_TRUE(engine.Create(&log, true, false));
        engine.SetMessageLog(&log);
        ASSERT_TRUE(engine.AddScriptSection("module", Module, nullptr, 0));
        ASSERT_TRUE(engine.BuildModule(nullptr)) << Messages();
    }

    std::string Messages() const { return Velmo::Tests::LoggedMessages(log); }

    std::string Run(const std::string& body) { return Velmo::Tests::EvaluateScript(engine, body); }

    Velmo::CoreUtilities::CMemMessageLog log;
    CASEngine engine;
};

// How the held function is let go of after the evaluation that made it has gone.
enum class EDrop
{
    Overwrite,  // the script sets what held it to something else
    Collection, // a cycle that held it is collected
    Discard,    // the module goes with its globals
    Close       // the engine goes
};

TEST_F(ScriptEvaluatedCodeTest, HeldFunctionsOutliveTheirEvaluation)
{
    struct SCase
    {
        const char* name;
        const char* store; // an evaluation that keeps a function of its own (or another)
        const char* call;  // calls what was kept, from a later evaluation: "" + calls
        const char* calls; // what `call` returns
        const char* drop;  // for EDrop::Overwrite: the evaluation that lets go of it
        EDrop how;
    };
    const SCase cases[] = {
        {"lambda in a global", R"(@held = function() { calls++; }; return "";)", R"(held(); return "" + calls;)",
         "1", R"(@held = null; return "";)", EDrop::Overwrite},
        {"lambda replaced by another", R"(@held = function() { calls++; }; return "";)",
         R"(held(); return "" + calls;)", "1", R"(@held = function() { calls += 2; }; held(); return "";)",
         EDrop::Overwrite},
        {"lambda in an array", R"(list.insertLast(function() { calls++; }); return "";)",
         R"(list[0](); return "" + calls;)", "1", R"(list.resize(0); return "";)", EDrop::Overwrite},
        {"lambda in a dictionary", R"(Callback@ f = function() { calls++; }; dict.set("f", @f); return "";)",
         R"(Callback@ f; dict.get("f", @f); f(); return "" + calls;)", "1", R"(dict.deleteAll(); return "";)",
         EDrop::Overwrite},
        {"lambda in an any", R"(Callback@ f = function() { calls++; }; box.store(@f); return "";)",
         R"(Callback@ f; box.retrieve(@f); f(); return "" + calls;)", "1", R"(box.store(0); return "";)",
         EDrop::Overwrite},
        {"lambda that makes a lambda", R"(@held = function() { @held = function() { calls += 2; }; calls++; }; return "";)",
         R"(held(); held(); return "" + calls;)", "3", R"(@held = null; return "";)", EDrop::Overwrite},
        {"handle of a module function", R"(@held = Named; return "";)", R"(held(); return "" + calls;)", "10",
         R"(@held = null; return "";)", EDrop::Overwrite},
        {"delegate of a method", R"(@keeper = Holder(); @held = Callback(keeper.Method); @keeper = null; return "";)",
         R"(held(); return "" + calls;)", "100", R"(@held = null; return "";)", EDrop::Overwrite},
        {"lambda in a cycle", R"(Holder h; @h.self = h; @h.callback = function() { calls++; }; @keeper = h; return "";)",
         R"(keeper.callback(); @keeper = null; return "" + calls;)", "1", "", EDrop::Collection},
        {"lambda in a global at a discard", R"(@held = function() { calls++; }; return "";)",
         R"(held(); return "" + calls;)", "1", "", EDrop::Discard},
        {"lambda in an array at a discard", R"(list.insertLast(function() { calls++; }); return "";)",
         R"(list[0](); return "" + calls;)", "1", "", EDrop::Discard},
        {"lambda in a cycle at a discard", R"(Holder h; @h.self = h; @h.callback = function() { calls++; }; return "";)",
         R"(return "" + calls;)", "0", "", EDrop::Discard},
        {"lambda in a global at the close", R"(@held = function() { calls++; }; return "";)",
         R"(held(); return "" + calls;)", "1", "", EDrop::Close},
        {"lambda in a dictionary at the close", R"(Callback@ f = function() { calls++; }; dict.set("f", @f); return "";)",
         R"(return "" + calls;)", "0", "", EDrop::Close},
        {"lambda kept by compiled code", R"(exec(compile("@held = function() { calls++; };")); return "";)",
         R"(held(); return "" + calls;)", "1", R"(@held = null; return "";)", EDrop::Overwrite},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        engine.Destroy();
        log.ClearMessages();
        Build();
        ASSERT_EQ(Run(test.store), "") << Messages();
        // Later evaluations come and go in between: the kept function stays callable.
        EXPECT_EQ(Run("return \"x\";"), "x");
        EXPECT_EQ(Run(test.call), test.calls) << Messages();
        switch (test.how)
        {
        case EDrop::Overwrite:
            EXPECT_EQ(Run(test.drop), "") << Messages();
            engine.GarbageCollectFull();
            break;
        case EDrop::Collection:
            engine.GarbageCollectFull();
            break;
        case EDrop::Discard:
            engine.DiscardModule();
            engine.GarbageCollectFull();
            // The engine serves the next text.
            ASSERT_TRUE(engine.AddScriptSection("next", "int next = 7;", nullptr, 0));
            ASSERT_TRUE(engine.BuildModule(nullptr)) << Messages();
            EXPECT_EQ(Run("return \"\" + next;"), "7");
            break;
        case EDrop::Close:
            break;
        }
        engine.Destroy();
    }
}

// A script the host compiled keeps a lambda in a global and goes first; the lambda runs on and
// goes at an overwrite, and a compiled script that is run many times keeps each of its lambdas
// only as long as something holds it.
TEST_F(ScriptEvaluatedCodeTest, CompiledScriptsGoBeforeTheirLambdas)
{
    std::unique_ptr<IASScript> script(
        engine.CompileScript("list.insertLast(function() { calls++; });", nullptr, "compiled", 0));
    ASSERT_NE(script, nullptr) << Messages();
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(script->Execute(nullptr)) << Messages();
    script.reset();
    EXPECT_EQ(Run(R"(for (uint i = 0; i < list.length(); i++) list[i](); return "" + calls;)"), "50");
    EXPECT_EQ(Run(R"(list.resize(1); list[0](); return "" + calls;)"), "51");
    EXPECT_EQ(Run(R"(list.resize(0); return "" + list.length();)"), "0");
    engine.GarbageCollectFull();
    // Evaluations whose lambdas nobody keeps leave nothing behind them.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(Run(R"(Callback@ f = function() { calls++; }; f(); return "";)"), "") << Messages();
    EXPECT_EQ(Run(R"(return "" + calls;)"), "251");
    engine.Destroy();
}

// An evaluation stopped for its time (kept by the engine, not to be run again) has stored a
// lambda first: the lambda still runs, and goes at an overwrite or with the engine.
TEST_F(ScriptEvaluatedCodeTest, AStoppedEvaluationKeepsItsLambdaToo)
{
    for (const bool overwrite : {true, false})
    {
        engine.Destroy();
        Build();
        // A budget the compile of the run's text meets: under tsan at load 24 it took over 50 ms.
        const std::chrono::milliseconds budget(Velmo::Tests::SanitizedBuild ? 2000 : 50);
        engine.SetTimeBudget(budget);
        EXPECT_EQ(Run(R"(@held = function() { calls++; }; while (true) {} return "";)"), "<failed>");
        // A later run gets its share of the budget once time without runs has paid it back.
        std::this_thread::sleep_for(budget + budget / 5);
        engine.SetTimeBudget(CASEngine::DefaultTimeBudget);
        EXPECT_EQ(Run(R"(held(); return "" + calls;)"), "1") << Messages();
        if (overwrite)
            EXPECT_EQ(Run(R"(@held = null; return "";)"), "") << Messages();
        engine.Destroy();
    }
}

} // namespace
