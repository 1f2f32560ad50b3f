// MODEL settings, SCRIPT and SCRIPT_OBJECT_CLASS through a model's script engine, the
// script phases of the build, and WORKER_MODEL: a model built on its own thread whose
// objects the loading thread reaches through thread-safe proxies.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Support/ManualThreadInvoker.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Core/RefreshTime.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ConstCurveInfo.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ConstStringInfo.h"
#include "Velmo/DataModel/Objects/ConstSurfaceInfo.h"
#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Function.h"
#include "Velmo/DataModel/ProxyValueUpdate.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using namespace Velmo;
namespace Ids = DataModel::InterfaceIds;

// Records what the model asks of its script engine.
struct SEngine : AppEngine::IAppScriptEngine
{
    // Refers to the factory's list, so engines and their commands append to one ordered record.
    // The tests declare the factory after the model, which destroys it first; nothing may
    // therefore be recorded while the model is torn down.
    std::vector<std::string>& calls;
    bool compiles = true;
    explicit SEngine(std::vector<std::string>& calls) : calls(calls) {}
    void Disconnect() override {}
    bool PreCompile(const AppEngine::IConstAppObjectsDictionary& objects, Core::IMessageLog*) override
    {
        // Looks up two fixed ids to show which objects the dictionary passed in holds. With seen
        // exposed and hidden not, the entry reads "PreCompile seen".
        calls.push_back(std::string("PreCompile ") + (objects.Find("seen") ? "seen" : "-") +
                        (objects.Find("hidden") ? " hidden" : ""));
        return true;
    }
    bool BuildScriptModel(const AppEngine::IConstAppObjectsDictionary& objects, int flag) override
    {
        calls.push_back(std::string("BuildScriptModel ") + (objects.Find("seen") ? "seen" : "-"));
        return true;
    }
    bool CompileScripts(Core::IMessageLog*) override
    {
        calls.push_back("CompileScripts");
        return compiles;
    }
    bool AddScriptFile(const char* path, Core::IMessageLog*) override
    {
        calls.push_back(std::string("File ") + path);
        return true;
    }
    bool AddScriptSource(const char* name, const char* text, Core::IMessageLog*, int line) override
    {
        // Name, line and text go into one string, such as "Source m.model#1 @2: a();", so a single
        // comparison covers how a source is named, where it starts and what it contains.
        calls.push_back(std::string("Source ") + name + " @" + std::to_string(line) + ": " + text);
        return true;
    }
    bool SetObjectClass(const char* id, const char* className) override
    {
        calls.push_back(std::string("Class ") + id + " " + className);
        return true;
    }
    Core::ICommand* AddScriptCommand(const char* text, const char* id, const char*, int) override
    {
        // The command keeps its own copy of the id and text, so it does not depend on how long the
        // caller's pointers last. Executing it only adds an entry such as "Run g react();" to the
        // record.
        struct SRun : Core::ICommand
        {
            std::vector<std::string>& calls;
            std::string text;
            SRun(std::vector<std::string>& calls, std::string text) : calls(calls), text(std::move(text)) {}
            void Execute() override { calls.push_back("Run " + text); }
        };
        return new SRun(calls, std::string(id) + " " + text);
    }
};

// Creates recording engines and owns the list they write to. The compiles flag is copied into an
// engine when it is created, so a test has to set it before the model gets its engine; a later
// change would not reach it.
struct SEngineFactory : AppEngine::IAppScriptEngineFactory
{
    std::vector<std::string> calls;
    bool compiles = true;
    AppEngine::IAppScriptEngine* CreateScriptEngine(const AppEngine::SAppScriptEngineOptions* options) override
    {
        // Null options are recorded as jit=0, the same as a compiler that is switched off.
        calls.push_back(std::string("Create jit=") + (options && options->justInTimeCompiler ? "1" : "0"));
        auto* engine = new SEngine(calls);
        engine->compiles = compiles;
        return engine;
    }
};

// Holds a model together with everything needed to load it. The member order matters: parser,
// model and factory take the addresses of members declared above them, and destruction runs in
// reverse, so each one goes before the things it points to. Work queued for the loading thread
// waits until a test calls RunPending on the invoker.
struct SWorkerTestModel
{
    Tests::CManualThreadInvoker invoker; // the loading (UI) thread's
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    AppEngine::CSkinModel model{nullptr, &invoker};
    AppEngine::CSkinModelFactory factory{&log, &parser, &model, nullptr};
    Tests::CTemporaryFolder folder;
    bool ok = false;

