// The file open and save dialogs and the folder dialog of the GUI, answered through the window
// layer's modal answerer: what the system dialog is given (file field, folder, filters,
// title), results, cancel, the error box, names that do not fit the dialog's buffer, and the
// unattended policy.
#include "Velmo/GUI/Dialogs/FileDialog.h"
#include "Velmo/GUI/Dialogs/FolderSelectDialog.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Ole/Ole.h"
#include "Platform/Win32/CommonDialogs.h"
#include "Platform/Win32/CommonDialogsTesting.h"
#include "Platform/Win32/MessageBox.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/GUI/FrameWindow.h"

namespace Velmo::GUI::Dialogs
{
namespace
{
using Win32::ModalAnswer;
using Win32::ModalKind;
using Win32::ModalRequest;

// Installs itself as the diagnostic log on construction and clears that log to null on
// destruction, without restoring an earlier one. As a fixture member it covers the whole test
// body, so a test can also assert that nothing was logged.
class CFileDialogsTestLog : public Core::IMessageLog
{
public:
    CFileDialogsTestLog() { CoreUtilities::SetDiagnosticLog(this); }
    ~CFileDialogsTestLog() override { CoreUtilities::SetDiagnosticLog(nullptr); }
    void LogMessage(int, const char* text, unsigned) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// Builds the answer of a user who picks a path. A nonzero error plays a system dialog that fails
// instead; the error-box tests pass an empty path with it.
ModalAnswer ChooseFile(const std::string& path, Win32::DWORD error = 0)
{
    ModalAnswer answer;
    answer.action = ModalAnswer::Action::Choose;
    answer.path = path;
    answer.error = error;
    return answer;
}

// Shows a dialog; the result and the path it gave (released here).
struct ShowResult
{
    bool shown = false;
    bool pathNull = true;
    std::string path;
};
// Works for file and folder dialogs alike, since both offer Show(owner, &path). The path is copied
// into a string before the array is freed, so tests hold no raw pointer.
template <class Dialog>
ShowResult ShowDialog(Dialog& dialog, IObject* owner = nullptr)
{
    // With this start value pathNull becomes true only if Show itself writes null, on cancel and
    // failure too. A Show that left the pointer alone would make the copy below read address 1.
    char* path = reinterpret_cast<char*>(1); // Show must reset it
    ShowResult result;
    result.shown = dialog.Show(owner, &path);
    result.pathNull = path == nullptr;
    if (path)
        result.path = path;
    // Show hands over an array the caller must release with delete[]. After a cancel the pointer
    // is null, which delete[] accepts, so no branch is needed.
    delete[] path;
    return result;
}

// The open dialog, keeping the filter block it hands to the system dialog.
class CFilterKeepingOpenDialog : public CFileOpenDialog
{
public:
    std::string filterBlock;

protected:
    // Takes the copy before the base runs the dialog, while the block that ofn points to is in
    // place. The base call still follows, so the answerer and the dialog record see this dialog
    // like any other.
    bool RunSystemDialog(OPENFILENAME& ofn) override
    {
        const char* end = ofn.lpstrFilter;
        // Stops on the first of two adjacent zeros, since a single zero merely separates strings.
        // For "a\0b\0\0" it stops at index 3, and end + 2 below takes all 5 bytes, both closing
        // zeros included.
        while (end && (end[0] || end[1]))
            ++end;
        if (end)
            filterBlock.assign(ofn.lpstrFilter, end + 2);
        return CFileOpenDialog::RunSystemDialog(ofn);
    }
};

// Plays the answers in order (Cancel once they run out) and keeps every request.
class FileDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Win32::Testing::ResetCommonDialogRecords();
        // The lambda keeps a pointer to the fixture, so TearDown must remove it before the fixture
        // is destroyed. Message boxes come through here as well as dialogs, so a failing dialog
        // uses up two answers.
        Win32::Testing::SetModalAnswerer([this](const ModalRequest& request) {
            // Stored before an answer is picked, so a cancelled dialog is on record too.
            requests.push_back(request);
            if (answers.empty())
                return ModalAnswer{};
            ModalAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        });
        // The expected error texts read "/ 0" after the dialog's own code, so a last error left by
        // an earlier test must not carry over.
        Win32::SetLastError(0);
    }
    void TearDown() override { Win32::Testing::SetModalAnswerer(nullptr); }

