/*
 * Checks the factory that turns model markup into a live model: the names its pre-parse pass
 * records, its action registries, the phases of a build and a few helper functions. Documents are
 * written to a temporary file and parsed from there, while the build tests queue commands or add
 * objects by hand and call BuildModel directly. Results are read from return values, from the
 * model's name filters and object sets, and from the message log, where type 0 holds errors and
 * type 2 progress lines. The progress lines double as a record of which phases ran and in what
 * order.
 */
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/Scripting/AppScriptEngineImpl.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/Runtime/TypeInfo.h"

namespace
{

using namespace Velmo;
using AppEngine::CSkinModelFactory;

std::string Messages(const CoreUtilities::CMemMessageLog& log, int type)
{
    std::string text;
    for (const auto& entry : log.GetEntries())
        if (entry.type == type)
            text += std::string(text.empty() ? "" : " | ") + entry.text.GetCString();
    return text;
}

// An action type whose factories and actions count themselves.
struct SCounts
{
    int factoriesDestroyed = 0;
    int actionsCreated = 0;
};

class CCountingAction : public AppEngine::CBaseCustomAction
{
public:
    void Execute() override {}
    bool Connect(AppEngine::IAppModelConnect&) override { return true; }
    void Disconnect() override {}
};

// Each destruction adds to a shared counter, which is how the tests tell whether a registry
// deleted a factory it was given. The counter is held by reference, so the SCounts must be
// declared before, and outlive, whatever owns the factories.
class CCountingFactory : public AppEngine::CBaseCustomActionFactory
{
public:
    explicit CCountingFactory(SCounts& counts) : counts(counts) {}
    ~CCountingFactory() override { ++counts.factoriesDestroyed; }
    ICustomActionFactory* Clone() const override { return new CCountingFactory(counts); }
    AppEngine::ICustomAction* CreateAction(const Containers::IConstNamedAttributes&) override
    {
        ++counts.actionsCreated;
        return new CCountingAction();
    }

private:
    SCounts& counts;
};

class CBoolCommand : public CSkinModelFactory::BoolCommand
{
public:
    CBoolCommand(std::function<bool()> body) : body(std::move(body)) {}
    bool Execute() override { return body(); }

private:
    std::function<bool()> body;
};

struct SFixture
{
    // Declared first because the parser is constructed with a pointer to it; members are destroyed
    // in reverse order, so the log also outlives the parser.
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    AppEngine::CSkinModel model{nullptr, nullptr};
    Tests::CTemporaryFolder folder;

