#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Support/FunctionCommand.h"
#include "Support/ManualThreadInvoker.h"
#include "Support/ManualTimerProvider.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/OpenUrlCommand.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Core/Capture.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using namespace Velmo;

// "Count": an action that counts its runs and connects to the object named by "target_id".
struct SCountState
{
    int runs = 0;
    // Counts the Connect calls that found their target; an action without a target connects
    // successfully but adds nothing here.
    int linked = 0;
    // Summed over the actions sharing this state, so an action made and dropped during the
    // pre-parse counts too.
    int disconnects = 0;
};

// Holds the counters by reference, so the test can still read them after the model has dropped the
// action.
class CCountAction : public AppEngine::CBaseCustomAction
{
public:
    // The target is null when the tag has no "target_id"; building a std::string from null is
    // undefined, so null becomes the empty string.
    CCountAction(SCountState& state, const char* target) : state(state), target(target ? target : "") {}
    void Execute() override { ++state.runs; }
    bool Connect(AppEngine::IAppModelConnect& model) override
    {
        // Having no target is a success, not a failure: a plain Count action must build without
        // errors.
        if (target.empty())
            return true;
        // The lookup by name is also what asks the model for the object; returning false reports
        // that the target is missing.
        const bool found = model.GetObject(target.c_str()) != nullptr;
        state.linked += found ? 1 : 0;
        return found;
    }
    void Disconnect() override { ++state.disconnects; }

private:
    SCountState& state;
    std::string target;
};

class CCountFactory : public AppEngine::CBaseCustomActionFactory
{
public:
    explicit CCountFactory(SCountState& state) : state(state) {}
    // The copy refers to the same counters, so runs are counted together whichever copy made the
    // action.
    ICustomActionFactory* Clone() const override { return new CCountFactory(state); }
    AppEngine::ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override
    {
        return new CCountAction(state, attributes.GetValue("target_id"));
    }

private:
    SCountState& state;
};

// A script engine that "compiles" a text into a command counting its runs per text.
struct SScripts : AppEngine::IAppScriptEngine
{
    struct SCompiled
    {
        std::string text, objectId;
        int line;
        int runs = 0;
    };
    // Held through pointers so that an entry keeps its address when the vector grows; the commands
    // handed out point at their entries.
    std::vector<std::unique_ptr<SCompiled>> compiled;

    void Disconnect() override {}
    Core::ICommand* AddScriptCommand(const char* text, const char* objectId, const char*, int line) override
    {
        // A null id is stored as "(none)", which lets a test tell a script without an owning
        // object from one whose id is empty.
        compiled.push_back(std::make_unique<SCompiled>(SCompiled{text, objectId ? objectId : "(none)", line}));
        SCompiled* entry = compiled.back().get();
        return new Tests::CFunctionCommand([entry] { ++entry->runs; });
    }
    // Looks at the first entry with this text. The result -1 means the text was not compiled,
    // while 0 means it was compiled but has not run.
    int Runs(const std::string& text) const
    {
        for (const auto& entry : compiled)
            if (entry->text == text)
                return entry->runs;
        return -1;
    }
};

struct SScriptFactory : AppEngine::IAppScriptEngineFactory
{
    // The engine made last, or null if none was requested. It is only a view: nothing in this
    // factory deletes the engine.
    SScripts* made = nullptr;
    AppEngine::IAppScriptEngine* CreateScriptEngine(const AppEngine::SAppScriptEngineOptions*) override
    {
        return made = new SScripts();
    }
};

// The hosting widget's capture: nests begins and ends, and counts them.
struct SNestingCapture : Core::ICapture
{
    Core::CEventProvider beginEvent, endEvent;
    // A test may set depth directly to play the user's gesture. The begins and ends then count
    // only the calls made through the interface.
    int depth = 0, begins = 0, ends = 0;
    Core::IEventProvider& GetCaptureBeginEvent() override { return beginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return endEvent; }
    bool IsCapturing() const override { return depth > 0; }
    void BeginCapture() override { ++depth, ++begins; }
    void EndCapture() override { --depth, ++ends; }
};