    int Count(ModalKind kind) const
    {
        int count = 0;
        for (const ModalRequest& request : requests)
            count += request.kind == kind;
        return count;
    }

    // Tests assign the whole queue, which also drops answers left from an earlier step.
    std::deque<ModalAnswer> answers;
    // Grows over the whole test and is not cleared between dialogs, so tests index from the start
    // or look at back().
    std::vector<ModalRequest> requests;
    CFileDialogsTestLog log;
    Tests::CTemporaryFolder folder;
};

// No answers are queued, so all eight dialogs (four directories, open and save) are cancelled; the
// record of what the system dialog was given is still there to check. Backslashes become slashes,
// ".." is resolved and trailing separators are dropped before "/." is added:
// "\srv\presets\factory\..\" gives "/srv/presets/.", and the root gives "/." rather than "//.".
TEST_F(FileDialogs, TheInitialDirectoryOpensThroughTheFileFieldAsFolderSeparatorDot)
{
    struct Case
    {
        const char* directory;
        const char* fileField;
    };
    const Case cases[] = {
        {"/srv/presets", "/srv/presets/."},
        {"/srv/presets//", "/srv/presets/."},
        {"\\srv\\presets\\factory\\..\\", "/srv/presets/."},
        {"/", "/."},
    };
    for (const Case& c : cases)
    {
        for (bool save : {false, true})
        {
            std::unique_ptr<CFileDialog> dialog;
            if (save)
                dialog = std::make_unique<CFileSaveDialog>();
            else
                dialog = std::make_unique<CFileOpenDialog>();
            dialog->SetInitialDirectory(c.directory);
            EXPECT_FALSE(ShowDialog(*dialog).shown);
            const auto record = Win32::Testing::GetLastFileDialog();
            EXPECT_EQ(record.kind, save ? ModalKind::FileSaveDialog : ModalKind::FileOpenDialog);
            EXPECT_EQ(record.fileField, c.fileField) << c.directory;
            EXPECT_FALSE(record.hasInitialDirectory) << c.directory;
            EXPECT_EQ(record.structSize, 136u);
            EXPECT_EQ(record.filterIndex, 1u);
            // Compared as a whole, so an extra default flag fails the test as well as a missing
            // one. Save dialogs ask for an existing file by default too, and add the overwrite
            // prompt.
            const Win32::DWORD flags = Win32::OFN_HIDEREADONLY | Win32::OFN_FILEMUSTEXIST |
                                       (save ? Win32::OFN_OVERWRITEPROMPT : 0);
            EXPECT_EQ(record.flags, flags);
        }
    }
}

// The name is normalised first, so "old/.." vanishes; the folder is then the part up to and
// including the last slash, "/srv/presets/".
TEST_F(FileDialogs, AFileNameFillsTheFieldAndNamesTheFolderUnlessTheDirectoryDoes)
{
    CFileSaveDialog dialog;
    dialog.SetFileName("/srv/presets/old/../Lead.preset");
    dialog.SetDefaultExtension("preset");
    dialog.SetFileMustExist(false);
    ShowDialog(dialog);
    auto record = Win32::Testing::GetLastFileDialog();
    EXPECT_EQ(record.fileField, "/srv/presets/Lead.preset");
    EXPECT_EQ(record.initialDirectory, "/srv/presets/");
    EXPECT_EQ(record.defaultExtension, "preset");
    EXPECT_EQ(record.flags & Win32::OFN_FILEMUSTEXIST, 0u);

    // The directory went into the field first: the name replaces it, and no folder is passed.
    dialog.SetInitialDirectory("/home/user");
    ShowDialog(dialog);
    record = Win32::Testing::GetLastFileDialog();
    EXPECT_EQ(record.fileField, "/srv/presets/Lead.preset");
    EXPECT_FALSE(record.hasInitialDirectory);

    // A bare name names no folder.
    CFileOpenDialog bare;
    bare.SetFileName("Lead.preset");
    ShowDialog(bare);
    record = Win32::Testing::GetLastFileDialog();
    EXPECT_EQ(record.fileField, "Lead.preset");
    EXPECT_FALSE(record.hasInitialDirectory);
    EXPECT_FALSE(record.hasDefaultExtension) << "an empty extension is not passed";
}

TEST_F(FileDialogs, AChosenFileComesBackAndACancelLeavesNullWithoutAMessage)
{
    // The file really exists because the dialog keeps its default of requiring one. The answer
    // below is a bare name, and it comes back as a full path inside the initial directory.
    folder.WriteFile("Bass.preset");
    CFileOpenDialog dialog;
    dialog.SetInitialDirectory(folder.Path().c_str());
    answers = {ChooseFile("Bass.preset")};
    ShowResult result = ShowDialog(dialog);
    EXPECT_TRUE(result.shown);
    EXPECT_EQ(result.path, folder / "Bass.preset");

    // The single answer is used up, so this second run of the same dialog is cancelled. The path
    // from the first run must not show through.
    result = ShowDialog(dialog);
    EXPECT_FALSE(result.shown);
    EXPECT_TRUE(result.pathNull);
    EXPECT_EQ(Count(ModalKind::MessageBox), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FileDialogs, TwoFiltersMakeOneBlockOfZeroTerminatedStringsClosedByAZero)
{
    CFilterKeepingOpenDialog dialog;
    dialog.AddFileType("Presets Files (*.preset)", "*.preset");
    dialog.AddFileType("All Files", "*.*");
    dialog.AddFileType("", "*.none"); // would end the list early: ignored
    ShowDialog(dialog);
    // The written \0 at the end closes "*.*", and the literal's implicit terminator is the zero
    // that closes the block. sizeof counts both, 49 bytes in all, whereas building the string from
    // the pointer alone would stop after the first 24 characters.
    const char expected[] = "Presets Files (*.preset)\0*.preset\0All Files\0*.*\0";
    EXPECT_EQ(dialog.filterBlock, std::string(expected, sizeof(expected)));
    using Filters = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(Win32::Testing::GetLastFileDialog().filters,
              (Filters{{"Presets Files (*.preset)", "*.preset"}, {"All Files", "*.*"}}));
}

TEST_F(FileDialogs, ANullTitleBringsBackTheSystemsDefaultTitle)
{
    CFileOpenDialog dialog;
    dialog.SetTitle("Load Preset");
    ShowDialog(dialog);
    dialog.SetTitle(nullptr);
    ShowDialog(dialog);
    CFileSaveDialog save;
    ShowDialog(save);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].text, "Load Preset");
    EXPECT_EQ(requests[1].text, "Open");
    // The record is that of the save dialog, the last one shown, which never had a title set. The
    // null title of the open dialog is proved by requests[1] instead.
    EXPECT_FALSE(Win32::Testing::GetLastFileDialog().hasTitle);
    EXPECT_EQ(requests[2].text, "Save As");
}