    SWorkerTestModel() { model.SetMessageLog(&log); }
    // Writes the body over the previous m.model and parses it into the same model, so objects from
    // an earlier call are still there when a test loads again. The result is also kept in ok.
    bool Load(const std::string& body, bool preParse = false)
    {
        folder.WriteFile("m.model", "<MODEL>" + body + "</MODEL>");
        return ok = factory.ParseModel((folder / "m.model").c_str(), preParse);
    }
    template <class I>
    I* Find(const char* id, const char* interfaceId)
    {
        Runtime::IDynamicObject* object = model.GetObjects().Find(id);
        return object ? static_cast<I*>(object->GetInterface(interfaceId)) : nullptr;
    }
    DataModel::ICaptureParam* Param(const char* id) { return Find<DataModel::ICaptureParam>(id, Ids::CaptureParam); }
    // Used for parameters the tests only read, such as the result of a FORMULA_PARAM.
    DataModel::IConstCaptureParam* ConstParam(const char* id)
    {
        return Find<DataModel::IConstCaptureParam>(id, Ids::ConstCaptureParam);
    }
    // Joins the entries of one type in the order they were logged. The tests find errors under
    // type 0, reports about an absent script engine under 1 and the build phases under 2.
    std::string Messages(int type) const
    {
        std::string text;
        for (const auto& entry : log.GetEntries())
            if (entry.type == type)
                text += std::string(text.empty() ? "" : " | ") + entry.text.GetCString();
        return text;
    }
};

TEST(ModelSettings, RefreshPeriodsAliveAndScriptOptions)
{
    SWorkerTestModel m;
    SEngineFactory engines;
    m.model.SetScriptEngineFactory(&engines);
    ASSERT_TRUE(m.Load("<PARAM id='level'/><CURVE_FROM_PARAM_OVER_TIME id='meter' param_id='level'/>"
                       "<CURVE_FROM_PARAM_OVER_TIME id='scope' param_id='level'/>"))
        << m.Messages(0);
    auto refreshOf = [&](const char* id) {
        return m.Find<Core::IRefreshTime>(id, Ids::RefreshTime)->GetRefreshTime();
    };
    // Taken before any period is set, so the first case can show that meter_refresh_time alone
    // leaves scope unchanged.
    const int initial = refreshOf("scope");

    // A second document over the same model: its MODEL element sets the periods of the
    // objects already there.
    struct SCase
    {
        const char* attributes;
        int meter, scope;
    } cases[] = {{"meter_refresh_time='10'", 10, initial}, {"refresh_time_ms='40' meter_refresh_time='12'", 12, 40}};
    // In the second case both attributes are present: scope takes the general 40, while meter
    // takes the more specific 12.
    for (const SCase& c : cases)
    {
        m.folder.WriteFile("s.model", std::string("<MODEL ") + c.attributes + " script_jit_enabled='0'/>");
        EXPECT_TRUE(m.factory.ParseModel((m.folder / "s.model").c_str(), false)) << m.Messages(0);
        EXPECT_EQ(refreshOf("meter"), c.meter) << c.attributes;
        EXPECT_EQ(refreshOf("scope"), c.scope) << c.attributes;
    }
    ASSERT_NE(m.model.GetScriptEngine(), nullptr);
    // The first load has no scripts and no jit attribute. Had it already created an engine, the
    // front entry would read jit=1, so this also shows that the engine was made only after the
    // setting was known.
    EXPECT_EQ(engines.calls.front(), "Create jit=0");

    DataModel::ICaptureParam* alive = m.Param("alive");
    ASSERT_NE(alive, nullptr);
    EXPECT_EQ(alive->GetValue(), 1);
    // The text comes back as an array the caller owns and has to release with delete[].
    char* text = alive->GetValueAsText();
    EXPECT_STREQ(text, "alive");
    delete[] text;
    // The parameter alive is tied to the model's enabled state: writing 0 disables the model and
    // writing 1 enables it again.
    alive->SetValue(0);
    EXPECT_FALSE(m.model.IsEnabled());
    alive->SetValue(1);
    EXPECT_TRUE(m.model.IsEnabled());
}

