// The window layer's file dialogs and folder picker, played by the modal answerer: what the
// answerer sees, how answers become results and errors, the checks a real dialog makes of what
// the user types, and the folder picker's callback and item lists.
#include "Platform/Win32/CommonDialogs.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Win32/ColorDialog.h"
#include "Platform/Win32/CommonDialogsTesting.h"
#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/MessageBox.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32Testing.h"
#include "Support/TemporaryFolder.h"

namespace Velmo::Win32
{
namespace
{
// The older, shorter record ends exactly where pvReserved starts, so a caller that passes that
// size has no bytes from there on. The fixture below passes this size.
static_assert(offsetof(OPENFILENAMEW, pvReserved) == OPENFILENAME_SIZE_VERSION_400W);
static_assert(sizeof(OPENFILENAMEW) == 152);

// A plain vector with no lock. Only the fixture installs the sink that fills it, and the fixture's
// tests run their dialogs on one thread.
std::vector<std::string> modalLog;
// The sink is a plain function pointer with no context of its own, so the lines go to a global.
// Each line is copied into a string here.
void KeepModalLine(const char* line)
{
    modalLog.push_back(line);
}

// An answer that names a path. A nonzero error makes the dialog fail with that extended error even
// though a path is given.
ModalAnswer ChoosePath(const std::string& path, DWORD error = 0)
{
    ModalAnswer answer;
    answer.action = ModalAnswer::Action::Choose;
    answer.path = path;
    answer.error = error;
    return answer;
}

// An answer for a message box: the choice is a button id such as IDYES or IDNO.
ModalAnswer Press(int button)
{
    ModalAnswer answer;
    answer.action = ModalAnswer::Action::Choose;
    answer.choice = button;
    return answer;
}

// Widens byte by byte without decoding UTF-8, so only ASCII paths come out right.
std::u16string WidenPath(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Keeps the low byte of each unit, which is enough for the ASCII paths used here. A WCHAR buffer
// passed in is first turned into a u16string, which ends at its first zero.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += char(c);
    return out;
}

// Plays a list of answers in order (Cancel once they run out) and keeps the requests.
class CommonDialogsTest : public ::testing::Test
{
protected:
    // Each test starts with an empty log, fresh dialog records and a record that is valid but has
    // no title, filter or flags, so a test sets only what it checks.
    void SetUp() override
    {
        modalLog.clear();
        previousSink = SetModalLogSink(&KeepModalLine);
        Testing::ResetCommonDialogRecords();
        // The answerer holds this fixture's address, so TearDown has to remove it before the
        // fixture is destroyed.
        Testing::SetModalAnswerer([this](const ModalRequest& request) {
            requests.push_back(request);
            if (answers.empty())
                return ModalAnswer{};
            ModalAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        });
        // The shorter record size, so the fixture's tests also show that it is accepted. The
        // thread test at the end passes the full size.
        ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
        ofn.lpstrFile = file;
        // Counted in WCHARs with the terminator included, and never more than the array holds.
        ofn.nMaxFile = 260;
        ofn.lpstrFileTitle = title;
        ofn.nMaxFileTitle = 260;
    }
    void TearDown() override
    {
        // Ends the use of the lambda that refers to this object, then gives the log back to the
        // sink found in SetUp.
        Testing::SetModalAnswerer(nullptr);
        SetModalLogSink(previousSink);
    }

    ModalLogSink previousSink = nullptr;

    // The front is the next answer. What is left after a call tells how many answers the dialog
    // did not ask for.
    std::deque<ModalAnswer> answers;
    std::vector<ModalRequest> requests;
    Tests::CTemporaryFolder folder;
    WCHAR file[260] = {};
    WCHAR title[260] = {};
    OPENFILENAMEW ofn{};
};

// No answers are queued, so both dialogs are cancelled. What counts is the request and the record
// they leave behind.
TEST_F(CommonDialogsTest, TheAnswererSeesTitleFiltersAndFileFieldOfTheRecord)
{
    ofn.lpstrTitle = u"Load Preset";
    // Pairs of label and pattern, each string ended by a zero. The literal's own terminator
    // follows the last one and makes the double zero that ends the list.
    ofn.lpstrFilter = u"Presets (*.preset)\0*.preset\0All\0*.*\0";
    // Filters are counted from 1, so 2 is "All".
    ofn.nFilterIndex = 2;
    ofn.lpstrInitialDir = u"/tmp/presets";
    ofn.lpstrDefExt = u"preset";
    ofn.Flags = OFN_HIDEREADONLY;
    std::u16string field = u"/home/u/x.preset";
    // The copy brings no terminator. The array starts out all zeros, and that ends the text.
    std::copy(field.begin(), field.end(), file);
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ModalKind::FileOpenDialog);
    EXPECT_EQ(requests[0].text, "Load Preset");
    const Testing::FileDialogRecord record = Testing::GetLastFileDialog();
    using Filters = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(record.filters, (Filters{{"Presets (*.preset)", "*.preset"}, {"All", "*.*"}}));
    EXPECT_EQ(record.filterIndex, 2u);
    EXPECT_EQ(record.fileField, "/home/u/x.preset");
    EXPECT_EQ(record.initialDirectory, "/tmp/presets");
    EXPECT_EQ(record.defaultExtension, "preset");
    EXPECT_EQ(record.flags, OFN_HIDEREADONLY);
    EXPECT_EQ(record.asked, 1);