TEST_F(FileDialogs, ADialogErrorIsShownInAnErrorBoxOverTheOwner)
{
    CFrameWindow owner;
    ASSERT_TRUE(owner.Create(nullptr));
    CFileOpenDialog dialog;
    dialog.SetInitialDirectory("/srv/presets");
    // The first answer fails the file dialog and the second closes the error box that follows.
    answers = {ChooseFile("", Win32::CDERR_INITIALIZATION), ModalAnswer{}};
    // Creating the owner window may have changed the last error since SetUp, and the expected text
    // below contains it.
    Win32::SetLastError(0);
    const ShowResult result = ShowDialog(dialog, &owner);
    EXPECT_FALSE(result.shown);
    EXPECT_TRUE(result.pathNull);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].window, owner.GetNativeHandle());
    EXPECT_EQ(requests[1].kind, ModalKind::MessageBox);
    EXPECT_EQ(requests[1].window, owner.GetNativeHandle());
    // The 2 is CDERR_INITIALIZATION. The directory reads NULL although one was set, because it
    // travelled in the file field as "/srv/presets/.".
    EXPECT_EQ(requests[1].text, "System File Dialog Error\n"
                                "Failed to Open File Dialog. Error code:2 / 0)\n"
                                "File:/srv/presets/.\n"
                                "Directory:NULL");

    // With a file name the dialog is given its folder.
    CFileSaveDialog save;
    save.SetFileName("/srv/presets/Lead.preset");
    answers = {ChooseFile("", Win32::CDERR_INITIALIZATION), ModalAnswer{}};
    ShowDialog(save);
    EXPECT_EQ(requests.back().text, "System File Dialog Error\n"
                                    "Failed to Open File Dialog. Error code:2 / 0)\n"
                                    "File:/srv/presets/Lead.preset\n"
                                    "Directory:/srv/presets/");
    owner.Destroy();
}

