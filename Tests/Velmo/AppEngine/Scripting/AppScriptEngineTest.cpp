// The skin model's script engine: a model text with SCRIPT tags, script actions and a param
// change script; scripts reach the model objects by id, generated classes follow the
// objects' structure, and proxies die with the model.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../Actions/ActionTestModel.h"
#include "Support/CaseName.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/DataModel/Collection.h"
#include "Velmo/AppEngine/Scripting/AppScriptEngineImpl.h"

namespace Velmo::Tests::AppScriptEngineTests
{
namespace
{

using AppEngineAngelScript::CASAppScriptEngine;

struct SScriptCase
{
    const char* name;
    const char* script; // a "Script" action; it leaves its answer in the string "result"
    const char* expected;
};

const SScriptCase scriptCases[] = {
    {"Param", "gain = 7; result = \"\" + double(gain);", "7"},
    {"String", "name = \"abc\"; result = name + \"!\";", "abc!"},
    {"MemberPath", "eq.low.gain = 5; result = \"\" + double(eq.low.gain) + double(eq.high.freq);", "50"},
    {"DefaultBecomesDefaultValue", "result = \"\" + double(eq.high.defaultValue);", "3"},
    {"CollectionElement", "coll[1].x = 4; result = \"\" + double(coll[1].x) + double(coll[0].x);", "40"},
    {"CollectionBounds", "try { coll[5].x = 1; result = \"no\"; } catch { result = getExceptionInfo(); }",
     "Index out of bounds"},
    {"ActionRuns", "act(); result = \"ran\";", "ran"},
    {"UserClass", "Band@ b = eq.low; b.freq = 9; result = \"\" + double(eq.low.freq);", "9"},
    {"GetObjectById",
     "result = (getObjectById(\"gain\") is null ? \"n\" : \"y\") + (getObjectById(\"eq.low\") is null ? \"n\" : \"y\")"
     " + (getObjectById(\"nope\") is null ? \"n\" : \"y\") + (getObjectById(\"coll[0].x\") is null ? \"n\" : \"y\");",
     "yynn"},
    {"FromTheScriptFile", "result = greeting();", "hello"},
    // A script thread reaches no model object: each try is a script exception it can catch.
    {"ScriptThreadTouchesTheModel",
     "Thread@ t = Thread::CreateThread(touchModel); t.run(); string r; t.receive().retrieve(r); t.wait();"
     " result = r + double(gain);",
     "|Not available in a script thread: the skin's model, GUI and graphics objects belong to its own thread"
     "|Not available in a script thread: the skin's model, GUI and graphics objects belong to its own thread"
     "|Not available in a script thread: the skin's model, GUI and graphics objects belong to its own thread0"},
};

std::string ModelText()
{
    std::string text =
        "<PARAM id='gain' max='10'/><STRING id='name'/><STRING id='result'/>"
        "<PARAM id='eq.low.freq' max='100'/><PARAM id='eq.low.gain' max='10'/>"
        "<PARAM id='eq.high.freq' max='100'/><PARAM id='eq.high.default' max='10' default='3'/>"
        "<SCRIPT_OBJECT_CLASS object_id='eq.low' class_name='Band'/>"
        "<COLLECTION id='coll' count='2' max_count='8'><PARAM id='$item_id$.x' max='10'/></COLLECTION>"
        "<TIMER id='t'/><ACTION type='Mark' id='act' name='ran'/>"
        "<PARAM id='src' max='10' on_value_changed_script='low = this * 2; mid = this * 3; high = this * 4;'/>"
        "<PARAM id='low' max='100'/><PARAM id='mid' max='100'/><PARAM id='high' max='100'/>"
        "<SCRIPT requires='*' script='int fired = 0; void onTick() { fired++; } Ve::Param@ kept;'/>"
        "<SCRIPT src='lib.as'/>"
        "<SCRIPT requires='*' script='"
        "void touchModel() { string r; try { gain = 5; } catch { r += \"|\" + getExceptionInfo(); }"
        " try { ref@ o = getObjectById(\"gain\"); } catch { r += \"|\" + getExceptionInfo(); }"
        " try { double v = gain; } catch { r += \"|\" + getExceptionInfo(); } Thread::Send(any(r)); }"
        "void hammer() { int64 refused = 0; for (int i = 0; i &lt; 300; i++) {"
        " try { gain = i % 10; } catch { refused++; } try { double v = gain; } catch { refused++; }"
        " try { Ve::Param@ p = gain; @p = null; } catch { refused++; } try { gain += 1; } catch { refused++; } }"
        " Thread::Send(any(refused)); }'/>"
        "<ACTION type='Script' id='stress' script='array&lt;Thread@&gt; ts;"
        " for (int i = 0; i &lt; 4; i++) { Thread@ t = Thread::CreateThread(hammer); t.run(); ts.insertLast(t); }"
        " for (int i = 0; i &lt; 3000; i++) { gain = i % 10; name = \"n\" + i; }"
        " int64 refused = 0; for (uint i = 0; i &lt; ts.length(); i++) { int64 v = 0; ts[i].receive().retrieve(v);"
        " refused += v; ts[i].wait(); } result = \"\" + refused;'/>"
        "<ACTION type='Script' id='keep' script='@kept = gain;'/>"
        "<ACTION type='Script' id='useKept' script='kept = 3;'/>"
        "<ACTION type='Script' id='keepElement' script='@kept = coll[1].x; kept = 2;'/>"
        "<ACTION type='Script' id='grown' script='kept = 6; coll[3].x = 7; "
        "result = \"\" + double(coll[1].x) + double(coll[3].x);'/>"
        "<PARAM id='spinner' max='10' on_value_changed_script='while (true) {}'/>"
        "<ACTION type='Script' id='listen' script='Ve::Event@ e = t.elapsed; e += onTick;'/>"
        "<ACTION type='Script' id='listenGain' script='Ve::Event@ e ="
        " cast&lt;Ve::Event&gt;(getObjectById(\"gain.value_changed\")); e += onTick;'/>"
        "<ACTION type='Script' id='raiseGain' script='gain = gain + 1;'/>"
        "<ACTION type='Script' id='showFired' script='result = \"\" + fired;'/>"
        "<SCRIPT requires='*' script='funcdef void Hook(); Hook@ hook; int hooked = 0;'/>"
        "<ACTION type='Script' id='keepLambda' script='@hook = function() { hooked++; }; result = \"kept\";'/>"
        "<ACTION type='Script' id='callLambda' script='hook(); result = \"\" + hooked;'/>"
        "<ACTION type='Script' id='dropLambda' script='@hook = null; result = \"dropped\";'/>";
    for (const SScriptCase& c : scriptCases)
    {
        std::string escaped;
        for (char ch : std::string(c.script))
            escaped += ch == '"' ? std::string("&quot;") : ch == '<' ? std::string("&lt;") : std::string(1, ch);
        text += "<ACTION type='Script' id='" + std::string(c.name) + "' script=\"" + escaped + "\"/>";
    }
    return text;
}

class AppScriptEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model.folder.WriteFile("lib.as", "string greeting() { return \"hello\"; }\n");
        ASSERT_TRUE(model.Build(ModelText())) << model.Messages() << model.Messages(1);
        engine = dynamic_cast<CASAppScriptEngine*>(model.model.FindScriptEngine());
        ASSERT_NE(engine, nullptr);
    }
    std::string Run(const char* action)
    {
        DataModel::Objects::IAction* a = model.Action(action);
        if (a == nullptr)
            return std::string("no action ") + action;
        a->Execute();
        return model.String("result")->GetValue();
    }

