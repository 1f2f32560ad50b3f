// Hostile skins: each ends with a clear error, in bounded time and memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkinParserTestSupport.h"

namespace
{

using Velmo::CoreUtilities::CMemMessageLog;
using Velmo::Tests::CTracingSkinParser;
using Velmo::Tests::LogText;

struct SHostileCase
{
    const char* name;
    std::string skin;
    const char* logStart; // some message starts with this
};

class HostileSkins : public testing::TestWithParam<SHostileCase>
{
protected:
    Velmo::Tests::CTemporaryKnownFolders folders;
};

TEST_P(HostileSkins, FailWithAClearError)
{
    const SHostileCase& c = GetParam();
    CMemMessageLog log;
    CTracingSkinParser parser(&log);
    parser.reportUnhandledTags = false;
    parser.SetExpansionLimit(20000);
    EXPECT_FALSE(parser.ParseString(c.skin.c_str()));
    ASSERT_FALSE(log.GetEntries().empty());
    bool found = false;
    for (const auto& entry : log.GetEntries())
        found = found || std::string(entry.text.GetCString()).rfind(c.logStart, 0) == 0;
    EXPECT_TRUE(found) << log.GetEntries().front().text.GetCString() << " (" << log.GetEntries().size() << " messages)";
    EXPECT_LT(parser.trace.size(), 2000000u);
    // The parser is fit for the next document.
    log.ClearMessages();
    parser.trace.clear();
    EXPECT_TRUE(parser.ParseString("<skin><TEMPLATE id='T'><t/></TEMPLATE><T/></skin>")) << LogText(log);
    EXPECT_EQ(parser.trace, "skin t /t /skin");
}

const char* const laughs = "<!DOCTYPE skin [<!ENTITY a 'lol'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
                           "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>]><skin v='&c;'/>";

const SHostileCase hostileCases[] = {
    {"EntityBomb", laughs, "line 1: entity 'a': entity declarations are not allowed in skins"},
    {"ExternalEntity", "<!DOCTYPE skin [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><skin>&x;</skin>",
     "line 1: entity 'x': entity declarations are not allowed in skins"},
    {"ExternalDTD", "<!DOCTYPE skin SYSTEM 'http://127.0.0.1:1/skin.dtd'><skin/>",
     "line 1: external document type definitions are not allowed in skins"},
    {"UndeclaredEntity", "<skin>&x;</skin>", "Fatal error line 1: "},
    {"Truncated", "<skin><a><b x='1'", "Fatal error line 1: "},
    {"InvalidUtf8", "<skin a='\xff\xfe\xc3'/>", "Fatal error line 1: "},
    {"NotXml", "\x01\x02 garbage", "Fatal error line 1: "},
    {"HugeNestedRepeat", "<skin><REPEAT count='65536'><REPEAT count='65536'><a/></REPEAT></REPEAT></skin>",
     "Skin too large: more than 20000 elements and directive iterations"},
    // Empty bodies still cost their iterations.
    {"HugeEmptyNestedRepeat", "<skin><REPEAT count='65536'><REPEAT count='65536'/></REPEAT></skin>",
     "Skin too large: more than 20000 elements and directive iterations"},
    {"HugeRepeatFormula", "<skin><REPEAT count='1000000*1000000'><a/></REPEAT></skin>", "REPEAT: count 2147483647 is outside"},
    {"ExponentialTemplate", "<skin><TEMPLATE id='T'><T/><T/></TEMPLATE><T/></skin>",
     "Skin too large: more than 20000 elements and directive iterations"},
    {"CyclicDefine", "<skin><DEFINE><A base_type='B'/><B base_type='C'/><C base_type='A'/></DEFINE><A/></skin>",
     "A: the definition leads back to itself"},
    {"DeepNesting", std::string("<skin>") + [] {
         std::string deep;
         for (int i = 0; i < 5000; ++i)
             deep += "<d>";
         return deep;
     }(),
     "line 1: elements nested more than 200 levels deep"},
    // Each use nests 150 elements and the next use: stopped long before 128 uses.
    {"DeepTemplateRecursion", [] {
         std::string open, close;
         for (int i = 0; i < 150; ++i)
         {
             open += "<a>";
             close += "</a>";
         }
         return "<skin><TEMPLATE id='T'>" + open + "<T/>" + close + "</TEMPLATE><T/></skin>";
     }(),
     "Elements nested more than 400 levels deep after expansion"},
};

INSTANTIATE_TEST_SUITE_P(Skins, HostileSkins, testing::ValuesIn(hostileCases),
                         [](const testing::TestParamInfo<SHostileCase>& info) { return std::string(info.param.name); });

// Reads `text` with a parser of its own at each "sub" element, joining the budget of the run
// under way, as a skin reads its sub-skins.
struct SSubSkinReader
{
    std::string text;
    CMemMessageLog* log;
    std::vector<Velmo::AppEngine::CSkinParser*> running;
    int runs = 0;
    bool Start(const Velmo::Containers::IConstNamedAttributes&)
    {
        ++runs;
        Velmo::AppEngine::CSkinParser inner(log);
        inner.reportUnhandledTags = false;
        inner.RegisterStartElementHandler("sub", this, &SSubSkinReader::Start);
        inner.JoinRunBudget(running.back()->GetRunBudget());
        running.push_back(&inner);
        const bool result = inner.ParseString(text.c_str());
        running.pop_back();
        return result;
    }
};

// Runs that join a run's budget share it, each costing an inclusion, and nest only so deep.
TEST(SkinParserNestedRuns, SubSkinReadsEndWithinTheOuterRunsBudget)
{
    struct SCase
    {
        const char* text; // read at every "sub" of it
        const char* logStart;
        int maxRuns;
    };
    const SCase cases[] = {
        // Without the shared budget 2^32 reads; with it 80 read and some refused for their depth.
        {"<skin><sub/><sub/></skin>", "Skin too large: more than 20000 elements and directive iterations", 200},
        {"<skin><sub/></skin>", "Sub-skins nested more than 32 levels deep", 33},
    };
    Velmo::Tests::CTemporaryKnownFolders folders;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        CMemMessageLog log;
        CTracingSkinParser parser(&log);
        parser.reportUnhandledTags = false;
        parser.SetExpansionLimit(20000);
        SSubSkinReader reader{c.text, &log, {&parser}};
        parser.RegisterStartElementHandler("sub", &reader, &SSubSkinReader::Start);
        EXPECT_FALSE(parser.ParseString(c.text));
        EXPECT_LE(reader.runs, c.maxRuns);
        bool found = false;
        for (const auto& entry : log.GetEntries())
            found = found || std::string(entry.text.GetCString()).rfind(c.logStart, 0) == 0;
        EXPECT_TRUE(found) << LogText(log);
        // The next run is an outermost one again, with a budget of its own.
        log.ClearMessages();
        parser.trace.clear();
        EXPECT_TRUE(parser.ParseString("<skin><a/></skin>")) << LogText(log);
        EXPECT_EQ(parser.trace, "skin a /a /skin");
    }
}