TEST_F(FileDialogs, NamesLongerThanTheDialogsBufferFailInsteadOfBeingCut)
{
    // Going in: not shown at all.
    CFileOpenDialog dialog;
    // 5 + 520 + 7 = 532 bytes, more than the field holds. The dialog is refused before any request
    // is made, so the log line is the sole trace: no error box appears.
    const std::string longName = "/srv/" + std::string(CFileDialog::kFileBufferSize, 'n') + ".preset";
    dialog.SetFileName(longName.c_str());
    EXPECT_TRUE(ShowDialog(dialog).pathNull);
    EXPECT_TRUE(requests.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("longer than its 520-byte file field"), std::string::npos);

    // Coming out: 300 two-byte characters fit the system dialog's units but not 520 bytes.
    std::string wideName;
    // With "/srv/" this makes 305 UTF-16 units but 605 bytes in UTF-8, so the limit is met only
    // when the path is converted back.
    for (int i = 0; i < 300; ++i)
        wideName += "\xC3\xA9";
    CFileSaveDialog save;
    // No such file exists; dropping the requirement leaves the length as the reason for the
    // failure.
    save.SetFileMustExist(false);
    answers = {ChooseFile("/srv/" + wideName), ModalAnswer{}};
    const ShowResult result = ShowDialog(save);
    EXPECT_FALSE(result.shown);
    EXPECT_TRUE(result.pathNull);
    ASSERT_EQ(Count(ModalKind::MessageBox), 1);
    EXPECT_NE(requests.back().text.find("Error code:12291 / 0)\nFile:\nDirectory:NULL"), std::string::npos);
    // The first line is still the one from the open dialog above, so this failure is the second.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[1].find("chosen path is longer than its 520-byte buffer"), std::string::npos);
}