    // Without a title the request names the dialog, so an unattended log line reads well.
    ofn.lpstrTitle = nullptr;
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(requests.back().kind, ModalKind::FileSaveDialog);
    EXPECT_EQ(requests.back().text, "Save As");
}

// Each case sets the buffer size and the answer, then checks the result, the extended error and
// the fields written back.
TEST_F(CommonDialogsTest, AnswersBecomeResultsAndExtendedErrors)
{
    const std::string chosen = folder / "song.preset";
    struct Case
    {
        const char* what;
        ModalAnswer answer;
        DWORD bufferUnits;
        BOOL result;
        DWORD error;
    };
    // A path of N characters needs N + 1 units. With a 20-character folder, "song.preset" makes 20
    // + 1 + 11 = 32, so 32 units are too few and 33 just fit.
    const Case cases[] = {
        {"cancel", ModalAnswer{}, 260, FALSE, 0},
        {"error answer", ChoosePath(chosen, CDERR_INITIALIZATION), 260, FALSE, CDERR_INITIALIZATION},
        {"path too long", ChoosePath(chosen), DWORD(chosen.size()), FALSE, FNERR_BUFFERTOOSMALL},
        {"path that just fits", ChoosePath(chosen), DWORD(chosen.size() + 1), TRUE, 0},
    };
    for (const Case& c : cases)
    {
        answers = {c.answer};
        // Clears what the case before wrote, so an old path or size cannot pass for this case's
        // result.
        std::fill(std::begin(file), std::end(file), u'\0');
        ofn.nMaxFile = c.bufferUnits;
        // Set again for each case: the index has to come back unchanged from success, cancel and
        // error alike.
        ofn.nFilterIndex = 2;
        EXPECT_EQ(GetSaveFileNameW(&ofn), c.result) << c.what;
        EXPECT_EQ(CommDlgExtendedError(), c.error) << c.what;
        EXPECT_EQ(ofn.nFilterIndex, 2u) << c.what;
        if (c.error == FNERR_BUFFERTOOSMALL)
        {
            // When the buffer is too small, its first unit carries the length to allocate instead
            // of a character: 33 for the 32-character path.
            EXPECT_EQ(file[0], WCHAR(chosen.size() + 1)) << "the size needed, terminator included";
        }
        if (c.result)
        {
            EXPECT_EQ(Narrow(file), chosen);
            EXPECT_EQ(Narrow(title), "song.preset");
            // The offset is the index of the file name, just past the folder and its slash: 21 for
            // a 20-character folder.
            EXPECT_EQ(ofn.nFileOffset, folder.Path().size() + 1);
            // The extension index points past the dot, at the "p" of "preset".
            EXPECT_EQ(file[ofn.nFileExtension], u'p');
        }
    }
}

// Each step repairs the fault before it and brings in the next, so each error belongs to one
// cause.
TEST_F(CommonDialogsTest, MalformedRecordsFailWithoutAsking)
{
    EXPECT_FALSE(GetOpenFileNameW(nullptr));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    // This matches neither the short nor the full record size.
    ofn.lStructSize = 88;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    ofn.lStructSize = sizeof(OPENFILENAMEW);
    ofn.lpstrFile = nullptr;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    EXPECT_TRUE(requests.empty());
}

// A refused answer makes the dialog ask again inside the same call, so one call can use up several
// answers.
TEST_F(CommonDialogsTest, AFileThatMustExistIsAskedForAgainThenTheDialogGivesUp)
{
    folder.WriteFile("there.preset");
    ofn.Flags = OFN_FILEMUSTEXIST;
    // A missing file and a folder are both refused and the third answer is taken, which gives
    // three requests and two log lines.
    answers = {ChoosePath(folder / "missing.preset"), ChoosePath(folder.Path()), ChoosePath(folder / "there.preset")};
    EXPECT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(Narrow(file), folder / "there.preset");
    EXPECT_EQ(Testing::GetLastFileDialog().asked, 3);
    ASSERT_EQ(modalLog.size(), 2u);
    EXPECT_EQ(modalLog[0], "Open dialog refused \"" + (folder / "missing.preset") + "\": the file does not exist");

    modalLog.clear();
    // Four answers are queued, but the third refusal ends the dialog, so one stays in the queue.
    answers = {ChoosePath("/no/such/file"), ChoosePath("/no/such/file"), ChoosePath("/no/such/file"),
               ChoosePath("/no/such/file")};
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    // Giving up counts as a cancel: the call returns FALSE and leaves no extended error.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(answers.size(), 1u) << "three refusals at most";
    EXPECT_EQ(modalLog.back(), "Open dialog dismissed after refused answers");
}

// Plug-in bundles are folders: one whose name passes a pattern of the dialog with an
// extension is taken as the file it stands for; a plain folder, or one that only "*.*" passes,
// is refused.
TEST_F(CommonDialogsTest, AFolderThatAPatternNamesIsTakenAsOneFile)
{
    std::filesystem::create_directories(folder / "Comp.vst3/Contents");
    std::filesystem::create_directories(folder / "Plain");
    ofn.lpstrFilter = u"VST3 Plug-In\0*.vst3\0All files\0*.*\0";
    ofn.Flags = OFN_FILEMUSTEXIST;
    // "Plain" passes only "*.*" and is refused. "Comp.vst3" also passes "*.vst3", so it is taken
    // although it is a folder.
    answers = {ChoosePath(folder / "Plain"), ChoosePath(folder / "Comp.vst3")};
    EXPECT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(Narrow(file), folder / "Comp.vst3");
    ASSERT_EQ(modalLog.size(), 1u);
    EXPECT_EQ(modalLog[0], "Open dialog refused \"" + (folder / "Plain") + "\": a folder, not a file");

    ofn.lpstrFilter = u"All files\0*.*\0";
    // The same bundle is refused once only "*.*" is left. The queue is then empty, so the next
    // request is cancelled and the call fails.
    answers = {ChoosePath(folder / "Comp.vst3")};
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
}

TEST_F(CommonDialogsTest, ReplacingAnExistingFileIsConfirmedInAMessageBox)
{
    folder.WriteFile("old.preset", "x");
    ofn.Flags = OFN_OVERWRITEPROMPT;
    // File, No, file, Yes: the No leads back to the file dialog instead of ending it, which makes
    // the four requests counted below.
    answers = {ChoosePath(folder / "old.preset"), Press(IDNO), ChoosePath(folder / "old.preset"), Press(IDYES)};
    EXPECT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(Narrow(file), folder / "old.preset");
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].kind, ModalKind::MessageBox);
    EXPECT_EQ(requests[1].text, "Confirm Save As\nold.preset already exists.\nDo you want to replace it?");

    // A new file needs no confirmation.
    answers = {ChoosePath(folder / "new.preset")};
    EXPECT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(requests.back().kind, ModalKind::FileSaveDialog);
}