    // Wraps the body in the root element and writes it under a fixed name, so a second call in one
    // test replaces the first document.
    std::string Write(const std::string& body)
    {
        folder.WriteFile("m.model", "<MODEL>" + body + "</MODEL>");
        return folder / "m.model";
    }
};

TEST(SkinModelFactory, SetsTheSystemVariablesAndKeepsTheParsersOwn)
{
    SFixture f;
    f.parser.SetVariable("HOST_VAR", "7");
    f.parser.SetVariable("_VUIML_VERSION_", "old");
    CSkinModelFactory factory(&f.log, &f.parser, &f.model, nullptr);

    char max[400];
    std::snprintf(max, sizeof max, "%f", DBL_MAX);
    EXPECT_EQ(std::string(factory.GetVariables().GetValue("_PARAM_MAX_")), max);
    // The largest double has 309 digits before the point; %f adds the point and six decimals. The
    // 316 characters fit the buffer of 400 with their terminator.
    EXPECT_EQ(std::string(max).size(), 309u + 7u);
    // This is 2 to the power 53, up to which a double can hold each whole number exactly.
    EXPECT_STREQ(factory.GetVariables().GetValue("_PARAM_MAX_INT_"), "9007199254740992");
    EXPECT_STREQ(factory.GetVariables().GetValue("_VUIML_VERSION_"), "2.7.4");

    // The variables reach the parser in the next pass.
    f.parser.SetVariable("HOST_VAR", "changed");
    // The factory took the parser's variables when it was constructed and hands its own set over
    // at the pass, so the value changed directly on the parser just before is overridden: a, then
    // 7, then x, gives a7x.
    factory.SetVariable("MINE", "x");
    const std::string path = f.Write("<REQUIRED_OBJECTS object_ids=\"a$HOST_VAR$$MINE$\"/>");
    EXPECT_TRUE(factory.PreParseModel(path.c_str()));
    EXPECT_TRUE(f.model.GetRequiredNames().IsExposed("a7x"));
}

// Two registries are at work, one for built-in types and one for the application's, and a lookup
// prefers the application's. When the last argument is true, ownership passes with the call even
// if it fails: a refused factory is deleted at once, so the caller must not touch it afterwards.
TEST(SkinModelFactory, ActionRegistriesRefuseEmptyAndTakenNamesAndPreferTheApplications)
{
    SFixture f;
    SCounts counts;
    {
        CSkinModelFactory factory(&f.log, &f.parser, &f.model, nullptr);
        auto* first = new CCountingFactory(counts);
        // The model's own "LoadURL" is there from the start; a host replaces it.
        EXPECT_FALSE(factory.RegisterBuiltInActionFactory("LoadURL", new CCountingFactory(counts), true));
        EXPECT_EQ(counts.factoriesDestroyed, 1);
        EXPECT_TRUE(factory.RegisterActionFactory("LoadURL", first, true));
        EXPECT_EQ(factory.FindActionFactory("LoadURL")->GetFactory(), first);

        EXPECT_FALSE(factory.RegisterActionFactory("LoadURL", new CCountingFactory(counts), true));
        EXPECT_EQ(counts.factoriesDestroyed, 2); // the refused owned one
        EXPECT_EQ(factory.FindActionFactory("LoadURL")->GetFactory(), first);
        // An empty name and a null name are refused alike, and each call deletes the factory it
        // was handed, which takes the count from 2 to 4.
        EXPECT_FALSE(factory.RegisterActionFactory("", new CCountingFactory(counts), true));
        EXPECT_FALSE(factory.RegisterActionFactory(nullptr, new CCountingFactory(counts), true));
        EXPECT_EQ(counts.factoriesDestroyed, 4);
        // Handed over with false, it stays the caller's after the refusal, so the count does not
        // move until the scope ends.
        CCountingFactory unowned(counts);
        EXPECT_FALSE(factory.RegisterActionFactory("LoadURL", &unowned, false));
        EXPECT_EQ(counts.factoriesDestroyed, 4);
        EXPECT_EQ(factory.FindActionFactory("Nothing"), nullptr);

        // Clones: owned, serving no model factory.
        CSkinModelFactory item(&f.log, &f.parser, &f.model, nullptr);
        item.CloneActionFactories(factory.GetActionFactories());
        const AppEngine::CCustomActionFactoryEntry* clone = item.FindActionFactory("LoadURL");
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone->GetFactory(), first);
        EXPECT_EQ(clone->GetModelFactory(), nullptr);
    }
    // + the unowned one going out of scope, the registered one and its clone
    EXPECT_EQ(counts.factoriesDestroyed, 4 + 1 + 1 + 1);
}

// What the pre-parse pass records: names the object filter and the script filter accept.
struct SPreParseCase
{
    // Becomes the suffix of the test's name, so it must be unique in the table and hold just
    // letters, digits and underscores.
    const char* name;
    const char* body;
    std::vector<const char*> objects;
    std::vector<const char*> notObjects;
    std::vector<const char*> scripts;
    bool ok;
    const char* errors;
};

class SkinModelFactoryPreParse : public testing::TestWithParam<SPreParseCase>
{
};

TEST_P(SkinModelFactoryPreParse, RecordsWhatTheDocumentNames)
{
    const SPreParseCase& c = GetParam();
    SFixture f;
    SCounts counts;
    CSkinModelFactory factory(&f.log, &f.parser, &f.model, nullptr);
    // Makes Custom a known action type for the row that uses it; without this, that row would fail
    // as an unknown type, as Nope does.
    factory.RegisterActionFactory("Custom", new CCountingFactory(counts), true);
    const std::string path = f.Write(c.body);
    EXPECT_EQ(factory.PreParseModel(path.c_str()), c.ok);
    EXPECT_EQ(factory.IsPreParsed(), c.ok);
    for (const char* name : c.objects)
        EXPECT_TRUE(f.model.GetRequiredNames().IsExposed(name)) << name;
    for (const char* name : c.notObjects)
        EXPECT_FALSE(f.model.GetRequiredNames().IsExposed(name)) << name;
    for (const char* name : c.scripts)
        EXPECT_TRUE(f.model.GetExposedNames().IsExposed(name)) << name;
    EXPECT_EQ(Messages(f.log, 0), c.errors);
    EXPECT_EQ(Messages(f.log, 2), "Pre-Parsing the model...");
}