TEST_F(FileDialogs, EachDialogRunsInItsDpiContextAndTheThreadsIsRestored)
{
    const Win32::DPI_AWARENESS_CONTEXT before = Win32::GetThreadDpiAwarenessContext();
    std::vector<Win32::DPI_AWARENESS_CONTEXT> during;
    // Replaces the fixture's answerer, so requests stays empty here. The context is sampled inside
    // the answerer because that is when the dialog is running; after Show it has been restored.
    Win32::Testing::SetModalAnswerer([&](const ModalRequest&) {
        during.push_back(Win32::GetThreadDpiAwarenessContext());
        return ModalAnswer{};
    });
    CFileSaveDialog save;
    ShowDialog(save);
    CFolderSelectDialog folderDialog;
    ShowDialog(folderDialog);
    ASSERT_EQ(during.size(), 2u);
    // Context values are opaque handles, and different values can mean the same awareness, so they
    // are compared through the API rather than with ==.
    EXPECT_TRUE(Win32::AreDpiAwarenessContextsEqual(during[0], Win32::DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    EXPECT_TRUE(Win32::AreDpiAwarenessContextsEqual(during[1], Win32::DPI_AWARENESS_CONTEXT_UNAWARE));
    EXPECT_TRUE(Win32::AreDpiAwarenessContextsEqual(Win32::GetThreadDpiAwarenessContext(), before));
}

// At namespace scope because the sink is a plain function pointer and cannot capture a local. It
// outlives a test, hence the clear before use.
std::vector<std::string> unattendedLines;
void KeepUnattendedLine(const char* line)
{
    unattendedLines.push_back(line);
}

TEST_F(FileDialogs, UnattendedDialogsAreCancelledAndLogged)
{
    // Without an answerer the dialogs fall under the unattended policy, which cancels them and
    // writes to the sink.
    Win32::Testing::SetModalAnswerer(nullptr);
    unattendedLines.clear();
    const Win32::ModalLogSink previousSink = Win32::SetModalLogSink(&KeepUnattendedLine);
    CFileOpenDialog open;
    open.SetTitle("Load Preset");
    CFileSaveDialog save;
    CFolderSelectDialog folderDialog;
    EXPECT_TRUE(ShowDialog(open).pathNull);
    EXPECT_TRUE(ShowDialog(save).pathNull);
    EXPECT_TRUE(ShowDialog(folderDialog).pathNull);
    // Put back before the comparison. The checks above are EXPECTs, which do not leave the test on
    // failure, so this line is reached.
    Win32::SetModalLogSink(previousSink);
    EXPECT_EQ(unattendedLines, (std::vector<std::string>{"Unattended file open dialog cancelled: Load Preset",
                                                         "Unattended file save dialog cancelled: Save As",
                                                         "Unattended folder dialog cancelled: Browse For Folder"}));
}

TEST_F(FileDialogs, TheFolderDialogOpensOnTheInitialFolderAndAnswersTheChosenOne)
{
    folder.WriteFile("Kl\xC3\xA4nge/Pads/pad.wav");
    CFolderSelectDialog dialog;
    const std::string start = folder / "Kl\xC3\xA4nge";
    // The detour through "Pads/.." must be resolved before the folder is selected, so the
    // selection equals start without a trailing slash. The answer "Pads" is then taken relative to
    // that folder.
    dialog.SetInitialFolder((start + "/Pads/../").c_str());
    answers = {ChooseFile("Pads")};
    ShowResult result = ShowDialog(dialog);
    auto record = Win32::Testing::GetLastFolderDialog();
    EXPECT_TRUE(record.selectionSet);
    EXPECT_EQ(record.selectionMessage, Win32::BFFM_SETSELECTIONA);
    EXPECT_EQ(record.selection, start);
    EXPECT_EQ(record.flags, Win32::BIF_RETURNONLYFSDIRS | Win32::BIF_NEWDIALOGSTYLE);
    EXPECT_TRUE(result.shown);
    EXPECT_EQ(result.path, start + "/Pads");
    // COM was initialised for the call only.
    EXPECT_EQ(Ole::CoInitialize(nullptr), Win32::S_OK);
    // Balances the check's own CoInitialize. Its S_OK is the proof: had the dialog left COM
    // initialised on this thread, the call would have returned S_FALSE.
    Ole::CoUninitialize();

    // Cancel, or only files chosen: false and null, without a message.
    for (const std::deque<ModalAnswer>& played :
         {std::deque<ModalAnswer>{}, std::deque<ModalAnswer>(3, ChooseFile(start + "/Pads/pad.wav"))})
    {
        // The first round has an empty queue and is a plain cancel. The second offers a file three
        // times, which is no folder and so gives no result; any request after that gets Cancel.
        answers = played;
        result = ShowDialog(dialog);
        EXPECT_FALSE(result.shown);
        EXPECT_TRUE(result.pathNull);
    }
    // Counts over the whole test, so the successful choice must not have raised a box either.
    EXPECT_EQ(Count(ModalKind::MessageBox), 0);

    // Without an initial folder nothing is selected.
    CFolderSelectDialog plain;
    // The record read next belongs to this dialog, so the selection made for the earlier one must
    // not linger in it.
    ShowDialog(plain);
    EXPECT_FALSE(Win32::Testing::GetLastFolderDialog().selectionSet);
}
} // namespace
} // namespace Velmo::GUI::Dialogs