TEST(ScriptTags, WithoutAnEngineTheyReportAndTheRestBuilds)
{
    SWorkerTestModel m;
    m.model.SetScriptEngineFactory(nullptr);
    // The first two elements are well formed and are only reported under type 1. The SCRIPT with
    // neither src nor script is the one error, and it fails the parse. The parameter a comes after
    // all three and must still be built.
    EXPECT_FALSE(m.Load("<SCRIPT script='x = 1;'/><SCRIPT_OBJECT_CLASS object_id='a' class_name='C'/><SCRIPT/>"
                        "<PARAM id='a' default='0.5'/>"));
    EXPECT_EQ(m.Messages(1), "SCRIPT: current engine does not supports scripts. | "
                             "SCRIPT_OBJECT_CLASS: current engine does not supports scripts.");
    EXPECT_EQ(m.Messages(0), "SCRIPT: missing mandatory src attribute. | Fatal error: model parsing failed");
    ASSERT_NE(m.Param("a"), nullptr);
    EXPECT_TRUE(m.model.IsEnabled());
}

TEST(ScriptTags, SourcesFilesAndClassesReachTheEngineAndTheBuildCompiles)
{
    SWorkerTestModel m;
    SEngineFactory engines;
    m.model.SetScriptEngineFactory(&engines);
    m.folder.WriteFile("lib/helpers.as", "int v = $depth$;");
    m.folder.WriteFile("lib/plain.as", "void f() {}");
    const std::string model = (m.folder / "m.model");
    const std::string helpers = (m.folder / "lib/helpers.as");
    // The line breaks in this body are counted. An inline script's line starts from 0 at the MODEL
    // tag, so a() after two breaks is recorded as @2 and b() after three as @3.
    ASSERT_TRUE(m.Load("<VARIABLE id='depth' value='3'/>\n"
                       "<PARAM id='seen' exposed='1'/><PARAM id='hidden'/>\n"
                       "<SCRIPT script='a();'/>\n<SCRIPT script='b();'/>"
                       "<SCRIPT src='lib/helpers.as' preprocess='1'/><SCRIPT src='lib/helpers.as' preprocess='true'/>"
                       "<SCRIPT src='lib/plain.as'/><SCRIPT src=''/>"
                       "<SCRIPT_OBJECT_CLASS object_id='seen' class_name='Knob'/>"))
        << m.Messages(0);
    // Inline scripts are numbered under the model file's path and preprocessed files under their
    // own, so helpers.as used twice gets two distinct names. Preprocessing turns $depth$ into the
    // variable's value 3. The plain file keeps its bare path, and the SCRIPT with an empty src
    // leaves neither an entry nor an error.
    const std::vector<std::string> expected = {
        "Create jit=1",
        "Source " + model + "#1 @2: a();",
        "Source " + model + "#2 @3: b();",
        "Source " + helpers + "#1 @0: int v = 3;",
        "Source " + helpers + "#2 @0: int v = 3;",
        "Source " + (m.folder / "lib/plain.as") + " @0: void f() {}",
        "Class seen Knob",
        "PreCompile seen",
        "BuildScriptModel seen",
        "CompileScripts",
    };
    // The order is part of the check: sources and classes reach the engine first, then come
    // pre-compiling, building and compiling. The absence of "hidden" in the PreCompile entry shows
    // that parameters which are not exposed are left out of that dictionary.
    EXPECT_EQ(engines.calls, expected);
    // Keeps only the type 2 messages that mention scripts, so other progress text cannot disturb
    // the comparison. What remains has to follow the same order as the engine calls above.
    std::vector<std::string> phases;
    for (const auto& entry : m.log.GetEntries())
        if (entry.type == 2 && std::string(entry.text.GetCString()).find("Script") != std::string::npos)
            phases.emplace_back(entry.text.GetCString());
    EXPECT_EQ(phases, (std::vector<std::string>{"Pre-Compiling Script Model...", "Building Script Model...",
                                                "Compiling Scripts..."}));
}

