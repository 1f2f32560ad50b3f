/*
 * Fills message logs by hand and checks what the report functions make of them: the caption and
 * text of a box, the lines of a report file, the path a skin may name for that file, and the write
 * itself. The box is mostly checked as the value MakeWindowReport returns, and once through
 * ReportToWindow, with an answerer standing in for the user. The file side takes path resolving
 * and writing apart, then runs both through ReportSkinLoad. The modal answerer and the known
 * folders root outlive a test, so the tests that set them put them back.
 */
#include "Velmo/AppEngine/Loading/SkinLoadReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/Shell/KnownFolders.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/Scripting/SkinDataFolders.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/System/KnownFolderPaths.h"

namespace
{

using Velmo::AppEngine::MakeWindowReport;
using Velmo::CoreUtilities::CMemMessageLog;

// A file that can't be opened reads as an empty string, so a report that was not written fails the
// comparison with its expected text.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first argument of LogMessage is the kind: 0 an error, 1 a warning, 2 information. Entries go
// in by kind and are numbered from 0, so Fill(log, 1, 2, 0) logs e0, w0, w1.
void Fill(CMemMessageLog& log, int errors, int warnings, int infos)
{
    for (int i = 0; i < errors; ++i)
        log.LogMessage(0, ("e" + std::to_string(i)).c_str(), 0);
    for (int i = 0; i < warnings; ++i)
        log.LogMessage(1, ("w" + std::to_string(i)).c_str(), 0);
    for (int i = 0; i < infos; ++i)
        log.LogMessage(2, ("i" + std::to_string(i)).c_str(), 0);
}

// One row: how many entries of each kind to log, what the skin lets show, and the box expected. A
// null source stands for a skin without a name, which the heading calls "the skin".
struct SReportCase
{
    const char* name;
    int errors, warnings, infos;
    bool showWarnings, showInfo;
    const char* source;
    const char* caption; // null: no box
    const char* text;
};

class SkinLoadWindowReport : public testing::TestWithParam<SReportCase>
{
};

TEST_P(SkinLoadWindowReport, TextAndCaption)
{
    const SReportCase& c = GetParam();
    CMemMessageLog log;
    Fill(log, c.errors, c.warnings, c.infos);
    const auto box = MakeWindowReport(log, c.showWarnings, c.showInfo, c.source);
    // Without a box only the empty text is checked; the caption is left alone.
    if (c.caption == nullptr)
    {
        EXPECT_EQ(box.text, "");
        return;
    }
    EXPECT_STREQ(box.caption, c.caption);
    EXPECT_EQ(box.text, c.text);
}

const SReportCase reportCases[] = {
    {"Errors", 1, 1, 1, true, false, "/skins/main.xml", "VUIML Loading Error",
     "There were errors while loading main.xml:\n- error: e0\n- warning: w0"},
    {"ErrorsWithoutName", 1, 0, 1, false, true, nullptr, "VUIML Loading Error",
     "There were errors while loading the skin:\n- error: e0\n- info: i0"},
    {"Warnings", 0, 2, 1, true, true, "a/b/skin.xml", "VUIML Warning",
     "There were warnings while loading skin.xml:\n- warning: w0\n- warning: w1\n- info: i0"},
    {"WarningsHiddenIsSuccess", 0, 2, 0, false, false, "skin.xml", nullptr, ""},
    {"InfoShown", 0, 0, 1, false, true, "skin.xml", "VUIML Info",
     "Information logged while loading skin.xml:\n- i0\n- Skin loading successful"},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Reports, SkinLoadWindowReport, testing::ValuesIn(reportCases),
                         [](const testing::TestParamInfo<SReportCase>& info) { return std::string(info.param.name); });

TEST(SkinLoadReport, HundredEntriesAtMostInTheBoxAndAllInTheFile)
{
    CMemMessageLog log;
    Fill(log, 150, 0, 0);
    const auto box = MakeWindowReport(log, true, true, nullptr);
    // Each of the 100 entries listed, e0 to e99, starts with a line break, and so does the closing
    // note: 101.
    EXPECT_EQ(std::count(box.text.begin(), box.text.end(), '\n'), 101);
    EXPECT_NE(box.text.find("\n- error: e99\nToo many messages emitted, stopping now."), std::string::npos);

    // The 100 errors fill the box exactly and the one warning is hidden, yet the note is still
    // expected.
    CMemMessageLog hidden;
    Fill(hidden, 100, 1, 0);
    EXPECT_NE(MakeWindowReport(hidden, false, false, nullptr).text.find("stopping now."), std::string::npos);

    Velmo::Tests::CTemporaryFolder folder;
    Velmo::AppEngine::ReportToFile(log, (folder / "report.log").c_str(), true, true, nullptr);
    const std::string written = ReadFile(folder / "report.log");
    EXPECT_EQ(written.rfind("There were errors while loading the VUIML file:\ne0\n", 0), 0u);
    // The heading and all 150 errors, one line each; the limit of the box does not apply to the
    // file.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 151);
}

TEST(SkinLoadReport, CleanLoadShowsABoxThroughTheWindowLayerAndTheFileGetsBothSuccessLines)
{
    std::string shown;
    Velmo::Win32::Testing::SetModalAnswerer([&](const Velmo::Win32::ModalRequest& request) {
        shown = request.text;
        Velmo::Win32::ModalAnswer answer;
        answer.action = Velmo::Win32::ModalAnswer::Action::Cancel;
        return answer;
    });
    CMemMessageLog log;
    Velmo::AppEngine::ReportToWindow(log, nullptr, true, true, "/x/skin.xml");
    // The answerer holds a reference to a local string, so it is removed before the test returns.
    Velmo::Win32::Testing::SetModalAnswerer({});
    EXPECT_NE(shown.find("VUIML Info"), std::string::npos);
    EXPECT_NE(shown.find("Information logged while loading skin.xml:\n- Skin loading successful"), std::string::npos);

    Velmo::Tests::CTemporaryFolder folder;
    Velmo::AppEngine::ReportToFile(log, (folder / "report.log").c_str(), true, true, "skin.xml");
    EXPECT_EQ(ReadFile(folder / "report.log"), "Skin loading successful\nSkin loading successful\n");
}

// "log_file_path" writes a new file or a report the product wrote, inside the skin's folder
// or its data folder, and nothing else: no link, no settings file, nothing outside.
TEST(SkinLoadReport, ReportFileStaysInsideTheSkinsFolders)
{
    Velmo::Tests::CTemporaryFolder home;
    Velmo::Platform::SetKnownFoldersRoot(home.Path().c_str());
    // Used as a scope guard: the pointer is non-null only so that the deleter runs, also when the
    // test leaves early. Declared after home, it resets the root before the temporary folder goes.
    const std::unique_ptr<void, void (*)(void*)> restore(&home, [](void*) {
        Velmo::Platform::SetKnownFoldersRoot(nullptr);
    });
    const std::string skin = home / "skins/mine";
    const std::string data = Velmo::AppEngine::GetSkinDataFolder(skin + "/skin.xml", false);
    const std::string userData = home / ".config";
    std::filesystem::create_directories(skin + "/logs");
    std::filesystem::create_directories(userData + "/other");
    home.WriteFile("skins/mine/skin.xml", "<SKIN/>");
    home.WriteFile(".config/other/settings.ini", "keep");
    std::filesystem::create_symlink(userData + "/other/settings.ini", skin + "/link.txt");
    std::filesystem::create_symlink(userData, skin + "/config");

    // Relative paths start at the skin's folder, absolute ones stand as given. In
    // "logs/../../../x.txt" the first step up cancels logs and the other two leave mine and skins,
    // which ends in home.
    struct Case
    {
        std::string path;
        std::string expected; // "" when refused
    } cases[] = {
        {"logs/load.txt", skin + "/logs/load.txt"},
        {data + "/load.txt", data + "/load.txt"}, // the data folder is made when the report is written
        {"skin.xml", ""},                          // an existing file that is no report
        {"link.txt", ""},                          // a link, wherever it leads
        {"config/other/settings.ini", ""},         // a linked folder out of the skin
        {"config/environment.d/50-skin.conf", ""},
        {userData + "/global.pref", ""},
        {"../other/load.txt", ""},
        {"logs/../../../x.txt", ""},
        {data + "/../x.txt", ""},
        {"/etc/cron.d/x", ""},
        {"logs/", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        CMemMessageLog log;
        EXPECT_EQ(Velmo::AppEngine::ResolveReportFilePath(c.path.c_str(), skin.c_str(), data, log), c.expected);
        // A refusal is told to the skin's author by exactly one warning; an accepted path logs
        // nothing.
        EXPECT_EQ(log.CountMessagesOfType(1), c.expected.empty() ? 1u : 0u);
    }
    CMemMessageLog empty;
    EXPECT_EQ(Velmo::AppEngine::ResolveReportFilePath("", skin.c_str(), data, empty), "");

    // Through the whole report: a report the product wrote in the skin's folder may be
    // replaced later; a line break inside an entry stays inside its line.
    Velmo::AppEngine::SkinInfo info;
    info.log_file_path = "logs/load.txt";
    info.show_messages = false;
    for (const char* text : {"first", "second\nLD_PRELOAD=/tmp/x.so"})
    {
        CMemMessageLog log;
        log.LogMessage(0, text, 0);
        Velmo::AppEngine::ReportSkinLoad(log, nullptr, info, "skin.xml", (skin + "/skin.xml").c_str(), skin.c_str());
    }
    // The first report is gone, so the second replaced it and was not appended. The line break in
    // the entry became a space.
    EXPECT_EQ(ReadFile(skin + "/logs/load.txt"),
              "There were errors while loading skin.xml:\nsecond LD_PRELOAD=/tmp/x.so\n");
    EXPECT_EQ(ReadFile(userData + "/other/settings.ini"), "keep");
}

// The report file itself is opened without following a link and only as a plain file with
// one name.
TEST(SkinLoadReport, ReportFileWriteRefusesLinksPipesAndHardLinks)
{
    Velmo::Tests::CTemporaryFolder folder;
    folder.WriteFile("target.txt", "keep");
    std::filesystem::create_symlink(folder / "target.txt", folder / "link.txt");
    // A second name for the same file, not a link that opening could decline to follow: a write
    // here would change target.txt.
    std::filesystem::create_hard_link(folder / "target.txt", folder / "hard.txt");
    // A plain open of a pipe for writing waits for a reader, so a writer that does not guard
    // against it would hang here.
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    // The last name lies in a folder that does not exist: the write fails and does not make it.
    for (const char* name : {"link.txt", "hard.txt", "fifo", "missing/x.txt"})
        EXPECT_FALSE(Velmo::AppEngine::WriteReportFile((folder / name).c_str(), "report\n")) << name;
    EXPECT_EQ(ReadFile(folder / "target.txt"), "keep");
    EXPECT_TRUE(Velmo::AppEngine::WriteReportFile((folder / "new.txt").c_str(), "report\n"));
    EXPECT_EQ(ReadFile(folder / "new.txt"), "report\n");
}

} // namespace