TEST_F(CommonDialogsTest, ATypedNameIsTakenInTheOpeningFolderWithTheDefaultExtension)
{
    // The final "." stands for no file name; the part before it gives the folder the dialog opens
    // in.
    const std::u16string field = u"/srv/presets/.";
    std::copy(field.begin(), field.end(), file);
    ofn.lpstrDefExt = u"preset";
    // "mine" is relative and has no extension, so it gets both the folder and ".preset". The
    // absolute path with its own extension stays as it is.
    answers = {ChoosePath("mine"), ChoosePath("/abs/other.txt")};
    EXPECT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(Narrow(file), "/srv/presets/mine.preset");
    EXPECT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(Narrow(file), "/abs/other.txt");
}

// The text of the control that has the keyboard.
std::string FocusedText()
{
    WCHAR text[260] = {};
    GetWindowTextW(GetFocus(), text, 260);
    return Narrow(text);
}

// The dialog's form runs without a presenter too: the answerer's path is typed into its file
// field, where it stays after a refusal, and a person's keys answer it the same way. Only the
// answerer's refused answers are capped; a person may go on.
TEST_F(CommonDialogsTest, AnswersAreTypedIntoTheFormsFieldWhereAPersonTypes)
{
    folder.WriteFile("there.preset");
    ofn.Flags = OFN_FILEMUSTEXIST;
    // Opens the dialog in the temporary folder with an empty file field, so the bare names below
    // are looked up there.
    const std::u16string field = WidenPath(folder.Path() + "/.");
    std::copy(field.begin(), field.end(), file);
    int asked = 0;
    std::vector<std::string> fields;
    // Replaces the fixture's answerer, so the queue and the kept requests play no part in this
    // test.
    Testing::SetModalAnswerer([&](const ModalRequest& request) {
        ++asked;
        fields.push_back(FocusedText());
        if (asked == 1)
            return ChoosePath("answered.preset");
        // Requests 2 to 5 are answered by keys. With the first answer that makes five refusals,
        // and the sixth request gets the file that exists.
        if (asked <= 5)
        {
            // A person types a name over the field's text and presses Return.
            for (char c : std::string("typed.preset"))
                Testing::TypeCharacter(char16_t(c));
            Testing::PressKey(VK_RETURN, true);
            Testing::PressKey(VK_RETURN, false);
            // Wait gives no answer, so the dialog goes on with its own messages, and the keys
            // pressed above reach the form.
            ModalAnswer wait;
            wait.action = ModalAnswer::Action::Wait;
            return wait;
        }
        return ChoosePath("there.preset");
    });
    EXPECT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(Narrow(file), folder / "there.preset");
    EXPECT_EQ(asked, 6);
    EXPECT_EQ(Testing::GetLastFileDialog().asked, 6);
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[0], "");
    EXPECT_EQ(fields[1], folder / "answered.preset") << "the answerer's typing stays in the field";
    // The name alone, as it was typed. It replaced the whole refused path instead of being added
    // to it.
    EXPECT_EQ(fields[2], "typed.preset");
    ASSERT_EQ(modalLog.size(), 5u) << "four refusals of a person's answers do not dismiss the dialog";
    EXPECT_EQ(modalLog[0], "Open dialog refused \"" + (folder / "answered.preset") + "\": the file does not exist");
    EXPECT_EQ(modalLog[4], "Open dialog refused \"" + (folder / "typed.preset") + "\": the file does not exist");
}