TEST(ScriptTags, FailingCompilationOrAnUnreadableSourceFailsButLinksAreMade)
{
    SWorkerTestModel m;
    SEngineFactory engines;
    engines.compiles = false;
    m.model.SetScriptEngineFactory(&engines);
    m.folder.WriteFile("huge.as", "");
    // One byte over the limit is enough to be refused, and resizing the empty file avoids writing
    // 16 MiB of text.
    std::filesystem::resize_file(m.folder / "huge.as", AppEngine::MaxHandlerTextFileSize + 1);
    EXPECT_FALSE(m.Load("<SCRIPT src='missing.as' preprocess='1'/><SCRIPT src='huge.as' preprocess='1'/>"
                        "<PARAM id='a' max='1' default='0.5'/><PARAM id='b' max='1'/><PARAM_LINK from='a' to='b'/>"));
    EXPECT_EQ(m.Messages(0), "Failed to open file '" + (m.folder / "missing.as") + "' | Failed to load file '" +
                                 (m.folder / "huge.as") + "': larger than 16 MiB | Fatal error: model parsing failed");
    // The parameter b has no default of its own, so 0.5 can only have come through the PARAM_LINK;
    // links are made even though the build fails.
    EXPECT_EQ(m.Param("b")->GetValue(), 0.5);
    // Compilation is still attempted after two sources could not be read. Its false result adds no
    // message of its own to the errors above.
    EXPECT_EQ(engines.calls.back(), "CompileScripts");
}

TEST(ScriptTags, ScriptFilesComeOnlyAsRegularFilesFromTheSkinsFolder)
{
    SWorkerTestModel m;
    SEngineFactory engines;
    m.model.SetScriptEngineFactory(&engines);
    Tests::CTemporaryFolder outside;
    // The call s() in this text is the marker searched for in the engine's record at the end.
    outside.WriteFile("secret.as", "void s() {}");
    // The link lies in the skin's folder while its target does not, so the check has to resolve
    // links; comparing the path as written would accept it.
    ASSERT_EQ(symlink((outside / "secret.as").c_str(), (m.folder / "link.as").c_str()), 0);
    // Opening a pipe for reading blocks while it has no writer, so the kind of file has to be
    // settled before any read, or this test would hang.
    ASSERT_EQ(mkfifo((m.folder / "pipe.as").c_str(), 0600), 0);
    std::filesystem::create_directory(m.folder / "lib");
    const std::string refused = "' is outside the skin's folder and the product's data folder";
    const std::string notRegular = "': not a regular file (a folder, pipe or device is never read)";
    // The relative case climbs out with "../" and relies on both temporary folders having the same
    // parent. Its message shows the resolved path, equal to that of the absolute case, whereas
    // link.as is reported under its own path and not its target's.
    struct
    {
        std::string src;
        std::string message;
    } cases[] = {
        {outside / "secret.as", "SCRIPT: '" + (outside / "secret.as") + refused},
        {"../" + std::filesystem::path(outside.Path()).filename().string() + "/secret.as",
         "SCRIPT: '" + (outside / "secret.as") + refused},
        {"link.as", "SCRIPT: '" + (m.folder / "link.as") + refused},
        {"pipe.as", "Failed to load file '" + (m.folder / "pipe.as") + notRegular},
        {"lib", "Failed to load file '" + (m.folder / "lib") + notRegular},
    };
    for (const auto& c : cases)
    {
        // The cases share one model and one log, so earlier messages are cleared before each load.
        m.log.ClearMessages();
        EXPECT_FALSE(m.Load("<SCRIPT src='" + c.src + "'/>")) << c.src;
        EXPECT_EQ(m.Messages(0), c.message + " | Fatal error: model parsing failed");
    }
    // The engine's record is not cleared between cases, so this one search covers all five loads.
    for (const auto& call : engines.calls)
        EXPECT_EQ(call.find("s()"), std::string::npos) << call;
}