// The members are destroyed in reverse order, so the factory goes before the model, and the model
// before the timers, invoker, parser and log it was built with or logs to.
struct SActionModel
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    Tests::CManualTimerProvider timers;
    Tests::CManualThreadInvoker invoker;
    SNestingCapture gesture; // the hosting widget's: outlives the model, whose "gui.capturing" listens to it
    AppEngine::CSkinModel model{&timers, &invoker};
    SScriptFactory scripts;
    SCountState count;
    AppEngine::CSkinModelFactory factory{&log, &parser, &model, nullptr};
    Tests::CTemporaryFolder folder;
    // Targets that reached the launcher, in order; the test launcher records them instead of
    // opening anything.
    std::vector<std::string> opened;
    AppEngine::UrlLauncher previousLauncher;

    explicit SActionModel(bool engine = true)
    {
        model.SetMessageLog(&log);
        // A model without an engine factory has no script engine.
        model.SetScriptEngineFactory(engine ? &scripts : nullptr);
        factory.SetGuiCapture(&gesture);
        // The launcher captures this fixture, so it must be replaced before the fixture goes away;
        // the destructor does that with the value kept here.
        previousLauncher = AppEngine::SetUrlLauncher([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
        // The null entry is there on purpose: importing must pass over it and still register
        // "Count".
        AppEngine::ActionFactoryList host = {{"Count", new CCountFactory(count)}, {"Nothing", nullptr}};
        // The list holds raw pointers, so the fixture keeps ownership of the one real factory and
        // deletes it at the end.
        hostFactories.reset(host[0].second);
        factory.ImportActionFactories(host);
    }
    ~SActionModel() { AppEngine::SetUrlLauncher(previousLauncher); }

    bool Parse(const std::string& body, bool preParse)
    {
        folder.WriteFile("m.model", "<MODEL>" + body + "</MODEL>");
        return factory.ParseModel((folder / "m.model").c_str(), preParse);
    }
    // Joins the texts of the entries of type 0 in log order: errors "a" and "b" give "a | b".
    // Warnings have type 1 and are left out.
    std::string Errors() const
    {
        std::string text;
        for (const auto& entry : log.GetEntries())
            if (entry.type == 0)
                text += std::string(text.empty() ? "" : " | ") + entry.text.GetCString();
        return text;
    }
    // Gives null when the object found is not a command, so check the result before running it.
    Core::ICommand* Action(const char* id)
    {
        return dynamic_cast<Core::ICommand*>(AppEngine::GetActionById(model.GetObjects(), id, false));
    }
    DataModel::ICaptureParam* ParamOf(const char* id)
    {
        return AppEngine::GetParamById(model.GetObjects(), id, false);
    }

    std::unique_ptr<AppEngine::ICustomActionFactory> hostFactories;
};

// Each element alone, main pass only (everything wanted): the result and the exact errors.
TEST(ActionTags, ElementsAndTheirErrors)
{
    struct SCase
    {
        const char* body;
        bool engine;
        bool ok;
        const char* errors;
    };
    // Expected texts are compared whole, so wording and order matter. The lower-case 'script' and
    // 'openurl' rows show that names are case-sensitive. In the row with 't.elapsed;nope', two
    // event ids give the wrong-type error for the action twice, followed by one error for the
    // missing event.
    const SCase cases[] = {
        {"<ACTION type='Count' id='a'/>", true, true, ""},
        {"<ACTION type='script' id='a'/>", true, false, "script: unkown action type"},
        {"<ACTION id='a'/>", true, false, ": unkown action type"},
        {"<ACTION type='Count'/>", true, false, "Cannot create action of type Count: id field is empty."},
        {"<ACTION type='LoadURL' id='a'/>", true, false,
         "cannot create LoadURL action: url_string_id attribute is empty."},
        {"<ACTION type='Script' id='a' script='x'/>", false, false,
         "no script engine available, cannot use script actions."},
        {"<ACTION type='Script' script='x'/>", true, false, "cannot create script action, id field is empty"},
        {"<FUNCTION_INVOKE_ACTION function='OpenUrl' arg_url='u'/>", true, false,
         "Cannot create action, id field is empty."},
        {"<FUNCTION_INVOKE_ACTION id='o' arg_url='u'/>", true, false,
         "Cannot create action, 'function' field is empty."},
        {"<FUNCTION_INVOKE_ACTION id='o' function='openurl' arg_url='u'/>", true, false, "openurl: unkown function"},
        {"<FUNCTION_INVOKE_ACTION id='o' function='OpenUrl'/>", true, false,
         "Cannot create action, 'arg_url' field is empty."},
        {"<FUNCTION_INVOKE_ACTION id='o' function='OpenUrl' arg_url='nowhere'/>", true, false,
         "nowhere: Unknown identifier (object does not exist)."},
        {"<FUNCTION_INVOKE_ACTION id='o' function='OpenUrl' arg_url='p'/><PARAM id='p'/>", true, false,
         "p: Unknown read only string identifier (wrong object type)."},
        {"<ACTION_TRIGGER event_id='e'/>", true, false,
         "Cannot create action trigger: empty 'action_id' and 'script' attributes."},
        {"<ACTION_TRIGGER action_id='a' event_ids=''/>", true, false,
         "Cannot create action trigger: 'event_id' field is empty."},
        {"<ACTION_TRIGGER action_id='a' event_id='t.elapsed' condition_formula='1+'/><TIMER id='t'/>"
         "<ACTION type='Count' id='a'/>",
         true, false, "Cannot create action trigger, invalid condition formula."},
        {"<ACTION_TRIGGER action_id='a' event_ids='t.elapsed;nope'/><TIMER id='t'/><PARAM id='a'/>", true, false,
         "a: Unknown action identifier (wrong object type). | a: Unknown action identifier (wrong object type). | "
         "nope: Unknown identifier (object does not exist)."},
        // Without an engine the trigger is still made; the script wins over "action_id".
        {"<ACTION_TRIGGER script='x' action_id='missing' event_id='t.elapsed'/><TIMER id='t'/>", false, true,
         "no script engine available, cannot use script actions."},
    };
    for (const SCase& c : cases)
    {
        // A fresh model for each case keeps the errors of one case out of the log of the next.
        SActionModel m(c.engine);
        bool ok = m.Parse(c.body, false);
        // BuildModel stands on the left of && so that it runs even when parsing has failed; some
        // errors may only appear while building.
        ok = m.factory.BuildModel() && ok;
        EXPECT_EQ(ok, c.ok) << c.body;
        std::string errors = m.Errors();
        const std::string fatal = " | Fatal error: model parsing failed";
        // Cuts off the closing fatal message when it follows another error, so the table needs
        // only the specific text: "x | Fatal error: model parsing failed" becomes "x". The size
        // check comes first because the subtraction is unsigned and would wrap for a shorter text.
        if (errors.size() >= fatal.size() && errors.compare(errors.size() - fatal.size(), fatal.size(), fatal) == 0)
            errors.resize(errors.size() - fatal.size());
        EXPECT_EQ(errors, c.errors) << c.body;
    }
}

// A host type runs on timer ticks and param changes, with its condition, and is connected
// to the objects its attributes name; its derived objects exist when asked for.
TEST(ActionTags, TriggersRunActionsOnEventsAndConditions)
{
    SActionModel m;
    // Two triggers share one action. The first runs on each tick; the second listens to both the
    // tick and changes of p, but only runs while p is above 0.5.
    ASSERT_TRUE(m.Parse("<ACTION_TRIGGER action_id='act' event_id='t.elapsed'/>"
                        "<ACTION_TRIGGER action_id='act' event_ids='p.value_changed;t.elapsed' condition_formula='p&gt;0.5'/>"
                        "<ACTION type='Count' id='act' target_id='p' name='Counter' enabled='true'/>"
                        "<PARAM id='p' max='1'/><TIMER id='t' refresh_time_ms='10'/>"
                        "<REQUIRED_OBJECTS object_ids='act.enabled'/>",
                        true))
        << m.Errors();
    // Only a Connect that found p adds to this count, so it stays 1 even though the pre-parse made
    // an action of its own.
    EXPECT_EQ(m.count.linked, 1);
    EXPECT_TRUE(m.model.GetRequiredNames().IsExposed("p")); // the action asked for it when pre-parsed
    m.timers.Advance(10);
    EXPECT_EQ(m.count.runs, 1); // the condition holds back the second trigger
    // The change itself is an event for the second trigger, and its condition already sees the new
    // value: 1 > 0.5, so the count goes from 1 to 2.
    m.ParamOf("p")->SetValue(1);
    EXPECT_EQ(m.count.runs, 2);
    // With p at 1 both triggers pass on the same tick, so the count goes from 2 to 4.
    m.timers.Advance(10);
    EXPECT_EQ(m.count.runs, 4);

    // act.enabled switches the action off.
    ASSERT_NE(m.ParamOf("act.enabled"), nullptr);
    // The triggers still fire and the condition still holds; it is the action that declines to
    // run.
    m.ParamOf("act.enabled")->SetValue(0);
    m.timers.Advance(10);
    EXPECT_EQ(m.count.runs, 4);
    m.ParamOf("act.enabled")->SetValue(1);

    // A switched-off model pauses its triggers: three events give one run on the way back.
    m.model.Enable(false);
    // Three ticks of 10 ms reach two paused triggers, and each keeps a single pending run however
    // many events arrive.
    m.timers.Advance(30);
    EXPECT_EQ(m.count.runs, 4);
    // Resuming gives 4 + 2 = 6 runs. Replaying each tick for each trigger would have given 10.
    m.model.Enable(true);
    EXPECT_EQ(m.count.runs, 6); // one per trigger

    m.model.Clear();
    EXPECT_EQ(m.count.disconnects, 2); // the pre-parse's throw-away action, then the model's
    // The timer provider outlives the cleared model, so this shows that no trigger is still
    // listening.
    m.timers.Advance(10);
    EXPECT_EQ(m.count.runs, 6);
}

TEST(ActionTags, ScriptsAsyncTriggersAndHostTypesOverBuiltInOnes)
{
    SActionModel m;
    EXPECT_EQ(m.factory.FindActionFactory("Nothing"), nullptr); // a listed null factory is skipped
    // Separate counters, so that runs of the replaced "LoadURL" cannot be mistaken for those of
    // "Count".
    SCountState host;
    ASSERT_TRUE(m.factory.RegisterActionFactory("LoadURL", new CCountFactory(host), true));
    ASSERT_TRUE(m.Parse("<ACTION type='Script' id='s' script='doIt()' requires='x;y' persistent='1'/>\n"
                        "<ACTION_TRIGGER script='onTick()' action_id='ignored' event_id='t.elapsed' requires='z'/>\n"
                        "<ACTION_TRIGGER action_id='s' event_id='t.elapsed' async='1'/>\n"
                        "<ACTION type='LoadURL' id='get'/>\n"
                        "<ACTION_TRIGGER action_id='get' event_id='t.elapsed'/>\n"
                        "<TIMER id='t' refresh_time_ms='5'/>",
                        true))
        << m.Errors();
    // Borrowed from the model's side; the test stops reading through it once the model is cleared.
    SScripts* engine = m.scripts.made;
    ASSERT_NE(engine, nullptr);
    // One entry per script text, although the file went through both the pre-parse and the main
    // pass.
    ASSERT_EQ(engine->compiled.size(), 2u);
    EXPECT_EQ(engine->compiled[0]->objectId, "s");
    EXPECT_EQ(engine->compiled[0]->line, 0); // the first line of the file
    EXPECT_EQ(engine->compiled[1]->objectId, "(none)");
    EXPECT_EQ(engine->compiled[1]->line, 1);
    // The 'requires' list is split at semicolons, so "x;y" exposes y as a name of its own.
    EXPECT_TRUE(m.model.GetExposedNames().IsExposed("y"));
    EXPECT_TRUE(m.model.GetExposedNames().IsExposed("z"));
    EXPECT_NE(m.model.GetPersistentObjects().Find("s"), nullptr);

    // One tick fires three triggers: the inline script and the host action run inside it, while
    // the asynchronous one only queues its run.
    m.timers.Advance(5);
    EXPECT_EQ(engine->Runs("onTick()"), 1);
    EXPECT_EQ(host.runs, 1);                   // the host's "LoadURL"
    EXPECT_EQ(engine->Runs("doIt()"), 0);      // async: not inside the tick
    EXPECT_EQ(m.invoker.RunPending(), 1);
    EXPECT_EQ(engine->Runs("doIt()"), 1);

    // Queued when the model disconnects: the run reaches nothing, then or after the model
    // is gone.
    m.timers.Advance(5);
    m.model.Disconnect();
    // The queued run is still taken from the invoker and counted, but it no longer reaches the
    // script, whose count stays at 1.
    EXPECT_EQ(m.invoker.RunPending(), 1);
    EXPECT_EQ(engine->Runs("doIt()"), 1);
    m.timers.Advance(5);
    m.model.Clear();
    // Nothing is asserted here; the point is that draining the queue after the model is cleared
    // completes without touching the removed objects.
    m.invoker.RunPending();
}

// A gesture in progress when a trigger fires holds the capture around the run.
TEST(ActionTags, TriggerRunsNestInTheHostingWidgetsGesture)
{
    SActionModel m;
    ASSERT_TRUE(m.Parse("<ACTION type='Count' id='a'/><ACTION_TRIGGER action_id='a' event_id='t.elapsed' async='true'/>"
                        "<TIMER id='t' refresh_time_ms='1'/>",
                        true))
        << m.Errors();
    // The depth is 0 when the trigger fires, so the run neither begins nor ends a capture.
    m.timers.Advance(1); // no gesture
    m.invoker.RunPending();
    EXPECT_EQ(m.gesture.begins + m.gesture.ends, 0);
    // Set directly rather than through BeginCapture, so that begins still counts only what the
    // trigger does.
    m.gesture.depth = 1; // the user holds a knob
    m.timers.Advance(1);
    // The nested capture starts when the event fires, not when the queued run executes, so the
    // gesture cannot close in between.
    EXPECT_EQ(m.gesture.depth, 2); // held until the queued run has run
    m.invoker.RunPending();
    EXPECT_EQ(m.count.runs, 2);
    EXPECT_EQ(m.gesture.begins, 1);
    EXPECT_EQ(m.gesture.ends, 1);
    EXPECT_EQ(m.gesture.depth, 1);
    // Disconnected with a run queued: the nested capture ends at once.
    m.timers.Advance(1);
    // The tick raised the depth to 2 again; disconnecting brings it back to 1 without waiting for
    // the queue.
    m.model.Disconnect();
    EXPECT_EQ(m.gesture.depth, 1);
    m.invoker.RunPending();
    EXPECT_EQ(m.count.runs, 2);
}

// OpenUrl with a quoted address or a string object; only acceptable targets reach the
// launcher, and never a shell.
TEST(ActionTags, InvokeActionOpensOnlyAcceptableAddresses)
{
    SActionModel m;
    // Inner quotes make 'arg_url' a literal address, while a bare word names a string object whose
    // value is used. REQUIRED_OBJECTS asks for both actions, since no trigger refers to them.
    ASSERT_TRUE(m.Parse("<FUNCTION_INVOKE_ACTION id='home' function='OpenUrl' arg_url=\"'https://example.org/a?b=1'\"/>"
                        "<FUNCTION_INVOKE_ACTION id='fromString' function='OpenUrl' arg_url='where'/>"
                        "<STRING id='where' default='http://example.org'/>"
                        "<REQUIRED_OBJECTS object_ids='home;fromString'/>",
                        true))
        << m.Errors();
    ASSERT_NE(m.Action("home"), nullptr);
    m.Action("home")->Execute();
    m.Action("fromString")->Execute();
    EXPECT_EQ(m.opened, (std::vector<std::string>{"https://example.org/a?b=1", "http://example.org"}));

    DataModel::ICaptureString* where = AppEngine::GetStringById(m.model.GetObjects(), "where", true);
    ASSERT_NE(where, nullptr);
    where->SetValue("\"http://example.org\" --new-window");
    // The string is read at each run, so the changed value is what gets checked; it is refused and
    // the list stays at two entries.
    m.Action("fromString")->Execute();
    EXPECT_EQ(m.opened.size(), 2u);
    std::string warnings;
    // Each match overwrites the previous one, so the comparison is against the last warning
    // logged.
    for (const auto& entry : m.log.GetEntries())
        if (entry.type == 1)
            warnings = entry.text.GetCString();
    EXPECT_EQ(warnings, "Cannot open '\"http://example.org\" --new-window': an address never begins with a quote");

    // The objects still exist after Disconnect, so the string can be changed, but the command no
    // longer follows it and opens nothing.
    m.model.Disconnect(); // the command lets go of its string
    where->SetValue("http://example.org/2");
    m.Action("fromString")->Execute();
    EXPECT_EQ(m.opened.size(), 2u);
}

TEST(OpenUrl, AcceptsOnlyWebAddressesAndFilesInsideTheAllowedFolders)
{
    Tests::CTemporaryFolder allowed, outside;
    allowed.WriteFile("doc.txt", "x");
    outside.WriteFile("secret.txt", "x");
    // The link lies inside the allowed folder but leads out of it, so a check on the unresolved
    // path alone would let it through.
    std::filesystem::create_symlink(outside / "secret.txt", allowed / "link.txt");
    // Accepted files come back as resolved paths, and the temporary folder may itself be reached
    // through a link, so the expected root is resolved too. realpath allocates with malloc, hence
    // the free deleter.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(allowed.Path().c_str(), nullptr), &std::free);
    const std::string root = real.get();
    const std::vector<std::string> saved = AppEngine::GetOpenUrlFolders();
    AppEngine::SetOpenUrlFolders({allowed.Path()});

    struct SCase
    {
        std::string text;
        std::string target; // "" when refused
    };
    // Percent codes are decoded before the check: "d%6fc.txt" names doc.txt, "%2e%2e" is "..", and
    // "%00" is a zero byte. An empty host or "localhost" is accepted for files, any other host in
    // the table is not. Web addresses pass through unchanged, including an upper-case scheme.
    const SCase cases[] = {
        {"http://example.org", "http://example.org"},
        {"HTTPS://example.org/x#y", "HTTPS://example.org/x#y"},
        {"file://" + allowed.Path() + "/doc.txt", root + "/doc.txt"},
        {"file://localhost" + allowed.Path() + "/d%6fc.txt", root + "/doc.txt"},
        {"file://" + allowed.Path(), ""}, // the folder itself is not inside it
        {"file://" + allowed.Path() + "/../" + std::filesystem::path(outside.Path()).filename().string() +
             "/secret.txt",
         ""},
        {"file://" + allowed.Path() + "/%2e%2e/x", ""},
        {"file://" + allowed.Path() + "/link.txt", ""}, // a link out of the folder
        {"file://" + allowed.Path() + "/missing.txt", ""},
        {"file://" + outside.Path() + "/secret.txt", ""},
        {"file://host" + allowed.Path() + "/doc.txt", ""},
        {"file://" + allowed.Path() + "/doc.txt%00", ""},
        {"file:///etc/passwd", ""},
        {"http://", ""},
        {"http:///x", ""},
        {"ftp://example.org", ""},
        {"javascript:alert(1)", ""},
        {"mailto:a@example.org", ""},
        {"/etc/passwd", ""},
        {"--help", ""},
        {"\"http://example.org\" --new-window", ""},
        {"'http://example.org'", ""},
        {"http://example.org/a b", ""},
        {"http://example.org/\n--x", ""},
        {"", ""},
    };
    for (const SCase& c : cases)
    {
        // Declared inside the loop so that text left over from an earlier case cannot satisfy the
        // checks.
        std::string target, reason;
        const bool ok = AppEngine::GetOpenableTarget(c.text.c_str(), target, reason);
        EXPECT_EQ(ok, !c.target.empty()) << c.text << ": " << reason;
        EXPECT_EQ(target, c.target) << c.text;
        // A reason is given exactly when the address is refused.
        EXPECT_EQ(reason.empty(), ok) << c.text;
    }
    // The loop uses EXPECT rather than ASSERT, so a failing case does not return early and skip
    // this step.
    AppEngine::SetOpenUrlFolders(saved);
}

} // namespace