// Declaring an object does not record its id; another element naming it, or a persistent or
// exposed flag set to exactly true or 1, does. Formulas contribute the identifiers they use,
// except the free variables, x for a curve and x and y for a surface: shape(x)*level gives shape
// and level. A formula parameter without an id contributes nothing. Errors do not stop the pass:
// later is still recorded after the unknown action type, and q after two bad formulas, whose
// messages start with the id or, lacking one, the tag name.
const SPreParseCase preParseCases[] = {
    {"UnnamedParamIsNotNeeded", "<PARAM id=\"p\"/><PARAM id=\"q\" persistent=\"1\"/><PARAM id=\"r\" exposed=\"true\"/>",
     {"q", "r"}, {"p"}, {"r"}, true, ""},
    {"FlagsOnlyTrueOrOne", "<STRING id=\"s\" persistent=\"yes\"/><CURVE id=\"c\" exposed=\"TRUE\"/>", {}, {"s", "c"},
     {}, true, ""},
    {"ListsKeepBlankPiecesAndDropEmptyOnes", "<REQUIRED_OBJECTS object_ids=\"a;;b\" param_ids=\" c\"/>",
     {"a", "b", " c"}, {"c", ""}, {}, true, ""},
    {"Selectors", "<PARAM_SELECTOR object_ids=\"x;y\" param_ids=\"sel\"/><STRING_SELECTOR string_ids=\"s1\"/>",
     {"x", "y", "sel", "s1"}, {}, {}, true, ""},
    {"ValueParams",
     "<CURVE_VALUE_PARAM id=\"v\" curve_id=\"c\" x_param_id=\"x\"/>"
     "<SURFACE_VALUE_PARAM surface_id=\"s\" x_param_id=\"sx\" y_param_id=\"sy\"/>"
     "<PARAM_ANIMATOR param_id=\"pa\"/><SURFACE_FROM_CURVE_OVER_TIME curve_id=\"ct\"/>",
     {"c", "x", "s", "sx", "sy", "pa", "ct"}, {"v"}, {}, true, ""},
    {"ExposedAndScriptsReachBothFilters",
     "<EXPOSED_OBJECTS object_ids=\"e1;e2\"/><SCRIPT requires=\"r1\"/><ACTION type=\"Script\" requires=\"r2\"/>",
     {"e1", "e2", "r1", "r2"}, {}, {"e1", "e2", "r1", "r2"}, true, ""},
    {"GroupMembersAndFlags", "<GROUP id=\"g\" object_ids=\"m1;m2\" persistent=\"1\"/>", {"g", "m1", "m2"}, {}, {},
     true, ""},
    {"OpenUrlNamesItsStringUnlessQuoted",
     "<FUNCTION_INVOKE_ACTION function=\"OpenUrl\" arg_url=\"urlString\"/>"
     "<FUNCTION_INVOKE_ACTION function=\"OpenUrl\" arg_url=\"'http://x'\"/>"
     "<FUNCTION_INVOKE_ACTION function=\"Other\" arg_url=\"other\"/>",
     {"urlString"}, {"'http://x'", "other"}, {}, true, ""},
    {"RegisteredActionType", "<ACTION type=\"Custom\" id=\"act\" persistent=\"1\"/>", {"act"}, {}, {}, true, ""},
    {"UnknownActionType", "<ACTION type=\"Nope\" id=\"a\"/><REQUIRED_OBJECTS object_ids=\"later\"/>", {"later"}, {}, {},
     false, "Nope: unkown action type"},
    {"FormulaIds",
     "<FORMULA_PARAM id=\"f\" formula=\"gain*2+offset\" persistent=\"1\"/>"
     "<FORMULA_CURVE id=\"c\" formula=\"shape(x)*level\"/>"
     "<FORMULA_SURFACE id=\"s\" formula=\"mix(x,y)+depth\"/>"
     "<FORMULA_PARAM formula=\"unnamed\"/>",
     {"gain", "offset", "f", "shape", "level", "mix", "depth"}, {"x", "y", "unnamed", "c"}, {}, true, ""},
    {"InvalidFormulas",
     "<FORMULA_CURVE id=\"c\" formula=\"2*(\"/><ACTION_TRIGGER action_id=\"a\" condition_formula=\"+\"/>"
     "<FORMULA_PARAM id=\"p\" formula=\"q\"/>",
     {"a", "q"}, {}, {}, false,
     "c: cannot create object (invalid formula) | ACTION_TRIGGER: cannot create object (invalid formula)"},
    {"TriggerDependencies",
     "<ACTION_TRIGGER action_id=\"act\" event_id=\"e1;e2\" event_ids=\"e3\" condition_formula=\"armed>0\" "
     "requires=\"r\"/>",
     {"act", "e1", "e2", "e3", "armed", "r"}, {}, {"r"}, true, ""},
    {"TimerIsSkippedSilently", "<TIMER id=\"t\"/><WORKER_MODEL id=\"w\"/>", {}, {"t", "w"}, {}, true, ""},
};