    SActionTestModel model;
    CASAppScriptEngine* engine = nullptr;
};

class AppScriptEngineCases : public AppScriptEngine, public ::testing::WithParamInterface<SScriptCase>
{
};

TEST_P(AppScriptEngineCases, ScriptsReachTheModelObjectsById)
{
    const SScriptCase& c = GetParam();
    EXPECT_EQ(Run(c.name), c.expected) << c.script << "\n" << model.Messages();
    if (std::string(c.name) == "ActionRuns")
    {
        EXPECT_EQ(model.marks, std::vector<std::string>{"ran"});
    }
}

INSTANTIATE_TEST_SUITE_P(Types, AppScriptEngineCases, ::testing::ValuesIn(scriptCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Script callbacks of a model event run nested in the script run that fired it: fired by a
// timer or a control while no script runs, the event calls none.
TEST_F(AppScriptEngine, ScriptCallbacksRunOnlyInsideTheScriptThatFiredTheEvent)
{
    auto* elapsed = dynamic_cast<Core::CEventProvider*>(model.Find<Core::IEventProvider>("t.elapsed"));
    ASSERT_NE(elapsed, nullptr);
    Run("listen");
    Run("listenGain");
    elapsed->Notify();
    elapsed->Notify();
    model.Param("gain")->SetValue(4);
    EXPECT_EQ(Run("showFired"), "0") << model.Messages();
    Run("raiseGain");
    EXPECT_EQ(Run("showFired"), "1") << model.Messages();
    EXPECT_EQ(model.Param("gain")->GetValue(), 5);
}

TEST_F(AppScriptEngine, ACollectionThatGrowsGetsScriptObjectsForItsNewElements)
{
    Run("keepElement");
    auto* collection = model.Find<DataModel::ICollection>("coll");
    ASSERT_NE(collection, nullptr);
    collection->SetCount(4);
    EXPECT_EQ(Run("grown"), "67") << model.Messages();
    EXPECT_EQ(model.Param("coll[1].x")->GetValue(), 6); // the element kept its script object
}

TEST_F(AppScriptEngine, AHandlerThatNeverEndsIsStoppedByTheTimeBudget)
{
    engine->GetASEngine().SetTimeBudget(std::chrono::milliseconds(20));
    model.Param("spinner")->SetValue(1);
    EXPECT_NE(model.Messages().find("Script aborted: it ran longer than 20 ms"), std::string::npos)
        << model.Messages();
    // The engine still runs scripts, once time without them has paid the budget back (a run
    // right after gets a twentieth of it, which a busy machine's action may need more than).
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Run("ActionRuns"), "ran");
}

// Script threads and the skin's own thread run on one skin at once: each of the threads' four
// tries on the model a round is refused (a write, a read, a cast to a handle, an update),
// and messages carry the counts back (the tsan preset runs this).
TEST_F(AppScriptEngine, ScriptThreadsAndTheSkinsThreadShareOneSkin)
{
    EXPECT_EQ(Run("stress"), "4800") << model.Messages();
    EXPECT_EQ(model.Param("gain")->GetValue(), 9); // the skin's thread's last write only
}

// A script action keeps a lambda of its own in a global of the skin's script: the lambda runs
// after the action, goes at an overwrite, and a kept one goes with the skin.
TEST_F(AppScriptEngine, ALambdaOfAnActionOutlivesTheAction)
{
    EXPECT_EQ(Run("keepLambda"), "kept") << model.Messages();
    EXPECT_EQ(Run("callLambda"), "1") << model.Messages();
    EXPECT_EQ(Run("dropLambda"), "dropped") << model.Messages();
    engine->GetASEngine().GarbageCollectFull();
    EXPECT_EQ(Run("keepLambda"), "kept") << model.Messages();
    EXPECT_EQ(Run("callLambda"), "2") << model.Messages();
}

TEST_F(AppScriptEngine, AParamChangeScriptSetsThreeOthers)
{
    for (double value : {1.0, 2.5})
    {
        model.Param("src")->SetValue(value);
        EXPECT_EQ(model.Param("low")->GetValue(), value * 2);
        EXPECT_EQ(model.Param("mid")->GetValue(), value * 3);
        EXPECT_EQ(model.Param("high")->GetValue(), value * 4);
    }
}

TEST_F(AppScriptEngine, AHandleKeptPastTheModelReachesADeadProxy)
{
    Run("keep");
    EXPECT_EQ(Run("useKept"), "");
    EXPECT_EQ(model.Param("gain")->GetValue(), 3.0);
    model.model.Disconnect(); // the skin goes: proxies are cut before the objects die
    std::unique_ptr<AngelScriptEngine::IASScript> late(
        engine->GetASEngine().CompileScript("kept = 4; gain = 5;", &model.log, "late", 0));
    ASSERT_NE(late, nullptr) << model.Messages();
    EXPECT_FALSE(late->Execute(&model.log));
    EXPECT_NE(model.Messages().find("Dead object access"), std::string::npos) << model.Messages();
    EXPECT_EQ(model.Param("gain")->GetValue(), 3.0);
}

TEST(AppScriptEngineModel, ClassesFollowTheStructureAndConflictsAreReported)
{
    SActionTestModel model;
    ASSERT_TRUE(model.Build("<PARAM id='a.x'/><PARAM id='a.y'/><PARAM id='b.x'/><PARAM id='b.y'/><PARAM id='c.x'/>"
                            "<SCRIPT_OBJECT_CLASS object_id='a' class_name='Pair'/>"
                            "<SCRIPT_OBJECT_CLASS object_id='c' class_name='Pair'/>"
                            "<STRING id='result'/>"
                            "<ACTION type='Script' id='s' requires='*' script='Pair@ p = a; result = \"ok\";'/>"))
        << model.Messages();
    const std::string warnings = model.Messages(1);
    // The signatures differ by the member y: one line each, "vs" between them.
    const std::string head = "c is incompatible with previous definition of Pair:\nObject{";
    const std::size_t at = warnings.find(head);
    ASSERT_NE(at, std::string::npos) << warnings;
    const std::string rest = warnings.substr(at + head.size());
    EXPECT_NE(rest.find(" x;}\nvs\nObject{"), std::string::npos) << warnings;
    EXPECT_NE(rest.find(" y;}"), std::string::npos) << warnings;
    model.Action("s")->Execute();
    EXPECT_STREQ(model.String("result")->GetValue(), "ok");
}

// Names and types the script library would refuse leave those objects unreachable; the rest of
// the model and its scripts work.
TEST(AppScriptEngineModel, ObjectsScriptsCannotNameAreLeftOut)
{
    SActionTestModel model;
    ASSERT_TRUE(model.Build("<PARAM id='print'/><PARAM id='my-param'/><PARAM id='int'/><PARAM id='g.while'/>"
                            "<PARAM id='g.x'/><COLLECTION id='g.empty' count='0' max_count='4'>"
                            "<PARAM id='$item_id$.x'/></COLLECTION><STRING id='result'/>"
                            "<SCRIPT_OBJECT_CLASS object_id='g' class_name='string'/>"
                            "<ACTION type='Script' id='s' requires='*' script='g.x = 1; result = \"ok\";'/>"))
        << model.Messages() << model.Messages(1);
    model.Action("s")->Execute();
    EXPECT_STREQ(model.String("result")->GetValue(), "ok");
}

TEST(AppScriptEngineModel, ThisIsReplacedOnlyAsAWordOfCode)
{
    const struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"this.value = thisValue + is_this + this;", "knob1.value = thisValue + is_this + knob1;"},
        // Comments and string literals keep their "this", escapes and all.
        {"print(\"this \\\" this\"); this = 1; // this\nthis++;",
         "print(\"this \\\" this\"); knob1 = 1; // this\nknob1++;"},
        {"/* this */ s = 'this' + \"\"\"this\"\"\" + this;", "/* this */ s = 'this' + \"\"\"this\"\"\" + knob1;"},
        {"s = \"unterminated this", "s = \"unterminated this"},
        {"/* open this", "/* open this"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CASAppScriptEngine::ReplaceThis(c.code, "knob1"), c.expected) << c.code;
}