// At each "item" a parser of its own replays content, joined to the run under way, as a
// collection builds its items; at each "engine" or "worker" the parser that reads it counts one.
struct SItemReplayer
{
    std::vector<Velmo::AppEngine::CSkinParser*> running;
    CMemMessageLog* log;
    int replays = 0;
    int engines = 0;
    int workers = 0;
    bool Item(const Velmo::Containers::IConstNamedAttributes&)
    {
        Velmo::AppEngine::CSkinParser inner(log);
        inner.reportUnhandledTags = false;
        inner.RegisterStartElementHandler("engine", this, &SItemReplayer::Engine);
        inner.JoinRunBudget(running.back()->GetRunBudget());
        running.push_back(&inner);
        const bool ran = inner.RunReplay([&] {
            ++replays;
            inner.DoParseString("<i><a/><engine/></i>");
        });
        running.pop_back();
        return ran;
    }
    bool Engine(const Velmo::Containers::IConstNamedAttributes&)
    {
        const bool charged = running.back()->ChargeScriptEngine();
        engines += charged ? 1 : 0;
        return charged;
    }
    bool Worker(const Velmo::Containers::IConstNamedAttributes&)
    {
        const bool charged = running.back()->ChargeWorkerModel();
        workers += charged ? 1 : 0;
        return charged;
    }
};