INSTANTIATE_TEST_SUITE_P(Texts, SkinModelFactoryPreParse, testing::ValuesIn(preParseCases),
                         [](const testing::TestParamInfo<SPreParseCase>& info) { return std::string(info.param.name); });

// A factory building a model of its own gives it the script engine's factory, in place of
// any it had; one building a collection item (into a target model) leaves the item's alone.
TEST(SkinModelFactory, AModelOfItsOwnGetsTheScriptEnginesFactory)
{
    // Its address is what the cases compare, so returning no engine is enough.
    struct SNoEngines : AppEngine::IAppScriptEngineFactory
    {
        AppEngine::IAppScriptEngine* CreateScriptEngine(const AppEngine::SAppScriptEngineOptions*) override
        {
            return nullptr;
        }
    } own;
    AppEngine::IAppScriptEngineFactory* const scripts = &AppEngineAngelScript::CASAppScriptEngineFactory::Instance();
    // Without a target model the script engine's factory replaces whatever was set; with one, the
    // earlier pointer stays, null included.
    const struct
    {
        bool target;
        AppEngine::IAppScriptEngineFactory* before;
        AppEngine::IAppScriptEngineFactory* after;
    } cases[] = {{false, nullptr, scripts}, {false, &own, scripts}, {true, nullptr, nullptr}, {true, &own, &own}};
    for (const auto& c : cases)
    {
        CoreUtilities::CMemMessageLog log;
        AppEngine::CSkinParser parser(&log);
        AppEngine::CSkinModel main(nullptr, nullptr), model(nullptr, nullptr);
        model.SetScriptEngineFactory(c.before);
        {
            // Constructing the factory is enough to make the assignment, and destroying it must
            // not undo it, so the check comes after the inner scope.
            CSkinModelFactory factory(&log, &parser, &model, c.target ? &main : nullptr);
        }
        // The setter returns the previous pointer, so it serves as the getter here, and it clears
        // the model's pointer at the same time.
        EXPECT_EQ(model.SetScriptEngineFactory(nullptr), c.after) << c.target << " " << (c.before != nullptr);
        EXPECT_EQ(main.SetScriptEngineFactory(nullptr), nullptr);
    }
}

TEST(SkinModelFactory, ParseModelFailsWithOneFatalMessageWhenThePreParseFails)
{
    SFixture f;
    CSkinModelFactory factory(&f.log, &f.parser, &f.model, nullptr);
    const std::string path = f.Write("<ACTION type=\"Nope\" id=\"a\"/>");
    // True runs the pre-parse first. Its failure ends the parse, so the log gets the specific
    // error, then one closing fatal line, and the model stays disabled.
    EXPECT_FALSE(factory.ParseModel(path.c_str(), true));
    EXPECT_EQ(Messages(f.log, 0), "Nope: unkown action type | Fatal error: model parsing failed");
    EXPECT_FALSE(f.model.IsEnabled());
}

