/*
 * Tests the skin actions that save, load, copy and paste model objects, open URLs and folders, and
 * show message boxes. SActionSkin loads a small skin from XML text and runs its actions by id; the
 * tests then look at the model values, the files, the clipboard and the logs. Paths are tried
 * against three borders: the action's own roots, the folders skins may write to, and the files a
 * skin wrote itself. Write folders, URL launcher, modal answers and diagnostic log are set
 * globally, so each test that changes one puts it back or clears it.
 */
#include "Velmo/AppEngine/SkinUI/Actions/SkinUIActions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <tinyxml2.h>

#include "Platform/Win32/ModalAnswers.h"
#include "SkinUIProbeSkin.h"
#include "Velmo/AppEngine/OpenUrlCommand.h"
#include "Velmo/AppEngine/SkinUI/Elements/ObjectDataTransfer.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/Scripting/SkinDataFolders.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/System/Clipboard.h"

namespace
{

using namespace Velmo;
using namespace Velmo::AppEngine;

TEST(SkinUIActions, PathsResolveInsideTheirRoots)
{
    const std::vector<std::string> roots{"/data/presets", "/home/u/own"};
    // The trusted flag stands for a path from the skin's own attribute. Even then a path that
    // leaves the given roots is refused, as the "/etc/passwd" row shows.
    struct SCase
    {
        const char* path;
        int index;
        bool trusted;
        const char* expected; // null: refused
    } cases[] = {
        {"a.obj", 0, false, "/data/presets/a.obj"},
        {"sub/./b.obj", 1, false, "/home/u/own/sub/b.obj"},
        {"a.obj", 7, false, "/data/presets/a.obj"}, // an index out of range means the first root
        {"/home/u/own/x.obj", 0, false, "/home/u/own/x.obj"},
        {"../../etc/passwd", 0, false, nullptr},
        {"/etc/passwd", 0, true, nullptr},
        {"/data/presets", 0, false, nullptr},
        {"/data/presets-other/a", 0, false, nullptr},
        {"", 0, true, nullptr},
    };
    // The last rows cover near misses: the root folder itself is not a file inside it,
    // "/data/presets-other/a" shares only the first letters with a root, and an empty path names
    // nothing.
    for (const SCase& c : cases)
    {
        std::string path = c.path, reason;
        // The path goes in as written in the skin and comes out resolved in the same string:
        // "sub/./b.obj" with index 1 becomes "/home/u/own/sub/b.obj".
        const bool ok = GUIActions::ResolveObjectPath(path, roots, c.index, c.trusted, reason);
        EXPECT_EQ(ok, c.expected != nullptr) << c.path << ": " << reason;
        if (ok)
        {
            EXPECT_EQ(path, c.expected);
        }
    }
    // Without roots: a bare relative path never lands in the working folder; an absolute
    // path is taken only from the skin's own attribute.
    std::string path = "a.obj", reason;
    EXPECT_FALSE(GUIActions::ResolveObjectPath(path, {}, 0, true, reason));
    path = "/tmp/a.obj";
    // The same absolute path is accepted here and refused in the next call; with no roots to check
    // against, only the trusted flag decides.
    EXPECT_TRUE(GUIActions::ResolveObjectPath(path, {}, 0, true, reason));
    EXPECT_FALSE(GUIActions::ResolveObjectPath(path, {}, 0, false, reason));
}

// Loads a skin with a model and runs its actions the way a control would, by executing their
// command. The write folders it sets are global, so a test should have only one of these alive at
// a time.
struct SActionSkin : Tests::SProbeSkin
{
    // The object files lie in the product's documents folder, as skins save them; the skin's
    // data folder (whose quota they charge) below a root of the test's own.
    SActionSkin()
    {
        // The members are declared further down but are built before this body runs, so both
        // folders can be used here. baseDirectory has to be set before a skin is loaded; the tests
        // ask for the skin's data folder by the same path.
        AppEngine::SetSkinWriteFolders({skinData / "Skin data", folder.Path()});
        baseDirectory = skinData.Path();
    }
    // This body runs before the member folders are destroyed, so the global setting does not
    // outlive the folders it names.
    ~SActionSkin() { AppEngine::ResetSkinWriteFolders(); }

    Velmo::Tests::CTemporaryFolder folder, skinData;

