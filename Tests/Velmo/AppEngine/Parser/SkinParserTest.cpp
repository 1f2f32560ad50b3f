// Parse runs of the skin parser: files and inclusion, handlers, recorded content, contexts,
// template instances, the expanded-XML writer, and hostile documents.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "SkinParserTestSupport.h"
#include "Velmo/AppEngine/Parser/SkinParserToXmlString.h"
#include "Velmo/AppEngine/Parser/TemplateParser.h"

namespace
{

using Velmo::AppEngine::CSkinParser;
using Velmo::AppEngine::CSkinParserContext;
using Velmo::AppEngine::CTemplateParser;
using Velmo::AppEngine::IParsedTemplate;
using Velmo::AppEngine::IParsedTemplateInstance;
using Velmo::Containers::CNamedAttributes;
using Velmo::Containers::IConstNamedAttributes;
using Velmo::CoreUtilities::CMemMessageLog;
using Velmo::Tests::CTracingSkinParser;
using Velmo::Tests::LogText;

// Runs small skins, written to a temporary folder or given as strings, through a parser that turns
// each element left without a handler into a text trace. The tests then compare that trace, the
// logged messages and the returned result with exact expected values. A failed directive or
// handler makes the parse return false while later elements are often still dispatched, so result
// and trace are checked separately. The log collects messages across runs, so tests clear it
// between parses whose messages they compare in full. The log is declared before the parser, which
// holds a pointer to it, and so outlives it.
class SkinParserTest : public testing::Test
{
protected:
    Velmo::Tests::CTemporaryKnownFolders folders;
    Velmo::Tests::CTemporaryFolder skins;
    CMemMessageLog log;
    CTracingSkinParser parser{&log};
};

TEST_F(SkinParserTest, IncludesReadFilesWithTheirCurrentFileVariables)
{
    // The plain INCLUDE does not count for INCLUDE_ONCE: the first INCLUDE_ONCE still reads the
    // part and only the second is skipped, which gives two "p" elements from three directives. The
    // "after" element checks that _FILE_ names main.xml again once the inclusions have returned.
    // The last INCLUDE parses its unescaped content attribute as markup.
    skins.WriteFile("main.xml", "<skin><m f='$_FILE_$' d='$_DIR_$'/><INCLUDE file='sub/part.xml'/>"
                                "<INCLUDE_ONCE file='sub/part.xml'/><INCLUDE_ONCE file='sub/part.xml'/>"
                                "<after f='$_FILE_$'/><INCLUDE file='none.xml' ignore_missing='true'/>"
                                "<INCLUDE content='&lt;c/&gt;'/></skin>");
    skins.WriteFile("sub/part.xml", "<p f='$_FILE_$' d='$_DIR_$'/>");
    parser.reportUnhandledTags = false;
    EXPECT_TRUE(parser.ParseFile((skins / "main.xml").c_str())) << LogText(log);
    const std::string main = skins / "main.xml";
    const std::string part = skins / "sub/part.xml";
    const std::string dir = skins.Path() + "/";
    EXPECT_EQ(parser.trace, "skin m(d=" + dir + ",f=" + main + ") /m p(d=" + dir + "sub/,f=" + part + ") /p p(d=" + dir +
                                "sub/,f=" + part + ") /p after(f=" + main + ") /after c /c /skin");
    // The run leaves nothing behind.
    EXPECT_STREQ(parser.GetBaseDirectory(), "");
    EXPECT_EQ(parser.GetVariables().GetValue("_FILE_"), nullptr);
}

TEST_F(SkinParserTest, MissingFilesAndEarlierFailuresMakeIncludesFail)
{
    // The value 'True' with a capital T does not switch ignore_missing on, so the missing file is
    // an error here, unlike the lower-case 'true' in the test above. The parse goes on after it:
    // "ok" is still traced although the final result is false.
    skins.WriteFile("main.xml", "<skin><INCLUDE file='none.xml' ignore_missing='True'/><INCLUDE file='ok.xml'/></skin>");
    skins.WriteFile("ok.xml", "<ok/>");
    parser.reportUnhandledTags = false;
    EXPECT_FALSE(parser.ParseFile((skins / "main.xml").c_str()));
    EXPECT_EQ(LogText(log), "E:" + skins / "none.xml" + ": file does not exist");
    EXPECT_EQ(parser.trace, "skin ok /ok /skin");
    // The next check compares the whole log, so the message of the first run has to go.
    log.ClearMessages();
    EXPECT_FALSE(parser.ParseFile((skins / "absent.xml").c_str()));
    EXPECT_EQ(LogText(log), "E:" + skins / "absent.xml" + ": file does not exist");
}

TEST_F(SkinParserTest, SelfInclusionStopsAtTheDepthLimitNamingTheFile)
{
    skins.WriteFile("self.xml", "<s><INCLUDE file='self.xml'/></s>");
    parser.reportUnhandledTags = false;
    // The outermost file counts as a level too: 64 elements come from the parsed file and 63
    // nested inclusions, and the next inclusion is refused with the path of the file it asked for.
    EXPECT_FALSE(parser.ParseFile((skins / "self.xml").c_str()));
    EXPECT_EQ(LogText(log), "E:" + skins / "self.xml" + ": inclusion nested more than 64 levels deep");
    // The elements carry no attributes, so no path gets into the trace and a slash can only come
    // from an end tag.
    EXPECT_EQ(std::count(parser.trace.begin(), parser.trace.end(), '/'), 64); // one end tag per level
}

TEST_F(SkinParserTest, UnknownTagsAreReportedAndHandlersReplaceEachOther)
{
    int first = 0;
    int second = 0;
    // Both methods count their calls through a pointer, so the totals outlive any change of
    // registration. Start adds 1 and fails only on fail='1'. Refuse adds 100 and fails, which lets
    // a single total show which of the two methods ran.
    struct SCounter
    {
        int* count;
        bool Start(const IConstNamedAttributes& attributes)
        {
            ++*count;
            return !attributes.AttributeEquals("fail", "1");
        }
        bool Refuse(const IConstNamedAttributes&)
        {
            *count += 100;
            return false;
        }
    };
    SCounter a{&first};
    SCounter b{&second};
    parser.RegisterStartElementHandler("w", &a, &SCounter::Start);
    // The second registration for a name replaces the first instead of joining it, so only the
    // counter of b moves.
    parser.RegisterStartElementHandler("w", &b, &SCounter::Start);
    EXPECT_FALSE(parser.RegisterStartElementHandler(nullptr, &a, &SCounter::Start));
    // Reporting of unhandled tags is still on here, hence the messages for "skin" and both "u"
    // elements. The failing "w" makes the result false but does not stop the parse, because the
    // "u" elements after it are still reported.
    EXPECT_FALSE(parser.ParseString("<skin><w/><w fail='1'/><u><u/></u></skin>"));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(LogText(log), "I:Skipping 'skin': unknown tag | I:Skipping 'u': unknown tag | I:Skipping 'u': unknown tag");
    // ResetHandlers drops them; the directives stay.
    parser.ResetHandlers();
    parser.reportUnhandledTags = false;
    EXPECT_TRUE(parser.ParseString("<skin><VARIABLE id='v' value='1'/><w v='$v$'/></skin>"));
    EXPECT_EQ(second, 2);
    // After a reset the handler registered then runs, whatever was registered for the name
    // before: the same object and method, another object, another method of the same one.
    struct SCase
    {
        SCounter* object;
        bool (SCounter::*method)(const IConstNamedAttributes&);
        bool parsed;
        int first, second;
    };
    // The totals run on from the checks above, where first is 0 and second is 2. Step one raises
    // second to 3, step two raises first to 1, Refuse takes it to 101 and the last Start to 102.
    // The order of the steps therefore matters.
    for (const SCase& step : {SCase{&b, &SCounter::Start, true, 0, 3}, SCase{&a, &SCounter::Start, true, 1, 3},
                              SCase{&a, &SCounter::Refuse, false, 101, 3}, SCase{&a, &SCounter::Start, true, 102, 3}})
    {
        parser.ResetHandlers();
        // This parse looks "w" up while no handler exists. A lookup result kept from it, or from
        // before the reset, would show in the totals after the next registration.
        EXPECT_TRUE(parser.ParseString("<skin><w/></skin>")); // nothing handles it between
        parser.RegisterStartElementHandler("w", step.object, step.method);
        EXPECT_EQ(parser.ParseString("<skin><w/></skin>"), step.parsed);
        EXPECT_EQ(first, step.first);
        EXPECT_EQ(second, step.second);
    }
}

// A template that uses itself stops at 128 live instances.
TEST_F(SkinParserTest, SelfInstantiationStopsAt128Instances)
{
    parser.reportUnhandledTags = false;
    // Each instance emits one "t" element and then instantiates T again, until the limit refuses
    // the next one. The refusal is logged as a warning, yet the parse returns false.
    EXPECT_FALSE(parser.ParseString("<skin><TEMPLATE id='T'><t/><T/></TEMPLATE><T/></skin>"));
    EXPECT_EQ(LogText(log), "W:Recursion detected: 'T has been recursively instantiated more than 128 times.");
    // An element "t" leaves "t /t" in the trace, so the letter appears twice per instance; "skin"
    // does not contain it and the template's own tags are not traced.
    EXPECT_EQ(std::count(parser.trace.begin(), parser.trace.end(), 't'), 2 * 128);
}

// Recording keeps the content of an element for a later replay into another parser with
// the first one's context.
TEST_F(SkinParserTest, RecordedContentReplaysWithTheSavedContext)
{
    // Starts recording at the start tag of "keep" and collects the result at its end tag, together
    // with a context holding the variables, definitions and templates known at that point. Both
    // results are owned here, so they can be replayed after the parse has finished.
    struct SOwner
    {
        CSkinParser* parser;
        std::unique_ptr<IParsedTemplate> recorded;
        std::unique_ptr<CSkinParserContext> context;
        bool Start(const IConstNamedAttributes&)
        {
            parser->BeginRecordingContent(this);
            parser->BeginRecordingContent(nullptr); // ignored: recordings do not nest
            return true;
        }
        bool End()
        {
            void* owner = nullptr;
            recorded.reset(parser->EndRecordingContent(&owner));
            context.reset(parser->CreateContext(CSkinParserContext::ContextAll));
            // The owner handed back must be the one from the first Begin call. Had the nested call
            // with null taken effect, this would return false and fail the parse.
            return owner == this;
        }
    } owner{&parser, nullptr, nullptr};
    parser.RegisterStartElementHandler("keep", &owner, &SOwner::Start);
    parser.RegisterEndElementHandler("keep", &owner, &SOwner::End);
    parser.reportUnhandledTags = false;
    EXPECT_TRUE(parser.ParseString("<skin><VARIABLE id='v' value='V'/><DEFINE><D base_type='d'/></DEFINE>"
                                   "<TEMPLATE id='T'><t/></TEMPLATE><keep><D a='$v$'/><T/>"
                                   "<REPEAT count='2'><r i='$index$$v$'/></REPEAT></keep><after/></skin>"));
    // Nothing inside "keep" is dispatched while it is recorded, and "keep" itself has handlers, so
    // neither shows up in the trace.
    EXPECT_EQ(parser.trace, "skin after /after /skin");
    ASSERT_TRUE(owner.recorded);

    CMemMessageLog replayLog;
    CTracingSkinParser replay(&replayLog);
    replay.reportUnhandledTags = false;
    // The second parser has never seen v, D or T. Without the restored context the replay could
    // not resolve them.
    replay.RestoreContext(*owner.context);
    CNamedAttributes parameters;
    // Variables and directives are worked out during the replay, not while recording: D becomes
    // its base element "d" with a=V, and the REPEAT yields i=0V and then i=1V.
    std::unique_ptr<IParsedTemplateInstance> instance(owner.recorded->CreateInstance(parameters, replay));
    EXPECT_EQ(owner.recorded->GetInstancesCount(), 1u);
    EXPECT_TRUE(instance->Resume());
    instance.reset();
    EXPECT_EQ(owner.recorded->GetInstancesCount(), 0u);
    EXPECT_EQ(replay.trace, "d(a=V,base_type=d) /d t /t r(i=0V) /r r(i=1V) /r");
    EXPECT_EQ(LogText(replayLog), "");
}

// An instance stops at the inner-content point two elements deep and resumes there.
TEST_F(SkinParserTest, InstancesSuspendAtTheInnerContentAndResume)
{
    CTemplateParser recorder("TEMPLATE", "TEMPLATE_INNER_CONTENT", &log);
    CNamedAttributes attributes;
    attributes.SetValue("id", "T");
    // Attributes other than the id act as parameter defaults: p keeps "default" because the
    // instance does not supply it, while q comes only from the instance.
    attributes.SetValue("p", "default");
    ASSERT_TRUE(recorder.BeginTemplate(attributes));
    CNamedAttributes none;
    CNamedAttributes withParameter;
    withParameter.SetValue("v", "$p$-$q$");
    // The recorder is fed by hand with the calls a parser would make, so the nesting must balance:
    // the inner content lies within b, which lies within a.
    recorder.RecordStartElement("a", withParameter);
    recorder.RecordStartElement("b", none);
    recorder.RecordStartElement("TEMPLATE_INNER_CONTENT", none);
    recorder.RecordEndElement("TEMPLATE_INNER_CONTENT");
    recorder.RecordEndElement("b");
    recorder.RecordEndElement("a");
    recorder.RecordStartElement("c", none);
    recorder.RecordEndElement("c");
    recorder.EndTemplate();

    IParsedTemplate* parsed = recorder.GetTemplates().Find("T");
    ASSERT_NE(parsed, nullptr);
    CNamedAttributes given;
    given.SetValue("q", "given");
    std::unique_ptr<IParsedTemplateInstance> instance(parsed->CreateInstance(given, parser));
    EXPECT_EQ(parser.trace, "");
    // Creating the instance emits nothing; the first Resume does. False means that it stopped at
    // the inner content with a and b still open, and true from the second call means that it ran
    // to its end.
    EXPECT_FALSE(instance->Resume());
    EXPECT_EQ(parser.trace, "a(v=default-given) b");
    char* expanded = nullptr;
    // Names that are not parameters, such as $r$, stay in the text unchanged. The caller owns the
    // returned array and frees it with delete[].
    instance->ExpandText("$p$/$q$/$r$", &expanded);
    EXPECT_STREQ(expanded, "default/given/$r$");
    delete[] expanded;
    EXPECT_TRUE(instance->Resume());
    EXPECT_EQ(parser.trace, "a(v=default-given) b /b /a c /c");
    // A suspended instance deleted early emits nothing more.
    parser.trace.clear();
    instance.reset(parsed->CreateInstance(given, parser));
    EXPECT_FALSE(instance->Resume());
    // Deleting the instance does not close a and b, so a caller that gives up early gets no end
    // tags for them. The instance count still drops to zero.
    instance.reset();
    EXPECT_EQ(parser.trace, "a(v=default-given) b");
    EXPECT_EQ(parsed->GetInstancesCount(), 0u);
    EXPECT_EQ(recorder.GetTemplates().Remove("none"), nullptr);
}

TEST_F(SkinParserTest, NumberAndFileAttributes)
{
    CNamedAttributes attributes;
    attributes.SetValue("n", "2.5e1");
    attributes.SetValue("f", "3*2");
    attributes.SetValue("bad", "3*");
    attributes.SetValue("i", " -7");
    attributes.SetValue("image", "img/knob.png");
    double value = 1;
    EXPECT_TRUE(parser.EvaluateNumberAttribute(attributes, "n", value));
    EXPECT_EQ(value, 25);
    EXPECT_TRUE(parser.EvaluateNumberAttribute(attributes, "f", value));
    EXPECT_EQ(value, 6);
    // An absent attribute counts as success and leaves the value alone, so callers can preset a
    // default. Here the 6 from the formula before it remains.
    EXPECT_TRUE(parser.EvaluateNumberAttribute(attributes, "absent", value));
    EXPECT_EQ(value, 6);
    EXPECT_FALSE(parser.EvaluateNumberAttribute(attributes, "bad", value));
    int integer = 1;
    EXPECT_TRUE(parser.EvaluateIntAttribute(attributes, "i", integer));
    EXPECT_EQ(integer, -7);
    EXPECT_EQ(LogText(log), "E:Line 0:'3*' is an invalid formula.");

    // Only the mask image exists on disk, which separates the lookups below. GetFileAttribute
    // builds the knob_hover.png path without needing the file, whereas the two Find calls return a
    // path only for an existing file and null otherwise.
    skins.WriteFile("img/knob_mask.png");
    parser.SetBaseDirectory((skins.Path() + "/").c_str());
    std::unique_ptr<char[]> path(parser.GetFileAttribute(attributes, "image", "_hover", "_hover"));
    EXPECT_EQ(std::string(path.get()), skins / "img/knob_hover.png");
    path.reset(parser.FindDerivedFileAttribute(attributes, {"image"}, {"_mask"}));
    EXPECT_EQ(std::string(path.get()), skins / "img/knob_mask.png");
    path.reset(parser.FindFileAttribute(attributes, {"image", "_pushed"}));
    EXPECT_EQ(path, nullptr); // knob_pushed.png does not exist
}

// Build-time scripts come only from files under the skin's folder (or the product's data
// folders), never from skin text given in memory; their "#include"s stay in those folders.
TEST_F(SkinParserTest, BuildTimeScriptsOnlyFromTheSkinsFolder)
{
    parser.SetRootElementName("skin");
    parser.reportUnhandledTags = false;
    // The variable's script uses a function from build.as, which takes its constant from size.as,
    // included relative to the scripts folder. With size 21, twice gives 42 and the variable
    // becomes "w42".
    skins.WriteFile("inside/main.xml", "<skin build_time_script_include='scripts/build.as'>"
                                       "<VARIABLE id='v' script='return \"w\" + twice(size);'/><m v='$v$'/></skin>");
    skins.WriteFile("inside/scripts/build.as", "#include 'size.as'\nint twice(int x) { return 2 * x; }\n");
    skins.WriteFile("inside/scripts/size.as", "const int size = 21;\n");
    EXPECT_TRUE(parser.ParseFile((skins / "inside/main.xml").c_str())) << LogText(log);
    EXPECT_EQ(parser.trace, "skin(build_time_script_include=scripts/build.as) m(v=w42) /m /skin");

    skins.WriteFile("inside/bad.xml", "<skin build_time_script_include='scripts/bad.as'/>");
    // Three steps up from inside/scripts lead above the temporary skins folder, so the include is
    // refused.
    skins.WriteFile("inside/scripts/bad.as", "#include '../../../etc/passwd'\n");
    EXPECT_FALSE(parser.ParseFile((skins / "inside/bad.xml").c_str()));
    EXPECT_NE(LogText(log).find("Cannot include '../../../etc/passwd': outside the allowed folders"), std::string::npos)
        << LogText(log);
    log.ClearMessages();

    skins.WriteFile("outside/main.xml", "<skin build_time_script_include='../../etc/build.as'/>");
    EXPECT_FALSE(parser.ParseFile((skins / "outside/main.xml").c_str()));
    // Two steps up from the "outside" folder reach the parent of the skins folder, so the expected
    // path is built by cutting off the last part of the skins path. The test creates no file
    // there, yet the message is about the folder and not about a missing file.
    const std::string outside = skins.Path().substr(0, skins.Path().rfind('/')) + "/etc/build.as";
    EXPECT_EQ(LogText(log),
              "E:" + outside + ": build-time scripts are only read from the skin's folder or the product's data folders");
    log.ClearMessages();
    skins.WriteFile("inside/error.xml", "<skin><VARIABLE id='v' script='return missing;'/></skin>");
    EXPECT_FALSE(parser.ParseFile((skins / "inside/error.xml").c_str()));
    // The position counts from 1 within the script text: "return " takes seven characters, so the
    // unknown symbol starts at column 8.
    EXPECT_EQ(LogText(log), "E:Error: No matching symbol 'missing' in _LocalScript_(1:8)") << LogText(log);
    log.ClearMessages();
    EXPECT_FALSE(parser.ParseString("<skin><VARIABLE id='v' script='1+1'/></skin>"));
    EXPECT_EQ(LogText(log), "E:v: build-time scripts are not run from skin text given in memory");
}

TEST_F(SkinParserTest, ExpandedXmlWriter)
{
    Velmo::AppEngine::CSkinParserToXmlString writer(&log);
    writer.reportUnhandledTags = false;
    // The variable holds a quote, a less-than sign and a line feed after entity decoding. The
    // writer has to escape them again, while the decoded &#x41; comes out as a plain A. The output
    // lists t before x although the source has them the other way round, and the text between the
    // elements is dropped.
    EXPECT_TRUE(writer.ParseString("<svg><VARIABLE id='c' value='&quot;&lt;&#10;'/><REPEAT count='2'>"
                                   "<rect x='$index$' t='$c$&#x41;'/></REPEAT>text<g k='&amp;#x41;'/></svg>"));
    EXPECT_STREQ(writer.GetOutput(), "<svg>\n<rect t=\"&quot;&lt;&#x0A;A\" x=\"0\">\n</rect>\n"
                                     "<rect t=\"&quot;&lt;&#x0A;A\" x=\"1\">\n</rect>\n<g k=\"&#x41;\">\n</g>\n</svg>\n");
}

} // namespace