TEST(SkinModelFactory, MainPassWithoutPreParseAcceptsEverythingAndBuildsInItsPhases)
{
    SFixture f;
    CSkinModelFactory factory(&f.log, &f.parser, &f.model, nullptr);
    f.folder.WriteFile("m.model", "<MODEL id=\"main\"><REQUIRED_OBJECTS object_ids=\"a\"/></MODEL>");
    EXPECT_TRUE(factory.ParseModel((f.folder / "m.model").c_str(), false));
    EXPECT_STREQ(f.model.GetId(), "main");
    // With no pre-parse there are no collected names to filter by, so the filter lets a name
    // through instead of rejecting it.
    EXPECT_TRUE(f.model.GetRequiredNames().IsExposed("anything"));
    // REQUIRED_OBJECTS matters to the pre-parse; the main pass skips it with a progress message
    // and not an error, so parsing still succeeds.
    EXPECT_EQ(Messages(f.log, 2), "Parsing the model... | Skipping 'REQUIRED_OBJECTS': unknown tag | "
                                  "Pre-Linking objects (managing dynamic collections)... | "
                                  "Pre-Compiling Collections... | Storing objects information... | "
                                  "Setting up collections count... | Linking objects... | "
                                  "Executing Post Build Commands | Cleaning...");
    EXPECT_EQ(Messages(f.log, 0), "");
    EXPECT_TRUE(f.model.IsEnabled());
}

TEST(SkinModelFactory, BuildRunsEveryPhaseInOrderAndEmptiesTheLists)
{
    SFixture f;
    CSkinModelFactory factory(&f.log, &f.parser, &f.model, nullptr);
    std::string order;
    auto step = [&order](const char* name, bool result) {
        // The name and result are captured by value because the command runs later, inside
        // BuildModel, after this lambda has returned; order is captured by reference and must
        // outlive the build.
        return new CBoolCommand([&order, name, result] {
            order += name;
            return result;
        });
    };
    // Queued in nearly the reverse of the running order, so the expected string shows that the
    // phase decides when a command runs. The order of adding matters within a phase, as L1 before
    // L2.
    factory.AddPostBuildCommand(step("P", true));
    factory.AddLinkCommand(step("L1", false)); // a failed link: the others still run
    factory.AddLinkCommand(step("L2", true));
    factory.AddCollectionCountCommand(step("C", true));
    factory.AddPreLinkCommand(step("R", true));
    EXPECT_FALSE(factory.BuildModel());
    // The collection counts are skipped once the result is false; here it is true until
    // linking.
    EXPECT_EQ(order, "RCL1L2P");
    order.clear();
    // The first build emptied the lists and its failure does not carry over, so a build with
    // nothing queued succeeds.
    EXPECT_TRUE(factory.BuildModel());
    EXPECT_EQ(order, "");

    // A failed pre-link skips the collection counts but not the links.
    factory.AddPreLinkCommand(step("R", false));
    factory.AddCollectionCountCommand(step("C", true));
    factory.AddLinkCommand(step("L", true));
    EXPECT_FALSE(factory.BuildModel());
    EXPECT_EQ(order, "RL");
}

TEST(SkinModelFactory, BuildStoresPersistentAndScriptObjects)
{
    SFixture f;
    CSkinModelFactory factory(&f.log, &f.parser, &f.model, nullptr);
    ASSERT_TRUE(f.model.AddParam("kept", new DataModel::Objects::CCaptureParam(), nullptr, 1));
    ASSERT_TRUE(f.model.AddParam("plain", new DataModel::Objects::CCaptureParam(), nullptr, 1));
    // The two name sets live in different places: persistent names in the factory, exposed names
    // in the model. Each decides what the build stores in the matching object set, so kept goes to
    // the persistent objects and plain to the exposed ones.
    factory.GetPersistentNames().Expose("kept");
    f.model.GetExposedNames().Expose("plain");
    EXPECT_TRUE(factory.BuildModel());
    EXPECT_NE(f.model.GetPersistentObjects().Find("kept"), nullptr);
    EXPECT_EQ(f.model.GetPersistentObjects().Find("plain"), nullptr);
    EXPECT_NE(f.model.GetExposedObjects().Find("plain"), nullptr);
    // The persistent names are cleared by the build.
    EXPECT_FALSE(factory.GetPersistentNames().IsExposed("kept"));
}