TEST(SkinParserNestedRuns, ReplaysScriptEnginesAndWorkerModelsCountAgainstTheLoadsBudget)
{
    struct SCase
    {
        const char* text;
        const char* logStart;
        int maxReplays, engines, workers;
    };
    const SCase cases[] = {
        // Each replay costs an inclusion and its elements: stopped near 20000 / 254.
        {"<skin><REPEAT count='1000'><item/></REPEAT></skin>",
         "Skin too large: more than 20000 elements and directive iterations", 80, -1, 0},
        // Engines of the outer run and of the replays joined to it share one count.
        {"<skin><REPEAT count='40'><item/></REPEAT><REPEAT count='300'><engine/></REPEAT></skin>",
         "Skin too large: more than 256 script engines", 40, 256, 0},
        {"<skin><REPEAT count='100'><worker/></REPEAT></skin>", "Skin too large: more than 16 worker models", 0, 0,
         16},
    };
    Velmo::Tests::CTemporaryKnownFolders folders;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        CMemMessageLog log;
        CTracingSkinParser parser(&log);
        parser.reportUnhandledTags = false;
        parser.SetExpansionLimit(20000);
        SItemReplayer replayer{{&parser}, &log};
        parser.RegisterStartElementHandler("item", &replayer, &SItemReplayer::Item);
        parser.RegisterStartElementHandler("engine", &replayer, &SItemReplayer::Engine);
        parser.RegisterStartElementHandler("worker", &replayer, &SItemReplayer::Worker);
        EXPECT_FALSE(parser.ParseString(c.text));
        EXPECT_LE(replayer.replays, c.maxReplays);
        if (c.engines >= 0)
        {
            EXPECT_EQ(replayer.engines, c.engines);
        }
        EXPECT_EQ(replayer.workers, c.workers);
        bool found = false;
        for (const auto& entry : log.GetEntries())
            found = found || std::string(entry.text.GetCString()).rfind(c.logStart, 0) == 0;
        EXPECT_TRUE(found) << LogText(log);
    }
    // Outside any run a replay has a budget of its own.
    CMemMessageLog log;
    Velmo::AppEngine::CSkinParser alone(&log);
    alone.reportUnhandledTags = false;
    int ran = 0;
    EXPECT_TRUE(alone.RunReplay([&] { ran += alone.DoParseString("<i><a/></i>") ? 1 : 0; })) << LogText(log);
    EXPECT_EQ(ran, 1);
}

// An aborted document leaves no open template use, recorder or local variable behind.
TEST(SkinParserAbort, AFailedDocumentLeavesNoStateForTheNext)
{
    Velmo::Tests::CTemporaryKnownFolders folders;
    CMemMessageLog log;
    CTracingSkinParser parser(&log);
    parser.reportUnhandledTags = false;
    struct SRecorder
    {
        Velmo::AppEngine::CSkinParser* parser;
        bool Start(const Velmo::Containers::IConstNamedAttributes&)
        {
            parser->BeginRecordingContent(this);
            return true;
        }
    } recorder{&parser};
    parser.RegisterStartElementHandler("keep", &recorder, &SRecorder::Start);
    EXPECT_FALSE(parser.ParseString("<skin><TEMPLATE id='T'><w><TEMPLATE_INNER_CONTENT/></w></TEMPLATE>"
                                    "<p><LOCAL_VARIABLE id='l' value='1'/><T><keep><x/>"));
    parser.trace.clear();
    log.ClearMessages();
    EXPECT_TRUE(parser.ParseString("<skin><T/><e v='$l$'/><y/></skin>")) << LogText(log);
    EXPECT_EQ(parser.trace, "skin T /T e(v=$l$) /e y /y /skin");
    void* owner = &parser;
    EXPECT_EQ(parser.EndRecordingContent(&owner), nullptr);
    EXPECT_EQ(owner, nullptr);
}

} // namespace
