/*
 * Runs small scripts against the XML functions of a script engine and checks parsing, writing,
 * file access and the freeing of node trees. Each test gets a fresh fixture: a temporary home, an
 * engine with the XML functions registered, and a skin folder as the base for relative paths. The
 * scripts judge their own results with check(), and the C++ side then looks at logged messages,
 * exception texts and files on disk. Refusals take two forms: a bad document or tree gives a null
 * handle or false, while a path outside the allowed folders raises an exception.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ScriptCheck.h"
#include "Support/TemporaryHomeTest.h"
#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"
#include "Velmo/AppEngine/Scripting/ScriptFileRoots.h"
#include "Velmo/AppEngine/Scripting/ScriptXml.h"
#include "Velmo/System/KnownFolderPaths.h"

namespace
{

using Velmo::AngelScriptEngine::CScriptFileRoots;
using Velmo::AngelScriptEngine::CXmlNode;
using Velmo::AngelScriptEngine::RegisterXmlAPI;

// Known folders lie below a temporary home; the skin's folder is a temporary folder too.
class ScriptXml : public Velmo::Tests::CTemporaryHomeTest
{
protected:
    void SetUp() override
    {
        // The base class sets up the temporary home, so it runs before anything here that may
        // depend on a known folder.
        CTemporaryHomeTest::SetUp();
        ASSERT_TRUE(RegisterXmlAPI(engine.Get()));
        // Relative paths in the scripts resolve below this folder until a test sets a write folder
        // or takes the base away.
        CScriptFileRoots::Of(engine.Get())->SetBaseFolder(skin.Path().c_str());
    }

    Velmo::Tests::CScriptCheckEngine engine;
    Velmo::Tests::CTemporaryFolder skin;
    // Never handed to the engine as a root, so each path that ends up here has to be refused.
    Velmo::Tests::CTemporaryFolder outside;
};

TEST_F(ScriptXml, ParsesNodesAttributesAndTextsInDocumentOrder)
{
    // The literal is raw, so \" and \n are escapes for the script compiler, and the parsed text
    // holds a real line break. Of the markup, the comment, the text, <b/> and the character data
    // give four children; the character data stays a text node of its own, with its angle brackets
    // untouched.
    engine.Expect(R"(
        XmlNode@ n = XmlParse("<?xml version=\"1.0\"?><!-- before --><a x=\"1\" e=\"&amp;&lt;\"><!--c--> t &amp;\n u<b/><![CDATA[<raw>]]></a>");
        check(n !is null, "parsed");
        check(n.type == kXmlElement && n.name == "a", "root element");
        string value;
        check(n.attributes.get("x", value) && value == "1", "attribute as string");
        check(n.attributes.get("e", value) && value == "&<", "entities decoded in attributes");
        check(n.childNodes.length() == 4, "children outside the root dropped");
        check(n.childNodes[0].type == kXmlComment && n.childNodes[0].name == "c", "comment");
        check(n.childNodes[1].type == kXmlText && n.childNodes[1].name == " t &\n u", "text keeps whitespace");
        check(n.childNodes[2].type == kXmlElement && n.childNodes[2].name == "b", "child element");
        check(n.childNodes[3].type == kXmlText && n.childNodes[3].name == "<raw>", "character data");
    )");
}

TEST_F(ScriptXml, BadDocumentsGiveNullHandles)
{
    // Nesting is capped by the parser (100 levels); the text is built by the script.
    engine.Expect(R"(
        check(XmlParse("") is null, "empty");
        check(XmlParse("<a><b></a>") is null, "malformed");
        check(XmlParse("<!-- only a comment -->") is null, "no root element");
        check(XmlParseFile("missing.xml") is null, "missing file");
        string deep;
        for (int i = 0; i < 5000; i++) deep += "<a>";
        for (int i = 0; i < 5000; i++) deep += "</a>";
        check(XmlParse(deep) is null, "too deep");
    )");
    // The searched text occurs in the names of both XmlParse and XmlParseFile, so a message from
    // either satisfies it.
    EXPECT_NE(engine.messages.find("XmlParse"), std::string::npos) << "failures are logged";
}

TEST_F(ScriptXml, WritesCompactTextWithStringAttributesOnly)
{
    // Attribute "n" holds an integer and another has an empty name, so both are left out. The null
    // child and the child of kind 7 are skipped without failing the write, yet the same odd node
    // fails as a root. The third argument sorts attributes: "b" is added first but "a" is printed
    // first. Without it the order is not relied on, so only the lengths are compared.
    engine.Expect(R"(
        XmlNode a; a.name = "a";
        a.attributes["b"] = "2"; a.attributes["a"] = "1"; a.attributes["n"] = 5; a.attributes[""] = "empty";
        XmlNode t; t.type = kXmlText; t.name = "x < y"; a.childNodes.insertLast(t);
        a.childNodes.insertLast(null);
        XmlNode c; c.type = kXmlComment; c.name = "note"; a.childNodes.insertLast(c);
        XmlNode odd; odd.type = XmlNodeType(7); a.childNodes.insertLast(odd);
        string s;
        check(XmlWrite(a, s, true), "written");
        check(s == "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a a=\"1\" b=\"2\">x &lt; y<!--note--></a>", s);
        string unsorted;
        check(XmlWrite(a, unsorted) && unsorted.length() == s.length(), "unsorted: same attributes");
        check(!XmlWrite(odd, s), "unknown root kind fails");
    )");
}

TEST_F(ScriptXml, RefusesCyclesAndRunawayTrees)
{
    // Each cycle is cut with resize(0) before its nodes are used again, which is why b is printed
    // as the empty <b/>. In the doubling tree each level holds the next one twice, so 30 levels
    // would print 2^30 copies of the last although only 31 nodes exist. The plain chain of 200 has
    // no sharing and fails on depth alone.
    engine.Expect(R"(
        string s;
        XmlNode self; self.name = "s"; self.childNodes.insertLast(self);
        check(!XmlWrite(self, s), "node in its own children");
        self.childNodes.resize(0);
        XmlNode a; a.name = "a"; XmlNode b; b.name = "b";
        a.childNodes.insertLast(b); b.childNodes.insertLast(a);
        check(!XmlWrite(a, s), "cycle through a child");
        b.childNodes.resize(0);
        XmlNode shared; shared.name = "s";
        a.childNodes.insertLast(shared);
        check(XmlWrite(a, s) && s.findFirst("<a><b/><s/></a>") >= 0, "a shared node that is no ancestor is written");
        XmlNode@ top = XmlNode(); XmlNode@ level = top;
        for (int i = 0; i < 30; i++) { XmlNode@ n = XmlNode(); n.name = "n"; level.childNodes.insertLast(n); level.childNodes.insertLast(n); @level = n; }
        check(!XmlWrite(top, s), "shared nodes that would print 2^30 elements");
        XmlNode@ chain = XmlNode(); @level = chain;
        for (int i = 0; i < 200; i++) { XmlNode@ n = XmlNode(); n.name = "n"; level.childNodes.insertLast(n); @level = n; }
        check(!XmlWrite(chain, s), "deeper than a parse may nest");
    )");
}

TEST_F(ScriptXml, LongChainsAreFreedWithoutDeepRecursion)
{
    // The second argument declares a global handle, so the chain survives the end of the script
    // and C++ can fetch it from the module.
    ASSERT_TRUE(engine.Run(R"(
        @chain = XmlNode(); XmlNode@ level = chain;
        for (int i = 0; i < 20000; i++) { XmlNode@ n = XmlNode(); level.childNodes.insertLast(n); @level = n; }
    )", "XmlNode@ chain;")) << engine.exception;
    AngelScript::asIScriptModule* module = engine.Get()->GetModule("test");
    // The address of a global handle is the address of its pointer, hence the double pointer.
    // Copying the pointer and nulling the slot moves the one reference to the test without
    // touching the count, so the module will not release it again.
    auto** handle = static_cast<CXmlNode**>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName("chain")));
    CXmlNode* chain = *handle;
    *handle = nullptr;
    // The last reference goes on a thread whose stack cannot hold a frame per level.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 262144 bytes shared among 20000 levels is about 13 bytes each, too little for one nested
    // call per node.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    // If the thread cannot be created the assertion leaves the test here, so the join below never
    // sees an unset thread.
    ASSERT_EQ(pthread_create(&thread, &attributes, [](void* node) -> void* {
        static_cast<CXmlNode*>(node)->Release();
        // AngelScript keeps data per thread, which has to be freed on that thread before it ends.
        AngelScript::asThreadCleanup();
        return nullptr;
    }, chain), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST_F(ScriptXml, FilesRoundTripInTheSkinsDataFolder)
{
    char* appData = nullptr;
    // The path comes back as an array that the caller must delete, so it is copied into a string
    // first.
    ASSERT_TRUE(Velmo::System::GetUserAppDataFolderPath(nullptr, appData, true));
    const std::string userFile = std::string(appData) + "/user.xml";
    delete[] appData;
    std::ofstream(userFile) << "<user/>";
    Velmo::Tests::CTemporaryFolder data;
    CScriptFileRoots::Of(engine.Get())->SetWriteFolder(data.Path().c_str());
    // ".." is folded where the folders exist (a missing part may not climb).
    std::filesystem::create_directory(data / "sub");
    // The two trees are compared by their written text, which covers names, attributes, order and
    // escaping at once: the & in "v & w" has to be escaped again on the way out. The raw literal
    // is closed and reopened to splice in the path of the user's file.
    engine.Expect(R"(
        XmlNode@ n = XmlParse("<r k=\"v &amp; w\"><c>text</c><!--note--></r>");
        check(XmlWriteFile(n, "sub/../doc.xml", true), "written in the skin's data folder");
        XmlNode@ m = XmlParseFile("doc.xml");
        string a; string b;
        check(m !is null && XmlWrite(n, a) && XmlWrite(m, b) && a == b, "read back: " + b);
        check(XmlParseFile(")" + userFile + R"(") !is null, "read from the user's product folder");
        check(!XmlWriteFile(n, "no/such/folder/doc.xml"), "missing folder fails");
    )");
    // "sub/../doc.xml" folds to "doc.xml" and lands in the write folder, which takes precedence
    // over the skin folder for writing.
    EXPECT_TRUE(std::filesystem::exists(data / "doc.xml"));
    EXPECT_FALSE(std::filesystem::exists(skin / "doc.xml"));
    // The product's user folder (where its settings lie) is read, never written.
    EXPECT_FALSE(engine.Run("XmlWriteFile(XmlNode(), \"" + userFile + "\");"));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(engine.exception.rfind("Access denied: ", 0), 0u) << engine.exception;
}

TEST_F(ScriptXml, PathsOutsideTheAllowedFoldersRaiseExceptions)
{
    // The link makes a path that looks as if it were inside the skin folder but leads out of it,
    // so comparing path text alone would not catch it. The secret file really exists, so a refused
    // read cannot be put down to a missing file.
    std::filesystem::create_directory_symlink(outside.Path(), skin / "link");
    outside.WriteFile("secret.xml", "<secret/>");
    const std::string calls[] = {
        "XmlWriteFile(XmlNode(), \"" + outside / "x.xml" + "\")",
        "XmlWriteFile(XmlNode(), \"../x.xml\")",
        "XmlWriteFile(XmlNode(), \"link/x.xml\")",
        "XmlParseFile(\"" + outside / "secret.xml" + "\")",
        "XmlParseFile(\"link/secret.xml\")",
        "XmlParseFile(\"/etc/hostname\")",
    };
    for (const std::string& call : calls)
    {
        SCOPED_TRACE(call);
        EXPECT_FALSE(engine.Run(call + ";"));
        EXPECT_EQ(engine.exception.rfind("Access denied: ", 0), 0u) << engine.exception << engine.messages;
    }
    CScriptFileRoots::Of(engine.Get())->SetBaseFolder(nullptr);
    EXPECT_FALSE(engine.Run("XmlWriteFile(XmlNode(), \"doc.xml\");")) << "relative path without a skin folder";
    // A failed run alone would not show that nothing was written before the exception, so the disk
    // is checked too.
    EXPECT_FALSE(std::filesystem::exists(outside / "x.xml"));
    EXPECT_FALSE(std::filesystem::exists(skin / "doc.xml"));
}

TEST_F(ScriptXml, OversizedFilesAndNonFilesAreRefused)
{
    // A sparse file: large on paper, nothing on disk.
    skin.WriteFile("big.xml", "<a>");
    // 65 << 20 is 68157440 bytes. The file starts with an unclosed <a>, so it would not parse at a
    // small size either; the message checked below tells the size refusal from a parse failure.
    std::filesystem::resize_file(skin / "big.xml", std::uintmax_t(65) << 20);
    std::filesystem::create_directory(skin / "folder.xml");
    engine.Expect(R"(
        check(XmlParseFile("big.xml") is null, "too large");
        check(XmlParseFile("folder.xml") is null, "a folder");
    )");
    EXPECT_NE(engine.messages.find("too large"), std::string::npos);
}

} // namespace
