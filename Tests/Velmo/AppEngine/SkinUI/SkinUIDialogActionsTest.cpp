/*
 * Runs dialog actions declared in skin markup and checks what they write back to the model. Each
 * test loads a small model, finds an action by its id and executes it, while a callback installed
 * beforehand plays the user by answering the modal request. The results are then read from the
 * model's strings and params, and the dialog's own settings from the records kept by the Win32
 * testing layer. Those records and the callback are shared between runs, so the file dialog tests
 * clear the records where they matter, and an installed callback is removed right after its run.
 */
#include "Velmo/AppEngine/SkinUI/Actions/SkinUIDialogActions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Win32/ColorDialog.h"
#include "Platform/Win32/CommonDialogsTesting.h"
#include "Platform/Win32/ModalAnswers.h"
#include "SkinUIProbeSkin.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/DataModel/Objects/Action.h"

namespace
{

using namespace Velmo;

struct SDialogSkin : Tests::SProbeSkin
{
    Velmo::Tests::CTemporaryFolder folder;

    // Hides the base Load, so tests that need other markup call SProbeSkin::Load by its qualified
    // name. All three actions share the temporary folder as their only root, but only "open" links
    // a name string and a root index, and "folder" has no result param.
    bool Load()
    {
        // The folder has to come first, since an output stream does not create missing
        // directories. The unnamed stream closes at the end of its statement, so in.obj is
        // complete before any action runs.
        std::filesystem::create_directory(folder / "sub");
        std::ofstream(folder / "sub/in.obj") << "x";
        const std::string root = folder.Path();
        // The path is pasted into attributes quoted with apostrophes, so it must not contain an
        // apostrophe or markup characters.
        const std::string text =
            "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/>"
            "<STRING id='file'/><STRING id='name'/><PARAM id='ok' min='-1' max='1' default='-1'/>"
            "<PARAM id='root' min='-1' max='5' default='3'/>"
            "<ACTION type='DisplayFileOpenDialog' id='open' file_path_string_id='file' file_name_string_id='name'"
            " root_path_index_param_id='root'"
            " result_param_id='ok' file_types='*.obj;*.txt' title='Pick' root_path='" + root + "'/>"
            "<ACTION type='DisplayFileSaveDialog' id='save' file_path_string_id='file' result_param_id='ok'"
            " root_path='" + root + "'/>"
            "<ACTION type='DisplayFolderSelectDialog' id='folder' file_path_string_id='file' root_path='" + root + "'/>"
            "</MODEL></SKIN>";
        return SProbeSkin::Load(text.c_str(), {});
    }
    // A failed ASSERT here leaves only Run, not the test that called it; the caller goes on and
    // its own checks then fail too.
    void Run(const char* id)
    {
        Runtime::IDynamicObject* object = ui.GetSkinModel().GetObjects().Find(id);
        ASSERT_NE(object, nullptr) << id;
        // The static_cast has to name the same type as the interface id requested. The
        // dynamic_cast then crosses over to the command side and gives null both for a missing
        // interface and for an object that is no command.
        auto* command = dynamic_cast<Core::ICommand*>(static_cast<DataModel::Objects::IConstAction*>(
            object->GetInterface(DataModel::Objects::IConstAction::InterfaceId)));
        ASSERT_NE(command, nullptr) << id;
        command->Execute();
    }
    DataModel::ICaptureParam* Param(const char* id)
    {
        return Find<DataModel::ICaptureParam>(id, DataModel::InterfaceIds::CaptureParam);
    }
    DataModel::ICaptureString* String(const char* id)
    {
        return Find<DataModel::ICaptureString>(id, DataModel::InterfaceIds::CaptureString);
    }
    std::string Value(const char* id)
    {
        // A missing string object and a null value both come back as empty text, because building
        // a std::string from a null pointer is undefined.
        const char* value = String(id) != nullptr ? String(id)->GetValue() : nullptr;
        return value != nullptr ? value : "";
    }
};

TEST(SkinUIDialogActions, ChoicesInsideTheRootsReachTheModel)
{
    SDialogSkin f;
    ASSERT_TRUE(f.Load()) << f.Messages(0);
    const std::string root = f.folder.Path();
    struct SCase
    {
        const char* action;
        const char* before;         // the file string before the run
        bool choose;                // else cancel
        std::string answer;         // the chosen path
        std::string after, name;    // the strings after the run
        // Set to -1 before each run, so 1 (chosen) and 0 (cancelled) must have been written by the
        // action. The folder rows keep -1 because that action links no result param.
        double ok;                  // the result param (-1: untouched)
        // The run starts at 3. Choosing sub/in.obj under the only root gives index 0, a choice
        // outside it gives -1, and 3 means that the action left the param alone.
        double rootAfter;           // the root index param after the run
    } cases[] = {
        // Written relative to its root, the name without its extension.
        {"open", "", true, root + "/sub/in.obj", "sub/in.obj", "in", 1, 0},
        {"open", "sub/in.obj", false, "", "sub/in.obj", "", 0, 3}, // cancelled: nothing changes
        // Outside every root: written as chosen, with no root.
        {"open", "keep", true, "/etc/passwd", "/etc/passwd", "passwd", 1, -1},
        {"save", "../../etc/x", true, root + "/new.obj", "new.obj", "", 1, 3},
        {"folder", "", true, root + "/sub", "sub", "", -1, 3},
        {"folder", "a", true, "/tmp", "/tmp", "", -1, 3},
    };
    for (const SCase& c : cases)
    {
        // All rows share one loaded skin, so the four values are set again each time. Without this
        // the name "in" from the first row would still be there in the cancelled one.
        f.String("file")->SetValue(c.before);
        f.String("name")->SetValue("");
        f.Param("ok")->SetValue(-1);
        f.Param("root")->SetValue(3);
        Win32::Testing::ResetCommonDialogRecords();
        Win32::ModalAnswer answer;
        answer.action = c.choose ? Win32::ModalAnswer::Action::Choose : Win32::ModalAnswer::Action::Cancel;
        answer.path = c.answer;
        // The callback refers to the local answer, so it must be removed before this iteration
        // ends and the answer is destroyed.
        Win32::Testing::SetModalAnswerer([&](const Win32::ModalRequest&) { return answer; });
        f.Run(c.action);
        Win32::Testing::SetModalAnswerer(nullptr);
        EXPECT_EQ(f.Value("file"), c.after) << c.action << " " << c.answer;
        EXPECT_EQ(f.Value("name"), c.name) << c.action << " " << c.answer;
        EXPECT_EQ(f.Param("ok")->GetValue(), c.ok) << c.action << " " << c.answer;
        // The open action writes the index of the root holding the choice.
        EXPECT_EQ(f.Param("root")->GetValue(), c.rootAfter) << c.action << " " << c.answer;
        if (std::string(c.action) != "folder")
        {
            // A model path outside the roots never becomes the dialog's starting place.
            const Win32::Testing::FileDialogRecord record = Win32::Testing::GetLastFileDialog();
            EXPECT_EQ(record.initialDirectory.find("/etc"), std::string::npos) << record.initialDirectory;
            EXPECT_EQ(record.fileField.find("/etc"), std::string::npos) << record.fileField;
        }
    }
    // The root index is still 3 from the last row while the list holds one root, so the index
    // cannot select it and the path has to be found by looking under the roots.
    f.String("file")->SetValue("sub/in.obj");
    f.Run("open"); // unattended: cancelled
    const Win32::Testing::FileDialogRecord open = Win32::Testing::GetLastFileDialog();
    EXPECT_EQ(open.title, "Pick");
    // One filter, showing every pattern.
    ASSERT_EQ(open.filters.size(), 1u);
    EXPECT_EQ(open.filters[0], std::make_pair(std::string("*.obj;*.txt"), std::string("*.obj;*.txt")));
    EXPECT_EQ(open.fileField, root + "/sub/in.obj"); // a bare model path resolved inside its root
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // text after the folder, such as a closing separator, is allowed.
    EXPECT_EQ(open.initialDirectory.rfind(root + "/sub", 0), 0u) << open.initialDirectory;
    // Opening the save dialog created nothing.
    EXPECT_FALSE(std::filesystem::exists(f.folder / "new.obj"));
}

// A relative model path without a valid root index is looked for under every root in order:
// the first root that holds its folder starts the dialog there.
TEST(SkinUIDialogActions, ARelativePathIsTriedUnderEveryRoot)
{
    SDialogSkin f;
    // Only the second root gets a "sub" folder, and no in.obj exists in either. The existence of
    // the folder is therefore enough to settle which root is proposed.
    std::filesystem::create_directories(f.folder / "second/sub");
    const std::string first = f.folder / "first", second = f.folder / "second";
    const std::string text = "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/><STRING id='file'/>"
                             "<PARAM id='root' min='-1' max='5' default='-1'/>"
                             "<ACTION type='DisplayFileOpenDialog' id='open' file_path_string_id='file'"
                             " root_path_index_param_id='root' root_path='" + first + ";" + second + "'/>"
                             "</MODEL></SKIN>";
    ASSERT_TRUE(f.SProbeSkin::Load(text.c_str(), {})) << f.Messages(0);
    // The indexes cover no root (-1), one past the list (5), the root that lacks the folder (0)
    // and the one that has it (1). The outcome is the same for all four.
    const struct
    {
        double root;
        std::string proposed; // the dialog's file field
    } cases[] = {{-1, second + "/sub/in.obj"}, {5, second + "/sub/in.obj"}, {0, second + "/sub/in.obj"},
                 {1, second + "/sub/in.obj"}};
    for (const auto& c : cases)
    {
        f.String("file")->SetValue("sub/in.obj");
        f.Param("root")->SetValue(c.root);
        Win32::Testing::ResetCommonDialogRecords();
        f.Run("open"); // unattended: cancelled
        EXPECT_EQ(Win32::Testing::GetLastFileDialog().fileField, c.proposed) << c.root;
    }
}

TEST(SkinUIDialogActions, ObjectLoadAndSaveDialogsReportTheRealResult)
{
    SDialogSkin f;
    // The folder is made here because saving does not create one, as the row with the missing
    // folder shows.
    std::filesystem::create_directory(f.folder / "sub");
    const std::string text =
        "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/>"
        "<PARAM id='a' max='10' default='7'/><PARAM id='b' max='10' default='1'/>"
        "<PARAM id='ok' min='-1' max='1' default='-1'/>"
        "<ACTION type='DisplayObjectSaveDialog' id='save' object_id='a' result_param_id='ok' file_types='*.obj'/>"
        "<ACTION type='DisplayObjectLoadDialog' id='load' object_id='b' result_param_id='ok'/>"
        "</MODEL></SKIN>";
    ASSERT_TRUE(f.SProbeSkin::Load(text.c_str(), {})) << f.Messages(0);
    const std::string file = f.folder / "sub/a.obj";
    // The rows build on each other and must stay in order: the first saves the 7 of "a" to the
    // file, the second loads that file into "b". From then on "b" must stay at 7, which shows that
    // a failed or cancelled run leaves it alone.
    struct SCase
    {
        const char* action;
        bool choose;
        std::string answer;
        double ok, b;
    } cases[] = {
        {"save", true, file, 1, 1},
        {"load", true, file, 1, 7},
        {"save", true, f.folder / "missing/a.obj", 0, 7}, // a folder that does not exist: not created
        {"load", true, f.folder / "missing.obj", 0, 7},
        {"load", false, "", 0, 7},
    };
    for (const SCase& c : cases)
    {
        // Starting from -1 makes a reported failure (0) distinct from a result that was not
        // written at all.
        f.Param("ok")->SetValue(-1);
        Win32::ModalAnswer answer;
        answer.action = c.choose ? Win32::ModalAnswer::Action::Choose : Win32::ModalAnswer::Action::Cancel;
        answer.path = c.answer;
        Win32::Testing::SetModalAnswerer([&](const Win32::ModalRequest&) { return answer; });
        f.Run(c.action);
        Win32::Testing::SetModalAnswerer(nullptr);
        EXPECT_EQ(f.Param("ok")->GetValue(), c.ok) << c.action << " " << c.answer;
        EXPECT_EQ(f.Param("b")->GetValue(), c.b) << c.action << " " << c.answer;
        // Only the save action declares file types. Its single pattern "*.obj" gives one filter
        // and the extension "obj" without the dot.
        if (std::string(c.action) == "save")
        {
            // The save dialog appends the first pattern's extension to a bare name.
            const Win32::Testing::FileDialogRecord record = Win32::Testing::GetLastFileDialog();
            EXPECT_EQ(record.defaultExtension, "obj");
            EXPECT_EQ(record.filters.size(), 1u);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(f.folder / "missing"));
}

TEST(SkinUIDialogActions, TheColourDialogMovesItsParamsLiveAndCancelPutsThemBack)
{
    SDialogSkin f;
    // The action's color_id is a prefix: "bg" stands for the three params bg.r, bg.g and bg.b.
    // Blue declares no default and starts at 0.
    const char* text = "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/>"
                       "<PARAM id='bg.r' max='1' default='1'/><PARAM id='bg.g' max='1' default='0.5'/><PARAM id='bg.b' max='1'/>"
                       "<ACTION type='DisplayColorDialog' id='pick' color_id='bg'/>"
                       "<ACTION type='DisplayColorDialog' id='nothing' color_id='fg'/></MODEL></SKIN>";
    // The second action names params that do not exist: its link fails, logged.
    EXPECT_FALSE(f.SProbeSkin::Load(text, {}));
    EXPECT_NE(f.Messages(0).find("fg.r: Unknown identifier (object does not exist)."), std::string::npos)
        << f.Messages(0);
    auto values = [&f] {
        return std::vector<double>{f.Param("bg.r")->GetValue(), f.Param("bg.g")->GetValue(), f.Param("bg.b")->GetValue()};
    };
    const std::vector<double> before = values();
    ASSERT_EQ(before, (std::vector<double>{1, 0.5, 0}));
    // The cancelled row must come first. Only green is set again before each run, so after the
    // chosen colour red would be 0 and the dialog would no longer start from 255, 128, 0.
    struct SCase
    {
        bool choose;
        std::vector<double> after;
    } cases[] = {
        {false, {1, 0.5, 0}}, // cancelled: exactly the start colour
        {true, {0, 1, 0}},
    };
    for (const SCase& c : cases)
    {
        f.Param("bg.g")->SetValue(0.5);
        // Counts the colour dialog's requests: the first moves the colour and waits, the second
        // ends the dialog. A total of 2 proves that both steps happened.
        int asked = 0;
        std::vector<double> live;
        bool capturing = false;
        Win32::Testing::SetModalAnswerer([&](const Win32::ModalRequest& request) {
            Win32::ModalAnswer answer;
            if (request.kind != Win32::ModalKind::ColorDialog)
                return answer;
            if (asked++ == 0)
            {
                // The user moves through a colour: the params follow it while the dialog is open.
                EXPECT_TRUE(Win32::Testing::PickChooserColor(request.window, Win32::RGB(51, 102, 153)));
                // Waiting leaves the dialog open and brings a second request, which is where the
                // live values can be seen.
                answer.action = Win32::ModalAnswer::Action::Wait;
                return answer;
            }
            // Read before the answer is given, so these are the values and the capture state while
            // the dialog is still open.
            live = values();
            capturing = f.Param("bg.r")->IsCapturing();
            answer.action = c.choose ? Win32::ModalAnswer::Action::Choose : Win32::ModalAnswer::Action::Cancel;
            // Given in both rows, yet only the chosen one may end at 0, 1, 0; the cancelled row
            // must ignore it.
            answer.colour = Win32::RGB(0, 255, 0);
            return answer;
        });
        f.Run("pick");
        Win32::Testing::SetModalAnswerer(nullptr);
        EXPECT_EQ(asked, 2);
        // The comparison below is exact. The products are computed in float and then widened,
        // giving about 0.2, 0.4 and 0.6; a double factor would yield slightly different numbers
        // and fail.
        const float unit = 0.003921569f;
        EXPECT_EQ(live, (std::vector<double>{51 * unit, 102 * unit, 153 * unit}));
        EXPECT_TRUE(capturing);
        EXPECT_FALSE(f.Param("bg.r")->IsCapturing());
        EXPECT_EQ(values(), c.after) << c.choose;
        const Win32::Testing::ColorDialogRecord record = Win32::Testing::GetLastColorDialog();
        // The params scaled to bytes: red 1 gives 255, green 0.5 gives 127.5, rounded up to 128,
        // and blue 0 stays 0.
        EXPECT_EQ(record.initial, Win32::RGB(255, 128, 0));
        EXPECT_NE(record.flags & Win32::CC_RGBINIT, 0u);
    }
    // Unattended the dialog is cancelled at once; an action without its params opens nothing.
    f.Param("bg.b")->SetValue(0.25);
    // Kept for comparison: if running "nothing" had opened a dialog, the last recorded handle
    // would have changed.
    const Win32::HWND shown = Win32::Testing::GetLastColorDialog().dialog;
    f.Run("nothing");
    EXPECT_EQ(Win32::Testing::GetLastColorDialog().dialog, shown);
    // Blue is 0.25 here, which is 63.75 of 255 and so has no exact byte value. Restoring it from
    // the dialog's rounded colour would give about 0.251, so the check passes only if the original
    // number is put back.
    f.Run("pick");
    EXPECT_EQ(f.Param("bg.b")->GetValue(), 0.25);
}

} // namespace