TEST(ParamTags, ValueFormatStringAndValueChangedScript)
{
    SWorkerTestModel m;
    SEngineFactory engines;
    m.model.SetScriptEngineFactory(&engines);
    m.model.GetScriptEngine();
    ASSERT_TRUE(m.Load("<PARAM id='g' max='10' default='2.5' value_format='.2' on_value_changed_script='react();'/>"))
        << m.Messages(0);
    // The format is an object of its own under the parameter's id. Its value reads back in the
    // short form of the attribute, ".2", while the default in its info is the full printf format
    // "%.2f".
    auto* format = m.Find<DataModel::ICaptureString>("g.value_format", Ids::CaptureString);
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format->GetValue(), ".2");
    EXPECT_STREQ(format->GetInfo().GetDefaultValue(), "%.2f");
    // Copies the text before releasing the array, and turns null into an empty string because
    // std::string cannot be built from a null pointer.
    auto text = [&] {
        char* value = m.Param("g")->GetValueAsText();
        const std::string result = value != nullptr ? value : "";
        delete[] value;
        return result;
    };
    EXPECT_EQ(text(), "2.50");
    // A format that cannot be used, such as "x", reads back empty and shows 2.5 without fixed
    // decimals, just as an empty one does. ".3" gives 2.500, and the plus in "+.1" is kept and
    // puts a sign in front: +2.5.
    struct SCase
    {
        const char* written;
        const char* readBack;
        const char* shown;
    } cases[] = {{".3", ".3", "2.500"}, {"x", "", "2.5"}, {"+.1", "+.1", "+2.5"}, {"", "", "2.5"}};
    for (const SCase& c : cases)
    {
        format->SetValue(c.written);
        EXPECT_STREQ(format->GetValue(), c.readBack) << c.written;
        EXPECT_EQ(text(), c.shown) << c.written;
    }
    // Starting from 2.5, the writes 3, 3 and 4 change the value twice, so the repeated 3 runs no
    // script. A total of 2 also shows that neither the load nor the format changes ran one.
    m.Param("g")->SetValue(3);
    m.Param("g")->SetValue(3);
    m.Param("g")->SetValue(4);
    EXPECT_EQ(std::count(engines.calls.begin(), engines.calls.end(), "Run g react();"), 2);
}

// Shared by the worker tests. The formula doubles w, so a write to w has a known answer in f; the
// animated link and the recorder give the worker's thread work of its own. REQUIRED_OBJECTS names
// f, hist and label, which no other element refers to, so they are built even where only named
// objects are made.
const char* const workerDocument = "<MODEL><PARAM id='w' max='10' default='1'/><PARAM id='w2' max='10'/>"
                                   "<FORMULA_PARAM id='f' formula='w*2' max='20'/>"
                                   "<PARAM_ANIMATED_LINK from='w' to='w2' duration_ms='5' refresh_time_ms='1'/>"
                                   "<CURVE_FROM_PARAM_OVER_TIME id='hist' param_id='w' refresh_time_ms='1'/>"
                                   "<STRING id='label' default='worker'/>"
                                   "<REQUIRED_OBJECTS object_ids='f;hist;label'/></MODEL>";

TEST(WorkerModel, BuiltOnItsThreadAndReachedThroughProxies)
{
    SWorkerTestModel m;
    m.folder.WriteFile("work/worker.model", workerDocument);
    ASSERT_TRUE(m.Load("<WORKER_MODEL src='work/worker.model' id='worker'/>"
                       "<PARAM id='mirror' max='20'/><PARAM_LINK from='worker.f' to='mirror'/>"))
        << m.Messages(0);
    EXPECT_EQ(m.Messages(0), "");
    DataModel::ICaptureParam* w = m.Param("worker.w");
    DataModel::IConstCaptureParam* f = m.ConstParam("worker.f");
    ASSERT_TRUE(w && f && m.Find<DataModel::ICaptureString>("worker.label", Ids::CaptureString));
    // Entries are proxies: the objects themselves live on the worker's thread.
    EXPECT_NE(dynamic_cast<DataModel::IProxyValueUpdate*>(w), nullptr);
    // The worker's w defaults to 1 and f doubles it, so 2 is already there before any pending call
    // has run.
    EXPECT_EQ(f->GetValue(), 2);
    // A read through the proxy needs no delivery, but what the link carries into mirror arrives
    // with the loading thread's pending calls. The same holds below: f reads 8 right after w
    // becomes 4, and mirror follows once RunPending has been called.
    m.invoker.RunPending();
    EXPECT_EQ(m.Param("mirror")->GetValue(), 2);
    w->SetValue(4);
    EXPECT_EQ(f->GetValue(), 8);
    m.invoker.RunPending();
    EXPECT_EQ(m.Param("mirror")->GetValue(), 8);
}