TEST_F(CommonDialogsTest, AQuitWhileWaitingIsPostedAgainAndDismissesTheDialog)
{
    ModalAnswer wait;
    // Waiting sends the dialog into its message loop, where it meets the quit posted before it
    // opened.
    wait.action = ModalAnswer::Action::Wait;
    answers = {wait};
    PostQuitMessage(3);
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    MSG msg{};
    // The quit must still be there for the caller's own loop, with its exit code. Removing it here
    // also keeps it from the tests that follow on this thread.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

// The folder picker's callback: selects the folder given as its data on initialisation.
int SelectOnInitialized(HWND dialog, UINT message, LPARAM, LPARAM data)
{
    // This message reads its data as a char string, so lParam has to be a narrow path that lives
    // as long as the dialog.
    if (message == BFFM_INITIALIZED && data != 0)
        SendMessageW(dialog, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

TEST_F(CommonDialogsTest, TheFolderPickerOpensOnTheCallbacksSelectionAndAnswersAnItemList)
{
    // One file gives the test both a folder to pick, Skins/Dark, and a path to be refused because
    // it is not a folder.
    folder.WriteFile("Skins/Dark/skin.xml");
    // A named string, because info.lParam keeps a bare pointer into it through both calls of the
    // picker.
    const std::string start = folder.Path();
    WCHAR displayName[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.pszDisplayName = displayName;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = &SelectOnInitialized;
    info.lParam = reinterpret_cast<LPARAM>(start.c_str());
    // A file is not a folder; a relative answer is taken inside the selection.
    answers = {ChoosePath(folder / "Skins/Dark/skin.xml"), ChoosePath("Skins/Dark/")};

    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
    const Testing::FolderDialogRecord record = Testing::GetLastFolderDialog();
    EXPECT_NE(record.dialog, nullptr);
    EXPECT_FALSE(IsWindow(record.dialog)) << "the picker's window goes with it";
    EXPECT_TRUE(record.selectionSet);
    EXPECT_EQ(record.selectionMessage, BFFM_SETSELECTIONA);
    EXPECT_EQ(record.selection, start);
    EXPECT_EQ(record.title, "Browse For Folder");
    EXPECT_EQ(record.asked, 2);
    ASSERT_NE(list, nullptr);
    WCHAR path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDListW(list, path));
    // The answer's final slash is gone from the path, and the display name is the last part only.
    EXPECT_EQ(Narrow(path), folder / "Skins/Dark");
    EXPECT_EQ(Narrow(displayName), "Dark");
    std::free(list); // the task allocator is the C heap (Platform/Ole CoTaskMemFree)

    answers = {};
    EXPECT_EQ(SHBrowseForFolderW(&info), nullptr) << "cancel";
    EXPECT_FALSE(SHGetPathFromIDListW(nullptr, path));
    // The buffer still held the path from before, so the zero shows that a failed call empties it.
    EXPECT_EQ(path[0], 0);
    // A list in a form the layer did not make must be refused, not read as a path.
    const unsigned char foreign[8] = {8, 0, 'X', 'Y', 'Z', 'W', 0, 0};
    EXPECT_FALSE(SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(foreign), path));
}

// What the colour chooser's hook saw: its messages and the red field at each.
struct SChooserHookLog
{
    // The two lists run in step: reds[i] is the red field's text when messages[i] arrived.
    std::vector<UINT> messages;
    std::vector<std::string> reds;
    LPARAM initParam = 0;
};
// The hook gets no context of its own, so it finds its log here. It does not check for null: set
// this before opening a chooser with the hook.
thread_local SChooserHookLog* chooserHookLog = nullptr;

UINT_PTR LogChooserHook(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    chooserHookLog->messages.push_back(message);
    if (message == WM_INITDIALOG)
        chooserHookLog->initParam = lParam;
    // Room for three digits and the terminator.
    char red[8] = {};
    GetDlgItemTextA(dialog, COLOR_RED, red, sizeof(red));
    chooserHookLog->reds.push_back(red);
    return 0;
}

TEST_F(CommonDialogsTest, TheColourChooserShowsPicksToItsHookAndDisablesItsOwnerMeanwhile)
{
    ASSERT_TRUE(RegisterSystemControlClasses());
    const HWND owner = CreateWindowExW(0, kStaticClassName, u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    SChooserHookLog hookLog;
    chooserHookLog = &hookLog;
    CHOOSECOLORW chooser{};
    chooser.lStructSize = sizeof(chooser);
    chooser.hwndOwner = owner;
    chooser.rgbResult = RGB(1, 2, 3);
    chooser.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
    chooser.lpfnHook = &LogChooserHook;
    int asked = 0;
    // Turns false at the first request that finds the owner disabled and then stays false.
    bool ownerEnabled = true;
    bool formShown = false;
    Testing::SetModalAnswerer([&](const ModalRequest& request) {
        ModalAnswer answer;
        EXPECT_EQ(request.kind, ModalKind::ColorDialog);
        EXPECT_EQ(request.text, "Color");
        ownerEnabled = ownerEnabled && IsWindowEnabled(owner);
        if (asked++ == 0)
        {
            // The answerer meets the form a person sees: shown, the red field with the keyboard.
            formShown = IsWindowVisible(request.window) && GetFocus() == GetDlgItem(request.window, COLOR_RED);
            // Sets all three components in one step, so the hook sees a single WM_COMMAND for it.
            EXPECT_TRUE(Testing::PickChooserColor(request.window, RGB(51, 0, 0)));
            // With no answer given, the chooser stays open and asks again; the second request then
            // answers with a colour.
            answer.action = ModalAnswer::Action::Wait;
            return answer;
        }
        answer.action = ModalAnswer::Action::Choose;
        answer.colour = RGB(9, 8, 7);
        return answer;
    });
    EXPECT_TRUE(ChooseColorW(&chooser));
    EXPECT_EQ(chooser.rgbResult, RGB(9, 8, 7));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(formShown);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // The pick, then the answer typed into the red, green and blue fields: each typed change
    // reaches the hook as a person's typing does.
    EXPECT_EQ(hookLog.messages, (std::vector<UINT>{WM_INITDIALOG, WM_COMMAND, WM_COMMAND, WM_COMMAND, WM_COMMAND}));
    // Red starts at 1, the pick makes it 51 and the typed answer 9. The last two entries come from
    // green and blue, when red is already 9.
    EXPECT_EQ(hookLog.reds, (std::vector<std::string>{"1", "51", "9", "9", "9"}));
    EXPECT_EQ(hookLog.initParam, reinterpret_cast<LPARAM>(&chooser));
    const Testing::ColorDialogRecord record = Testing::GetLastColorDialog();
    EXPECT_EQ(record.initial, RGB(1, 2, 3));
    EXPECT_FALSE(IsWindow(record.dialog));
    EXPECT_FALSE(Testing::PickChooserColor(owner, 0)) << "not a chooser";

    // Unattended: dismissed at once and logged; the colour stays; a malformed record asks nobody.
    Testing::SetModalAnswerer(nullptr);
    EXPECT_FALSE(ChooseColorW(&chooser));
    EXPECT_EQ(chooser.rgbResult, RGB(9, 8, 7));
    // Stops the test here if nothing was logged, since back() on an empty vector is undefined.
    ASSERT_FALSE(modalLog.empty());
    EXPECT_EQ(modalLog.back(), "Unattended colour dialog cancelled: Color");
    chooser.lStructSize = 12;
    EXPECT_FALSE(ChooseColorW(&chooser));
    EXPECT_EQ(modalLog.back(), "Colour dialog not shown: malformed record");
    EXPECT_TRUE(IsWindowEnabled(owner));
    // The log is a local of this test, so the pointer must not outlive it.
    chooserHookLog = nullptr;
    DestroyWindow(owner);
}

// Dialogs of several threads run at once, each with its own extended error, while a test
// reads the records.
TEST(CommonDialogsThreads, DialogsOfSeveralThreadsKeepTheirOwnResultsAndErrors)
{
    // Shared by all three threads. It captures nothing and decides from the request alone, so the
    // threads have no state to race over.
    Testing::SetModalAnswerer([](const ModalRequest& request) {
        if (request.kind == ModalKind::FolderDialog)
            return ChoosePath("/");
        return request.text == "fails" ? ChoosePath("/x", FNERR_INVALIDFILENAME) : ChoosePath("/tmp/x.preset");
    });
    constexpr int kRounds = 200;
    std::atomic<int> faults{0};
    // Must equal the number of threads started below: the polling loop ends when each has counted
    // itself down.
    std::atomic<int> running{3};
    auto runFileDialogs = [&](const char16_t* title, BOOL expected, DWORD error) {
        for (int i = 0; i < kRounds; ++i)
        {
            WCHAR buffer[MAX_PATH] = {};
            OPENFILENAMEW ofn{};
            ofn.lStructSize = sizeof(ofn);
            ofn.lpstrFile = buffer;
            ofn.nMaxFile = MAX_PATH;
            ofn.lpstrTitle = title;
            // The error is read on the thread that ran the dialog. If threads shared one error,
            // the failing thread's code would sooner or later turn up in the succeeding one.
            if (GetOpenFileNameW(&ofn) != expected || CommDlgExtendedError() != error)
                ++faults;
        }
        --running;
    };
    std::thread succeeding(runFileDialogs, u"succeeds", TRUE, 0);
    std::thread failing(runFileDialogs, u"fails", FALSE, FNERR_INVALIDFILENAME);
    std::thread folders([&] {
        for (int i = 0; i < kRounds; ++i)
        {
            BROWSEINFOW info{};
            info.lpfn = &SelectOnInitialized;
            info.lParam = reinterpret_cast<LPARAM>("/tmp");
            PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
            WCHAR path[MAX_PATH];
            // The answer "/" must win over the "/tmp" the callback selects. The path is compared
            // only after the call that fills it has succeeded.
            if (!list || !SHGetPathFromIDListW(list, path) || Narrow(path) != "/")
                ++faults;
            std::free(list);
        }
        --running;
    });
    // The values read are dropped. The point is to read the records while other threads' dialogs
    // are writing them.
    while (running > 0)
    {
        Testing::GetLastFileDialog();
        Testing::GetLastFolderDialog();
        std::this_thread::yield();
    }
    // A count of zero means the rounds are done, not that the threads have ended. Joining them
    // comes before the answerer is removed, and a std::thread destroyed unjoined would end the
    // program.
    succeeding.join();
    failing.join();
    folders.join();
    Testing::SetModalAnswerer(nullptr);
    EXPECT_EQ(faults, 0);
}
} // namespace
} // namespace Velmo::Win32