TEST(AppScriptEngineModel, ScriptErrorsFailTheBuildWithTheirMessage)
{
    SActionTestModel model;
    EXPECT_FALSE(model.Build("<PARAM id='gain'/><SCRIPT requires='gain' script='void f() { nope(); }'/>"));
    EXPECT_NE(model.Messages().find("Error: "), std::string::npos) << model.Messages();
    SActionTestModel broken;
    EXPECT_FALSE(broken.Build("<PARAM id='gain'/><ACTION type='Script' id='s' requires='gain' script='gain = ;'/>"));
    ASSERT_NE(broken.Action("s"), nullptr);
    broken.Action("s")->Execute(); // no script: nothing runs
}

// Teardown of a skin whose scripts leave objects with destructors: a destructor that runs
// while the engine is let go of, after the model went, must neither write through a freed
// proxy nor start a thread on that engine. Each closes many times, since a thread racing the
// shutdown crashed only now and then.
TEST(AppScriptEngineModel, DestructorsAtTeardownNeitherReachFreedProxiesNorStartThreads)
{
    const char* const bodies[] = {
        "<PARAM id='p' max='10'/><SCRIPT requires='*' script='class D { ~D() { p = 3; } } D d;'/>",
        "<SCRIPT script='void idle() {} class D { ~D() { Thread@ t = Thread::CreateThread(idle); t.run(); } }"
        " D d;'/>",
        "<PARAM id='p' max='10'/><SCRIPT requires='*' script='void idle() {} class D { ~D() { p = 1;"
        " Thread@ t = Thread::CreateThread(idle); t.run(); p = 2; } } D d; D@ e = D();'/>",
    };
    for (const char* body : bodies)
        for (int round = 0; round < 20; ++round)
        {
            auto model = std::make_unique<SActionTestModel>();
            ASSERT_TRUE(model->Build(body)) << model->Messages();
            model.reset();
        }
}

} // namespace
} // namespace Velmo::Tests::AppScriptEngineTests