TEST(WorkerModel, FailuresReportAndLeaveNoWorkerBehind)
{
    // In errors, "$" stands for the temporary folder, whose path is known only at run time. A null
    // skips the exact comparison, and only the message about the worker that could not be created
    // is looked for.
    struct SCase
    {
        const char* element;
        const char* errors;
    } cases[] = {
        {"<WORKER_MODEL/>", "cannot create worker model, src field is empty"},
        {"<WORKER_MODEL src='none.model'/>",
         "$/none.model: file does not exist | cannot create worker model from '$/none.model'"},
        {"<WORKER_MODEL src='worker.model' imported_models='nothing'/>",
         "nothing: Unknown identifier (object does not exist). | cannot create worker model from '$/worker.model'"},
        {"<WORKER_MODEL src='worker.model' imported_models='taken'/>",
         "taken: Unknown model identifier (wrong object type). | "
         "cannot create worker model from '$/worker.model'"},
        // The worker's "w" is taken in the loading model: nothing of the worker is entered.
        {"<PARAM id='w'/><WORKER_MODEL src='worker.model'/>",
         "'w' : this object identifier already exists, use another identifier. | "
         "cannot create worker model from '$/worker.model'"},
        {"<PARAM id='wk.w'/><WORKER_MODEL src='worker.model' id='wk'/>",
         "'wk.w' : this object identifier already exists, use another identifier. | "
         "cannot create worker model from '$/worker.model'"},
        {"<PARAM id='wk'/><WORKER_MODEL src='worker.model' id='wk'/>",
         "'wk' : this object identifier already exists, use another identifier. | "
         "cannot create worker model from '$/worker.model'"},
        {"<WORKER_MODEL src='broken.model'/>", nullptr},
        // A document naming itself: refused one level down, not built without end.
        {"<WORKER_MODEL src='m.model'/>", nullptr},
    };
    for (const SCase& c : cases)
    {
        // Each case gets a fresh model, since objects left by a failed load would collide with the
        // ids of the next one.
        SWorkerTestModel m;
        m.folder.WriteFile("worker.model", workerDocument);
        // The faulty link comes before f, so the checks below can tell whether anything built
        // after the error was still entered into the loading model.
        m.folder.WriteFile("broken.model", "<MODEL><PARAM_LINK from='x'/><PARAM id='f'/></MODEL>");
        EXPECT_FALSE(m.Load(std::string("<PARAM id='taken'/>") + c.element)) << c.element;
        std::string errors = c.errors != nullptr ? c.errors : "";
        // The search restarts at the beginning after each replacement, which ends only as long as
        // the folder's path contains no "$" itself.
        for (std::size_t at = errors.find('$'); at != std::string::npos; at = errors.find('$'))
            errors.replace(at, 1, m.folder.Path());
        if (c.errors != nullptr)
            EXPECT_EQ(m.Messages(0), errors + " | Fatal error: model parsing failed") << c.element;
        else
            EXPECT_NE(m.Messages(0).find("cannot create worker model from '"), std::string::npos) << c.element;
        // Only the worker documents declare f, so finding it, plain or under the wk prefix, would
        // mean a worker was partly entered. The parameter taken belongs to the loading model and
        // has to survive the failure.
        EXPECT_EQ(m.model.GetObjects().Find("f"), nullptr) << c.element;
        EXPECT_EQ(m.model.GetObjects().Find("wk.f"), nullptr) << c.element;
        EXPECT_NE(m.Param("taken"), nullptr);
    }
}