TEST(SkinModelFactory, ItemBuildPublishesIntoTheTargetModelWithoutModelWidePhases)
{
    SFixture f;
    AppEngine::CSkinModel item(nullptr, nullptr);
    CSkinModelFactory factory(&f.log, &f.parser, &item, &f.model);
    // An item is filtered by the target model's required names; the addresses match, so names
    // added there later count for the item too.
    EXPECT_EQ(factory.GetObjectFilter(), &f.model.GetRequiredNames());
    ASSERT_TRUE(item.AddParam("item.gain", new DataModel::Objects::CCaptureParam(), nullptr, 1));
    EXPECT_TRUE(factory.BuildModel());
    EXPECT_NE(f.model.GetObjects().Find("item.gain"), nullptr);
    // No line about pre-compiling collections appears, unlike in the main pass above. Enabling
    // touches the item but leaves the target as it was.
    EXPECT_EQ(Messages(f.log, 2), "Pre-Linking objects (managing dynamic collections)... | "
                                  "Storing objects information... | Setting up collections count... | "
                                  "Linking objects... | Executing Post Build Commands | Cleaning...");
    EXPECT_TRUE(item.IsEnabled());
    EXPECT_FALSE(f.model.IsEnabled());

    // A partial item build skips storing and enabling.
    CoreUtilities::CMemMessageLog partialLog;
    AppEngine::CSkinModel partialItem(nullptr, nullptr);
    CSkinModelFactory partial(&partialLog, &f.parser, &partialItem, &f.model);
    partial.SetPartialBuild(true);
    EXPECT_TRUE(partial.BuildModel());
    // The reverse of the full item build: collections are pre-compiled, while objects are not
    // stored and the item stays disabled.
    EXPECT_EQ(Messages(partialLog, 2), "Pre-Linking objects (managing dynamic collections)... | "
                                       "Pre-Compiling Collections... | Setting up collections count... | "
                                       "Linking objects... | Executing Post Build Commands | Cleaning...");
    EXPECT_FALSE(partialItem.IsEnabled());
}

TEST(SkinModelFactoryServices, IdListsAndQuotedLiterals)
{
    SFixture f;
    CSkinModelFactory factory(&f.log, &f.parser, &f.model, nullptr);
    AppEngine::CSkinModelExposure names(0);
    factory.AddIdList("a;;b; c", &names);
    for (const char* name : {"a", "b", " c"}) // pieces are not trimmed
        EXPECT_TRUE(names.IsExposed(name)) << name;
    EXPECT_FALSE(names.IsExposed("c"));
    EXPECT_FALSE(names.IsExposed("")); // the empty piece goes to the set, which drops it
    EXPECT_EQ(names.GetNamesCount(), 3u);
    // Passing a set keeps the pieces out of the model's required names; passing null sends them
    // there instead.
    EXPECT_FALSE(f.model.GetRequiredNames().IsExposed("a"));
    factory.AddIdList("x", nullptr);
    EXPECT_TRUE(f.model.GetRequiredNames().IsExposed("x"));

    // A literal needs both quotes as separate characters: two quotes form an empty literal, one
    // quote alone does not count, and neither does null or empty text.
    const std::pair<const char*, bool> literals[] = {
        {"'", false}, {"''", true}, {"'http://a'", true}, {"'a", false}, {"a'", false}, {"", false}, {nullptr, false}};
    for (const auto& [text, quoted] : literals)
        EXPECT_EQ(AppEngine::IsQuotedLiteral(text), quoted) << (text ? text : "(null)");

    EXPECT_STREQ(Runtime::TTypeInfo<DataModel::IConstCaptureParam>::GetInstance().GetName(), "IConstCaptureParam");
    EXPECT_STREQ(Runtime::TTypeInfo<DataModel::IConstCaptureParam>::GetInstance().GetId(),
                 "{99671D9A-E4F3-4fd8-BCCD-6F28E23A6B3F}");
    EXPECT_STREQ(Runtime::TTypeInfo<DataModel::Objects::IConstParamInfo>::GetInstance().GetName(), "IConstParamInfo");
    EXPECT_STREQ(Runtime::TTypeInfo<DataModel::Objects::IConstParamInfo>::GetInstance().GetId(),
                 "{DFBF1DCC-A091-49ea-A2A0-6A347FDEB201}");
}