    // Hides the Load of the base class, which is why tests with their own XML call
    // SProbeSkin::Load by its full name. The defaults of a (1) and b (2) differ, so a value that
    // moved from one to the other can be seen.
    bool Load()
    {
        const std::string root = folder.Path();
        const std::string text =
            "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/>"
            "<PARAM id='a' max='10' default='1'/><PARAM id='b' max='10' default='2'/><STRING id='file'/>"
            "<ACTION type='SaveObject' id='save' object_id='a' file_path_string_id='file' root_path='" + root + "'/>"
            "<ACTION type='LoadObject' id='load' object_id='b' file_path_string_id='file' root_path='" + root + "'/>"
            "<ACTION type='CopyObject' id='copy' object_id='a'/><ACTION type='PasteObject' id='paste' object_id='b'/>"
            "</MODEL></SKIN>";
        return SProbeSkin::Load(text.c_str(), {});
    }
    // A failed ASSERT leaves only this function, not the test that called it; the test goes on and
    // its later checks may fail as well.
    void Run(const char* id)
    {
        Runtime::IDynamicObject* object = ui.GetSkinModel().GetObjects().Find(id);
        ASSERT_NE(object, nullptr) << id;
        // The action is first asked for its IConstAction interface, and the dynamic_cast then
        // crosses over to the ICommand side of the same object.
        auto* command = dynamic_cast<Core::ICommand*>(
            static_cast<DataModel::Objects::IConstAction*>(object->GetInterface(DataModel::Objects::IConstAction::InterfaceId)));
        ASSERT_NE(command, nullptr) << id;
        command->Execute();
    }
    // The interface type and the interface id have to name the same interface, so these two
    // helpers keep the pairs in one place.
    DataModel::ICaptureParam* Param(const char* id) { return Find<DataModel::ICaptureParam>(id, DataModel::InterfaceIds::CaptureParam); }
    DataModel::ICaptureString* String(const char* id) { return Find<DataModel::ICaptureString>(id, DataModel::InterfaceIds::CaptureString); }
};

TEST(SkinUIActions, SaveLoadCopyAndPasteAModelObject)
{
    SActionSkin f;
    ASSERT_TRUE(f.Load()) << f.Messages(0);
    // Neither parameter has 6 as its default, so b can get it only by way of the file. The value 8
    // below does the same for the clipboard.
    f.Param("a")->SetValue(6);
    f.String("file")->SetValue("p.obj"); // a bare name: inside the root, not the working folder
    f.Run("save");
    EXPECT_TRUE(std::filesystem::is_regular_file(f.folder / "p.obj")) << f.Messages(0);
    f.Run("load");
    EXPECT_EQ(f.Param("b")->GetValue(), 6);

    f.Param("a")->SetValue(8);
    f.Run("copy");
    f.timers.Advance(500); // the paste action enables itself at its next look at the clipboard
    f.Run("paste");
    EXPECT_EQ(f.Param("b")->GetValue(), 8);
    EXPECT_EQ(f.Messages(0), "");
}

// Model strings restored from outside name paths: none of these may be read or written.
TEST(SkinUIActions, HostileModelPathsAreRefused)
{
    SActionSkin f;
    ASSERT_TRUE(f.Load()) << f.Messages(0);
    const Velmo::Tests::CTemporaryFolder outside;
    outside.WriteFile("victim.obj", "<ObjectData value='3'/>");
    // Climbs out of the root and down into the other temporary folder. It reaches the real file as
    // long as both folders have the same parent, so a refusal is not just a file that was not
    // found.
    const std::string escape = "../" + std::filesystem::path(outside.Path()).filename().string() + "/victim.obj";
    for (const std::string& path : {escape, outside / "victim.obj", std::string("/etc/passwd")})
    {
        SCOPED_TRACE(path);
        f.String("file")->SetValue(path.c_str());
        f.Run("load");
        // 2 is the default of b; the load must leave it alone. The save that follows tries the
        // same path for writing.
        EXPECT_EQ(f.Param("b")->GetValue(), 2);
        f.Run("save");
    }
    // 23 is the length of the text written above, so the file still has its first size after all
    // the save attempts.
    EXPECT_EQ(std::filesystem::file_size(outside / "victim.obj"), 23u);
}

TEST(SkinUIActions, UrlsAndFoldersOpenOnlyWhatTheOpenerAllows)
{
    SActionSkin f;
    // The file is there only to create the folder "sub", the one target that may be opened.
    f.folder.WriteFile("sub/.keep", "");
    const std::string root = f.folder.Path();
    ASSERT_TRUE(f.SProbeSkin::Load(("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/><STRING id='s'/>"
                                    "<ACTION type='OpenUrl' id='web' url='https://example.org/a b'/>"
                                    "<ACTION type='OpenDirectory' id='dir' url_string_id='s' root_path='" +
                                    root + "'/></MODEL></SKIN>")
                                       .c_str(),
                                   {}))
        << f.Messages(0);
    std::vector<std::string> opened;
    const auto previousFolders = GetOpenUrlFolders();
    SetOpenUrlFolders({root});
    // Records the target instead of starting a program. The comma expression adds the target and
    // then returns true, which reports success to the caller.
    const UrlLauncher previous = SetUrlLauncher([&](const std::string& target) { return opened.push_back(target), true; });
    f.Run("web"); // a blank in a web URL: refused by the opener
    for (const char* path : {"sub", "../..", "/etc", "file:///etc/passwd"})
    {
        f.String("s")->SetValue(path);
        f.Run("dir");
    }
    // The launcher refers to the local list, so the previous one must be back before the test
    // ends.
    SetUrlLauncher(previous);
    SetOpenUrlFolders(previousFolders);
    // Five runs leave one entry: the web address is refused, and so are the three targets outside
    // the root. The relative "sub" arrives as a full path.
    EXPECT_EQ(opened, std::vector<std::string>{root + "/sub"});
}

TEST(SkinUIActions, MessageBoxButtonsResultAndActions)
{
    Containers::CNamedAttributes attributes;
    attributes.SetValue("button0", "Yes");
    attributes.SetValue("button2", "No");
    attributes.SetValue("style", "warning");
    attributes.SetValue("close_button", "button2");
    // Only button0 counts, because button1 has no label, yet the close button keeps the index 2
    // that its attribute names.
    const GUIActions::CShowMessageBoxAction gapped(attributes);
    EXPECT_EQ(gapped.GetButtonCount(), 1); // counting stops at the first missing label
    EXPECT_EQ(gapped.GetStyle(), 3);
    EXPECT_EQ(gapped.GetCloseButton(), 2);

    SActionSkin f;
    ASSERT_TRUE(f.SProbeSkin::Load(
        "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/><PARAM id='a' max='10' default='4'/>"
        "<PARAM id='res' min='-1' max='3' default='-1'/><ACTION type='CopyObject' id='copy' object_id='a'/>"
        "<ACTION type='DisplayMessageBox' id='box' title='T' message='Copy?' button0='No' button1='Yes'"
        " button1_action_id='copy' result_param_id='res' close_button='button0'/></MODEL></SKIN>",
        {}))
        << f.Messages(0);
    System::IClipboard* clipboard = System::CClipboard::GetInstance();
    struct SCase
    {
        Win32::ModalAnswer answer;
        double result;
        bool copied;
    } cases[3] = {};
    // The answers are button codes, and the result is the index of the button: 23 gives 0 and 24
    // gives 1. Only the second button has an action, so only the first case may copy.
    cases[0].answer.action = Win32::ModalAnswer::Action::Choose;
    cases[0].answer.choice = 24; // the second button
    cases[0].result = 1;
    cases[0].copied = true;
    cases[1].answer.action = Win32::ModalAnswer::Action::Cancel; // closing stands for button0
    cases[1].result = 0;
    cases[2].answer.action = Win32::ModalAnswer::Action::Choose;
    cases[2].answer.choice = 23;
    cases[2].result = 0;
    for (const SCase& c : cases)
    {
        // Clipboard and result are reset for each case, or a copy from the first case would still
        // be found in the later ones. The result starts at -1, which no button gives.
        clipboard->Clear();
        f.Param("res")->SetValue(-1);
        Win32::Testing::SetModalAnswerer([&](const Win32::ModalRequest&) { return c.answer; });
        f.Run("box");
        Win32::Testing::SetModalAnswerer(nullptr);
        EXPECT_EQ(f.Param("res")->GetValue(), c.result);
        const std::string format = ObjectData::FormatNameFor(f.ui.GetSkinModel().GetObjects().Find("a"), "");
        // The copy action leaves no other trace, so the object's format on the clipboard is the
        // proof that the button ran it.
        EXPECT_EQ(clipboard->IsFormatAvailable(format.c_str()), c.copied);
    }
}

// Records what every modal element showed and cancels it.
struct SModalLog
{
    std::vector<std::string> shown;
    SModalLog()
    {
        // The answerer keeps a pointer to this object, so the object must stay where it is until
        // the destructor removes the answerer.
        Win32::Testing::SetModalAnswerer([this](const Win32::ModalRequest& request) {
            shown.push_back(request.text);
            return Win32::ModalAnswer();
        });
    }
    ~SModalLog() { Win32::Testing::SetModalAnswerer(nullptr); }
    // Returns the texts since the last call and empties the list, so each case sees only its own
    // boxes.
    std::string Take()
    {
        std::string text;
        for (const std::string& one : shown)
            text += one;
        shown.clear();
        return text;
    }
};

// Object files a skin saves by a path of its own are charged to the skin's quota: a new file
// that would pass it is not saved, while replacing one it already has takes no more.
TEST(SkinUIActions, SavedObjectFilesChargeTheSkinsQuota)
{
    SActionSkin f;
    ASSERT_TRUE(f.Load()) << f.Messages(0);
    // An empty path would mean there is no data folder, and the filler below would then be written
    // to the root of the disk; hence the ASSERT.
    const std::string data = AppEngine::GetSkinDataFolder(f.skinData.Path(), true);
    ASSERT_FALSE(data.empty());
    f.Param("a")->SetValue(6);
    f.String("file")->SetValue("p.obj");
    f.Run("save");
    ASSERT_TRUE(std::filesystem::is_regular_file(f.folder / "p.obj")) << f.Messages(0);
    // The data folder takes all the rest (a sparse file).
    std::ofstream(data + "/filler");
    // Growing the file this way writes no data. Its size stays SkinDataEntryBytes below the quota,
    // and p.obj is already charged, so a further new file finds no room.
    std::filesystem::resize_file(data + "/filler", AppEngine::SkinDataQuotaBytes - AppEngine::SkinDataEntryBytes);
    struct SCase
    {
        const char* file;
        double value;
        bool saved;
    };
    // The new file comes first and must fail; then p.obj is replaced under the same full quota and
    // must succeed.
    const SCase cases[] = {{"q.obj", 7, false}, {"p.obj", 8, true}};
    CoreUtilities::CMemMessageLog diagnostics;
    CoreUtilities::SetDiagnosticLog(&diagnostics);
    for (const SCase& c : cases)
    {
        diagnostics.ClearMessages();
        f.Param("a")->SetValue(c.value);
        f.String("file")->SetValue(c.file);
        f.Run("save");
        // Looks only at the newest message, and checks for an empty log first because back() needs
        // at least one entry.
        const bool refused = !diagnostics.GetEntries().empty() &&
                             std::string(diagnostics.GetEntries().back().text.GetCString()).find("quota") != std::string::npos;
        EXPECT_EQ(refused, !c.saved) << c.file;
        EXPECT_EQ(std::filesystem::exists(f.folder / c.file), c.saved) << c.file;
    }
    CoreUtilities::SetDiagnosticLog(nullptr);
    // Loading p.obj shows that the refused save did not touch it and that the later one stored 8.
    f.String("file")->SetValue("p.obj");
    f.Run("load");
    EXPECT_EQ(f.Param("b")->GetValue(), 8);
    // An iterator made without a path is the end, so the distance is the number of files. Only
    // p.obj may be there: the refused q.obj left neither itself nor a temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.folder.Path()), {}), 1); // nothing partial
    // With the filler gone the same q.obj can be saved, so the quota follows what is in the folder
    // now and not an earlier sum.
    std::filesystem::remove(data + "/filler");
    f.Param("a")->SetValue(9);
    f.String("file")->SetValue("q.obj");
    f.Run("save");
    EXPECT_TRUE(std::filesystem::is_regular_file(f.folder / "q.obj")) << f.Messages(0);
}

// A skin that names a path anywhere (its own root "/") saves nothing outside the product's
// documents folder: not over another program's settings, not through a link.
TEST(SkinUIActions, SavedObjectFilesStayInTheDocumentsFolder)
{
    SActionSkin f;
    Velmo::Tests::CTemporaryFolder elsewhere;
    elsewhere.WriteFile("settings.ini", "keep");
    // The link itself lies in the allowed folder and only its target is outside, so a check of the
    // path text alone would let it pass.
    std::filesystem::create_symlink(elsewhere / "settings.ini", f.folder / "link.obj");
    const std::string text = "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/><PARAM id='a' max='10' default='6'/>"
                             "<ACTION type='SaveObject' id='out' object_id='a' file_path='" + elsewhere / "settings.ini" +
                             "' root_path='/'/><ACTION type='SaveObject' id='link' object_id='a' file_path='link.obj'"
                             " root_path='" + f.folder.Path() + "'/></MODEL></SKIN>";
    ASSERT_TRUE(f.SProbeSkin::Load(text.c_str(), {})) << f.Messages(0);
    CoreUtilities::CMemMessageLog diagnostics;
    CoreUtilities::SetDiagnosticLog(&diagnostics);
    f.Run("out");
    f.Run("link");
    // The log is a local object, so it is taken out of the global setting before the test ends.
    CoreUtilities::SetDiagnosticLog(nullptr);
    std::ifstream kept(elsewhere / "settings.ini");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
    // One error for each of the two actions: a save that is refused has to say so.
    EXPECT_EQ(diagnostics.CountMessagesOfType(Core::IMessageLog::MessageError), 2u);
}

// A skin saves over no file that it did not write (a user's preset, a file the user put in
// place of the skin's), and loads object files only from its own folders and the product's.
TEST(SkinUIActions, ObjectFilesReplaceOnlyTheSkinsOwnAndLoadOnlyFromItsFolders)
{
    SActionSkin f;
    Velmo::Tests::CTemporaryFolder elsewhere;
    elsewhere.WriteFile("settings.obj");
    const std::string text = "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/><PARAM id='a' max='10' default='6'/>"
                             "<PARAM id='b' max='10' default='2'/><STRING id='file'/>"
                             "<ACTION type='SaveObject' id='save' object_id='a' file_path_string_id='file' root_path='" +
                             f.folder.Path() + "'/><ACTION type='LoadObject' id='load' object_id='b' file_path='" +
                             elsewhere / "settings.obj" + "' root_path='/'/></MODEL></SKIN>";
    ASSERT_TRUE(f.SProbeSkin::Load(text.c_str(), {})) << f.Messages(0);
    AppEngine::GetSkinDataFolder(f.skinData.Path(), true);
    // Reads the whole file. A file that cannot be opened gives an empty string, so the check for
    // empty content below also covers a save that made no file.
    const auto content = [&f](const char* name) {
        std::ifstream in(f.folder / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    f.folder.WriteFile("user.preset", "user");
    f.String("file")->SetValue("own.obj");
    f.Run("save");
    const std::string saved = content("own.obj");
    ASSERT_FALSE(saved.empty()) << f.Messages(0);
    // Another value makes the second save differ from the first; with the same value an ignored
    // save would look like a good one.
    f.Param("a")->SetValue(7);
    f.Run("save"); // its own file again
    EXPECT_NE(content("own.obj"), saved);
    // The user puts a file of their own in its place.
    f.folder.WriteFile("own.obj.new", "user");
    // Renaming puts a different file under the known name instead of changing the skin's own file,
    // so remembering the name alone is not enough to recognize it.
    std::filesystem::rename(f.folder / "own.obj.new", f.folder / "own.obj");
    CoreUtilities::CMemMessageLog diagnostics;
    CoreUtilities::SetDiagnosticLog(&diagnostics);
    for (const char* name : {"user.preset", "own.obj"})
    {
        f.String("file")->SetValue(name);
        f.Run("save");
        EXPECT_EQ(content(name), "user") << name;
    }
    f.Run("load");
    CoreUtilities::SetDiagnosticLog(nullptr);
    // An unchanged b does not say why the load failed, so the message counted below has to confirm
    // the reason.
    EXPECT_EQ(f.Param("b")->GetValue(), 2);
    // Each comparison adds 0 or 1, so the sum is the number of messages that contain the text.
    const auto count = [&diagnostics](const std::string& text) {
        std::size_t found = 0;
        for (const auto& entry : diagnostics.GetEntries())
            found += std::string(entry.text.GetCString()).find(text) != std::string::npos;
        return found;
    };
    // Two saves, over the user's preset and over the swapped file, give the first message twice;
    // the single load gives the second one once.
    EXPECT_EQ(count("a skin replaces only files that it wrote itself"), 2u);
    EXPECT_EQ(count("a skin loads object files only from its own folders"), 1u);
}

TEST(SkinUIActions, ObjectFilesCarryTheirTypesAndRefuseOtherKinds)
{
    SActionSkin f;
    const std::string root = f.folder.Path();
    // Builds the XML of one file action. A null applicative type leaves the attribute out, which
    // is not the same as giving it another value.
    const auto file = [&root](const char* type, const char* id, const char* object, const char* path,
                              const char* applicative) {
        return std::string("<ACTION type='") + type + "' id='" + id + "' object_id='" + object + "' file_path='" +
               path + "' root_path='" + root + "'" + (applicative ? std::string(" applicative_type='") + applicative + "'" : "") +
               "/>";
    };
    const std::string text = "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/>"
                             "<PARAM id='a' max='10' default='6'/><PARAM id='b' max='10' default='2'/>"
                             "<STRING id='s' default='text'/>" +
                             file("SaveObject", "saveEq", "a", "eq.obj", "eq") + file("SaveObject", "saveS", "s", "s.obj", nullptr) +
                             file("LoadObject", "loadEq", "b", "eq.obj", "eq") + file("LoadObject", "loadLfo", "b", "eq.obj", "lfo") +
                             file("LoadObject", "loadAny", "b", "eq.obj", nullptr) +
                             file("LoadObject", "loadString", "b", "s.obj", nullptr) +
                             file("LoadObject", "loadOther", "b", "other.obj", "eq") + "</MODEL></SKIN>";
    ASSERT_TRUE(f.SProbeSkin::Load(text.c_str(), {})) << f.Messages(0);
    f.Run("saveEq");
    f.Run("saveS");

    // The document: the Export root with both types, the value under "content".
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile((f.folder / "eq.obj").c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* export_ = document.RootElement();
    ASSERT_NE(export_, nullptr);
    EXPECT_STREQ(export_->Name(), "Export");
    EXPECT_STREQ(export_->Attribute("applicative_type"), "eq");
    EXPECT_STREQ(export_->Attribute("data_type"), "{99671D9A-E4F3-4fd8-BCCD-6F28E23A6B3F}");
    ASSERT_NE(export_->FirstChildElement("content"), nullptr);
    // Any root name reads the same.
    document.RootElement()->SetName("Other");
    // Saved under a new name with only the root renamed, so loadOther tests nothing but the root's
    // name.
    ASSERT_EQ(document.SaveFile((f.folder / "other.obj").c_str()), tinyxml2::XML_SUCCESS);

    SModalLog boxes;
    struct SCase
    {
        const char* action;
        double b; // b after the load, set to 2 before
        bool refused;
    } cases[] = {
        {"loadEq", 6, false},   {"loadLfo", 2, true},    {"loadAny", 6, false},
        {"loadString", 2, true}, {"loadOther", 6, false},
    };
    // A type given by the action must match the one in the file: "eq" loads, "lfo" is refused, and
    // an action without a type takes the file as it is. The string's file is refused because b is
    // a parameter.
    for (const SCase& c : cases)
    {
        f.Param("b")->SetValue(2);
        f.Run(c.action);
        EXPECT_EQ(f.Param("b")->GetValue(), c.b) << c.action;
        const std::string shown = boxes.Take();
        // The recorded text holds both the title and the message of the box, so both can be
        // searched in one string. No box may appear for a load that works.
        EXPECT_EQ(shown.find("Load File Error") != std::string::npos, c.refused) << c.action << ": " << shown;
        EXPECT_EQ(shown.find("Could not load data from file.") != std::string::npos, c.refused) << c.action;
    }
}

TEST(SkinUIActions, PasteFollowsTheClipboardEveryHalfSecondAndReportsFailures)
{
    SActionSkin f;
    ASSERT_TRUE(f.SProbeSkin::Load("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/>"
                                   "<PARAM id='a' max='10' default='6'/><PARAM id='b' max='10' default='2'/>"
                                   "<ACTION type='CopyObject' id='copyEq' object_id='a' applicative_type='eq'/>"
                                   "<ACTION type='CopyObject' id='copyLfo' object_id='a' applicative_type='lfo'/>"
                                   "<ACTION type='PasteObject' id='pasteEq' object_id='b' applicative_type='eq'/>"
                                   "</MODEL></SKIN>",
                                   {}))
        << f.Messages(0);
    System::IClipboard* clipboard = System::CClipboard::GetInstance();
    // The paste action offers its enabled state as a parameter of its own, named after its id, so
    // controls in a skin can follow it.
    DataModel::ICaptureParam* enabled = f.Param("pasteEq.enabled");
    ASSERT_NE(enabled, nullptr);
    f.Run("copyEq");
    // The name of the object format: the applicative type first, then the object's type.
    EXPECT_TRUE(clipboard->IsFormatAvailable(
        "_OstrandAudio_-[eq]-{A94BDC9F-2AAA-4E3B-B357-9653AF2678CC}{99671D9A-E4F3-4fd8-BCCD-6F28E23A6B3F}"));
    // 499 and then 1 more make exactly 500 milliseconds, which pins the interval from both sides.
    f.timers.Advance(499);
    EXPECT_EQ(enabled->GetValue(), 0); // not looked at yet
    f.timers.Advance(1);
    EXPECT_EQ(enabled->GetValue(), 1);
    f.Run("pasteEq");
    EXPECT_EQ(f.Param("b")->GetValue(), 6);

    // Between two looks the clipboard changes: the paste fails with its box.
    f.Run("copyLfo");
    SModalLog boxes;
    // b still holds 6 from the paste that worked, so it is set back to 2 to show that this one
    // writes nothing.
    f.Param("b")->SetValue(2);
    f.Run("pasteEq");
    EXPECT_EQ(f.Param("b")->GetValue(), 2);
    const std::string shown = boxes.Take();
    EXPECT_NE(shown.find("Paste Error"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Could not paste data from clipboard."), std::string::npos) << shown;
    // At the next look the clipboard holds only the "lfo" object, which does not fit this action's
    // "eq" type, so the action turns itself off.
    f.timers.Advance(500);
    EXPECT_EQ(enabled->GetValue(), 0);
    // Only a change of the clipboard is looked at again: a value set meanwhile stays.
    enabled->SetValue(1);
    f.timers.Advance(500);
    EXPECT_EQ(enabled->GetValue(), 1);
    // The timer goes with the skin.
    f.ui.Clear();
    // A timer left behind would go on calling an action that no longer exists.
    EXPECT_EQ(f.timers.GetTimerCount(), 0);
}

TEST(SkinUIActions, LookupFailuresSayWhatIsMissing)
{
    SActionSkin f;
    // The pre-parse pass looks the same ids up and reports nothing anywhere.
    CoreUtilities::CMemMessageLog diagnostics;
    CoreUtilities::SetDiagnosticLog(&diagnostics);
    // Each id is wrong in its own way: "nothing", "gone" and "lost" do not exist, while "s" is a
    // string where a parameter is needed.
    EXPECT_FALSE(f.SProbeSkin::Load(
        "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/><PARAM id='p'/><STRING id='s'/>"
        "<ACTION type='OpenUrl' id='web' url_string_id='nothing' root_path_index_param_id='s'/>"
        "<ACTION type='DisplayMessageBox' id='box' button0='OK' button0_action_id='gone' button1_action_id='never'"
        " result_param_id='s'/><ACTION type='LoadObject' id='load' object_id='lost' file_path_string_id='p'/>"
        "<ACTION type='DisplayObjectSaveDialog' id='dialog' object_id='p' result_param_id='s'/></MODEL></SKIN>",
        {}));
    CoreUtilities::SetDiagnosticLog(nullptr);
    // The text after the check is evaluated only when the check fails, that is when there is an
    // entry, so front() is not called on an empty list.
    EXPECT_TRUE(diagnostics.GetEntries().empty()) << diagnostics.GetEntries().front().text.GetCString();
    const std::string errors = f.Messages(0);
    // Each message starts with the id it is about. "s" comes up twice, because a parameter that is
    // only read and one that receives a result are reported with different texts.
    for (const char* text : {"nothing: Unknown identifier (object does not exist).",
                             "s: Unknown parameter identifier (wrong object type).",
                             "gone: Unknown identifier (object does not exist).",
                             "s: Unknown writable parameter identifier (wrong object type).",
                             "lost: Unknown identifier (object does not exist).",
                             "p: Unknown object identifier (wrong object type)."})
        EXPECT_NE(errors.find(text), std::string::npos) << text << " in " << errors;
    // The second button is beyond the count: its action is never looked up.
    EXPECT_EQ(errors.find("never"), std::string::npos) << errors;
}

} // namespace