// Workers publish their objects under their ids, with an entry for each worker's model: two
// that both hold "w" live side by side, links reach them by the full name, and a worker
// that imports another sees it the same way.
TEST(WorkerModel, ObjectsArePublishedUnderTheWorkersId)
{
    SWorkerTestModel m;
    m.folder.WriteFile("worker.model", workerDocument);
    // This document uses a.f without declaring it. The imported_models='a' on the reader's element
    // brings it in, under the same full name it has in the loading model.
    m.folder.WriteFile("reader.model",
                       "<MODEL><PARAM id='copy' max='20'/><PARAM_LINK from='a.f' to='copy'/></MODEL>");
    ASSERT_TRUE(m.Load("<WORKER_MODEL src='worker.model' id='a'/><WORKER_MODEL src='worker.model' id='b'/>"
                       "<WORKER_MODEL src='reader.model' id='r' imported_models='a'/>"
                       "<PARAM id='mirror' max='20'/><PARAM_LINK from='b.f' to='mirror'/>"))
        << m.Messages(0);
    EXPECT_EQ(m.Messages(0), "");
    // The worker's id itself is an entry that offers the model interface. That is what
    // imported_models needs; a plain parameter in its place is refused as the wrong object type.
    for (const char* name : {"a", "b", "r"})
    {
        Runtime::IDynamicObject* entry = m.model.GetObjects().Find(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_NE(entry->GetInterface(AppEngine::ISkinModel::InterfaceId), nullptr) << name;
    }
    for (const char* name : {"a.w", "b.w", "a.label", "b.hist", "r.copy"})
        EXPECT_NE(m.model.GetObjects().Find(name), nullptr) << name;
    // The short names have to stay free in the loading model; otherwise a and b, built from the
    // same document, would collide on w.
    for (const char* name : {"w", "f", "label", "copy"})
        EXPECT_EQ(m.model.GetObjects().Find(name), nullptr) << name;

    // The two workers get different values, so the doubled results 8 and 6 would expose a write or
    // a link that reached the wrong one.
    m.Param("a.w")->SetValue(4);
    m.Param("b.w")->SetValue(3);
    EXPECT_EQ(m.ConstParam("a.f")->GetValue(), 8);
    EXPECT_EQ(m.ConstParam("b.f")->GetValue(), 6);
    // The link of the loading model and the one of the importing worker follow on their threads.
    DataModel::IConstCaptureParam* copy = m.ConstParam("r.copy");
    ASSERT_NE(copy, nullptr);
    // Polls for at most 500 rounds of 2 ms, about one second. The mirror moves when this thread
    // runs its pending calls, while copy is changed on the reader's thread and only needs time to
    // pass.
    for (int i = 0; i < 500 && (m.Param("mirror")->GetValue() != 6 || copy->GetValue() != 8); ++i)
    {
        m.invoker.RunPending();
        usleep(2000);
    }
    EXPECT_EQ(m.Param("mirror")->GetValue(), 6);
    EXPECT_EQ(copy->GetValue(), 8);
}

// The loading thread writes and reads worker objects through their proxies while the
// worker's thread runs its timers, an animated link and a recorder over the same objects.
TEST(WorkerModel, ProxiesStayConsistentWhileTheWorkerChangesItsObjects)
{
    SWorkerTestModel m;
    m.folder.WriteFile("worker.model", workerDocument);
    // This worker has no id, so its objects are entered under their plain names, w and w2 instead
    // of a prefixed form.
    ASSERT_TRUE(m.Load("<WORKER_MODEL src='worker.model'/><PARAM id='mirror' max='20'/>"
                       "<PARAM_LINK from='w2' to='mirror'/>"))
        << m.Messages(0);
    DataModel::ICaptureParam* w = m.Param("w");
    DataModel::IConstCaptureParam* f = m.ConstParam("f");
    DataModel::IConstCaptureParam* w2 = m.ConstParam("w2");
    auto* hist = m.Find<DataModel::IConstCaptureCurve>("hist", Ids::ConstCaptureCurve);
    ASSERT_TRUE(w && f && w2 && hist);
    for (int i = 0; i < 400; ++i)
    {
        const double value = i % 10;
        w->SetValue(value);
        // The read of f has to reflect the write made just before it, 14 after a 7, whatever the
        // worker's thread is doing in between.
        ASSERT_EQ(f->GetValue(), 2 * value);
        // The animation may be anywhere on its way to the latest w, so only the range of the
        // written values, within 0 to 10, can be checked.
        const double moving = w2->GetValue();
        EXPECT_TRUE(moving >= 0 && moving <= 10) << moving;
        // Which sample the recorder has taken by now depends on timing, so the curve is held to
        // the same range.
        const double recorded = hist->GetValue().Evaluate(-0.001);
        EXPECT_TRUE(recorded >= 0 && recorded <= 10) << recorded;
        m.invoker.RunPending();
    }
    // The animated link keeps moving w2 on the worker's thread for a few milliseconds after
    // the last write. A read of w2 fetches its newest value, while the mirror holds only what
    // was delivered: wait until the animation reached w, then deliver the rest.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The last write was 399 % 10 = 9, and w2 has to arrive there. If it stalls, the deadline ends
    // the loop and the assertion after it reports the failure instead of the test hanging.
    while (w2->GetValue() != w->GetValue() && std::chrono::steady_clock::now() < deadline)
    {
        m.invoker.RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(w2->GetValue(), w->GetValue());
    // The worker may have posted its final update after the loop's last RunPending; without this
    // call mirror could still hold an earlier step of the animation.
    m.invoker.RunPending();
    EXPECT_EQ(m.Param("mirror")->GetValue(), w2->GetValue());
}

} // namespace