TEST(SkinModelFactoryServices, PersistentAndExposedFlags)
{
    SFixture f;
    CSkinModelFactory factory(&f.log, &f.parser, &f.model, nullptr);
    Containers::CNamedAttributes attributes;
    attributes.SetValue("persistent", "1");
    attributes.SetValue("exposed", "true");
    factory.ProcessPersistentAndExposed("p", attributes);
    EXPECT_TRUE(factory.GetPersistentNames().IsExposed("p"));
    EXPECT_TRUE(f.model.GetExposedNames().IsExposed("p"));

    // After a pre-parse the pre-parse handlers have exposed what they had to.
    const std::string path = f.Write("");
    ASSERT_TRUE(factory.PreParseModel(path.c_str()));
    factory.ProcessPersistentAndExposed("q", attributes);
    EXPECT_TRUE(factory.GetPersistentNames().IsExposed("q"));
    EXPECT_FALSE(f.model.GetExposedNames().IsExposed("q"));
    // A null id must simply be tolerated; the check is that the call returns.
    factory.ProcessPersistentAndExposed(nullptr, attributes);
}

TEST(SkinModelFactoryServices, ReadTextFileReportsAndCaps)
{
    Tests::CTemporaryFolder folder;
    folder.WriteFile("empty.txt");
    // The explicit length keeps the zero byte and the c after it; built from the literal alone,
    // the string would end at ab. Reading must return all 4 bytes.
    folder.WriteFile("text.txt", std::string("ab\0c", 4));
    folder.WriteFile("huge.txt");
    std::filesystem::resize_file(folder / "huge.txt", AppEngine::MaxHandlerTextFileSize + 1);
    folder.WriteFile("limit.txt");
    std::filesystem::resize_file(folder / "limit.txt", AppEngine::MaxHandlerTextFileSize);

    struct SCase
    {
        std::string path;
        bool ok;
        // Without a value, a successful call must leave no text at all; reading an empty file
        // gives that and not an empty string.
        std::optional<std::size_t> size;
        std::string error;
    };
    // The folder and /dev/zero are refused by kind, not by size: /dev/zero never reaches an end,
    // so a loop reading until the end would not finish. That path ties the test to Unix-like
    // systems.
    const SCase cases[] = {
        {folder / "empty.txt", true, std::nullopt, ""},
        {folder / "text.txt", true, 4, ""},
        {folder / "limit.txt", true, AppEngine::MaxHandlerTextFileSize, ""},
        {folder / "missing.txt", false, std::nullopt, "Failed to open file '" + folder / "missing.txt" + "'"},
        {folder / "huge.txt", false, std::nullopt,
         "Failed to load file '" + folder / "huge.txt" + "': larger than 16 MiB"},
        {folder.Path(), false, std::nullopt,
         "Failed to load file '" + folder.Path() + "': not a regular file (a folder, pipe or device is never read)"},
        {"/dev/zero", false, std::nullopt,
         "Failed to load file '/dev/zero': not a regular file (a folder, pipe or device is never read)"},
    };
    for (const SCase& c : cases)
    {
        CoreUtilities::CMemMessageLog log;
        // Starting from old text proves that reading an empty file clears the argument instead of
        // leaving it alone.
        std::optional<std::string> text = std::string("stale");
        EXPECT_EQ(AppEngine::ReadTextFile(c.path.c_str(), text, &log), c.ok) << c.path;
        if (c.ok)
        {
            ASSERT_EQ(text.has_value(), c.size.has_value()) << c.path;
            if (text)
            {
                EXPECT_EQ(text->size(), *c.size);
            }
        }
        EXPECT_EQ(Messages(log, 0), c.error);
    }
}

} // namespace
