/*
 * Checks where the known folders lie and which paths are built on them. The fixture redirects the
 * folders below a temporary root and lifts that redirection after each test, because the setting
 * is not tied to the test object and would reach later tests. The path functions hand back a
 * character buffer through a reference, and Taken copies and frees it. The last test mainly works
 * without the redirection: it changes environment variables for one case at a time and restores
 * them before the next.
 */
#include "Velmo/System/KnownFolderPaths.h"

#include "Platform/Shell/KnownFolders.h"
#include "Velmo/System/Files.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace KnownFolderPathsTestLocal
{

using namespace Velmo::System;
using Velmo::Tests::CTemporaryFolder;

namespace
{
// Every known folder lives below a temporary folder during these tests.
class KnownFolderPathsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(root.Path().empty());
        Velmo::Platform::SetKnownFoldersRoot(root.Path().c_str());
    }
    void TearDown() override { Velmo::Platform::SetKnownFoldersRoot(nullptr); }

    // Takes ownership: the text must come from new[] and is gone afterwards. Null becomes
    // "<null>", so a test can tell a missing buffer from an empty string.
    static std::string Taken(char* text)
    {
        std::unique_ptr<char[]> owned(text);
        return owned ? std::string(owned.get()) : std::string("<null>");
    }

    // The test program's own file name without extension.
    static std::string ProgramName() { return std::filesystem::read_symlink("/proc/self/exe").stem().string(); }

    // Still alive during TearDown, so the redirection is lifted before this object is destroyed.
    CTemporaryFolder root;
};
} // namespace

TEST_F(KnownFolderPathsTest, KnownFoldersAreCreatedBelowTheRedirection)
{
    struct Case
    {
        bool (*query)(char*&);
        std::string expected;
    } cases[] = {
        {GetDocumentsFolder, root / "Documents"},
        {GetAppDataFolder, root / ".config"},
        {GetProgramFilesFolder, root / "opt"},
        {GetProgramFilesX86Folder, root / "opt"},
        {GetProgramFiles64Folder, root / "opt"},
    };
    for (const Case& test : cases)
    {
        // Starts as null so that a query which never sets it shows up as "<null>" in the
        // comparison.
        char* path = nullptr;
        EXPECT_TRUE(test.query(path));
        EXPECT_EQ(test.expected, Taken(path));
        // The test creates none of these folders itself, so their presence comes from the queries.
        // Three rows share "opt"; the later two find it already there.
        EXPECT_TRUE(IsFolder(test.expected.c_str())) << test.expected;
    }
}

TEST_F(KnownFolderPathsTest, FailureGivesEmptyBuffer)
{
    // A file where the redirection root should be: nothing can be created.
    root.WriteFile("blocked");
    Velmo::Platform::SetKnownFoldersRoot((root / "blocked").c_str());
    char* path = nullptr;
    EXPECT_FALSE(GetDocumentsFolder(path));
    // A failed call still hands out a buffer, holding an empty string, and the caller has to free
    // it.
    EXPECT_EQ("", Taken(path));
    EXPECT_FALSE(GetUserDocumentsFolderPath("Maker", path, true));
    EXPECT_EQ("", Taken(path));
}

TEST_F(KnownFolderPathsTest, DataFoldersOfThePlugIn)
{
    const std::string module = ProgramName();
    char* out = nullptr;

    // The module name becomes the last level: a program called "tests" gives .config/Maker/tests
    // below the root.
    EXPECT_TRUE(GetUserAppDataFolderPath("Maker", out, true));
    EXPECT_EQ(root / (".config/Maker/" + module), Taken(out));
    EXPECT_TRUE(IsFolder((root / (".config/Maker/" + module)).c_str()));

    // The variable still holds the address that Taken just freed, so each call must overwrite it
    // without reading or freeing the old value.
    EXPECT_TRUE(GetUserDocumentsFolderPath("", out, false)); // empty sub: skipped
    EXPECT_EQ(root / ("Documents/" + module), Taken(out));
    EXPECT_FALSE(FileExists((root / ("Documents/" + module)).c_str())); // not created

    // Both levels are given by the caller here, and no module name is appended.
    EXPECT_TRUE(GetDocumentsSubfolderPath("Maker", "Product", out, true));
    EXPECT_EQ(root / "Documents/Maker/Product", Taken(out));
    EXPECT_TRUE(IsFolder((root / "Documents/Maker/Product").c_str()));

    // A null middle part is skipped just like an empty one, leaving base/leaf.
    EXPECT_TRUE(BuildFolderPath((root / "base").c_str(), nullptr, "leaf", out, true));
    EXPECT_EQ(root / "base/leaf", Taken(out));
    EXPECT_TRUE(IsFolder((root / "base/leaf").c_str()));

    root.WriteFile("file");
    // The regular file blocks creation, yet the composed path is still returned, so only the
    // return value tells of the failure. An empty base, below, fails with an empty string instead.
    EXPECT_FALSE(BuildFolderPath((root / "file").c_str(), "sub", "leaf", out, true));
    EXPECT_EQ(root / "file/sub/leaf", Taken(out));
    EXPECT_FALSE(BuildFolderPath("", "sub", "leaf", out, false));
    EXPECT_EQ("", Taken(out));
}

TEST_F(KnownFolderPathsTest, ModuleDataFolderSitsBesideTheModule)
{
    // The code is linked into the test program, so the program is the module.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    char* out = nullptr;
    ASSERT_TRUE(GetModuleDataFolderPath(out));
    // Only the last extension is dropped: a program /a/tests.bin would give "/a/tests data".
    EXPECT_EQ((program.parent_path() / (program.stem().string() + " data")).string(), Taken(out));
}

namespace
{
// Sets or unsets (null) the variables the known folders follow, and puts them back.
class CEnvironmentScope
{
public:
    // List each name only once. The old values are put back in list order, so for HOME=a followed
    // by HOME=b the second entry would have saved "a" and would restore that last.
    CEnvironmentScope(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values)
        {
            const char* old = std::getenv(name);
            // Copied before the change, since setenv and unsetenv may invalidate the text that
            // getenv returned.
            saved.push_back({name, old != nullptr, old != nullptr ? old : ""});
            if (value != nullptr)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    }
    // A copy would restore the variables a second time, perhaps over values set since.
    CEnvironmentScope(const CEnvironmentScope&) = delete;
    CEnvironmentScope& operator=(const CEnvironmentScope&) = delete;
    ~CEnvironmentScope()
    {
        for (const SSaved& value : saved)
            if (value.set)
                setenv(value.name.c_str(), value.text.c_str(), 1);
            else
                unsetenv(value.name.c_str());
    }

private:
    struct SSaved
    {
        std::string name;
        // Tells a variable that was unset from one set to an empty text; both have an empty text
        // here.
        bool set;
        std::string text;
    };
    std::vector<SSaved> saved;
};

std::string PasswordDatabaseHome()
{
    const struct passwd* entry = getpwuid(getuid());
    std::string home = entry != nullptr ? entry->pw_dir : "";
    // Trailing slashes go, so "/home/u//" becomes "/home/u", but a lone "/" stays. Without a
    // database entry the result is empty.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}
} // namespace

TEST(KnownFoldersTest, UserFoldersFollowHomeAndTheXDGVariables)
{
    CTemporaryFolder scratch;
    const std::string home = scratch / "home";
    const std::string config = scratch / "config";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(home + "/.config");
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // lookup reads it.
    std::ofstream(config + "/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                 "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                 "XDG_DOCUMENTS_DIR=\"$HOME/Papers \\\"x\\\"\"\n";
    // The closing slash is expected to be dropped from the result.
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n";
    std::filesystem::create_directories(scratch / "off");
    // A value that names the home folder itself means the entry is turned off, and Documents below
    // home is expected instead.
    std::ofstream(scratch / "off/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/\"\n";
    const std::string off = scratch / "off";
    const std::string passwordHome = PasswordDatabaseHome();
    ASSERT_FALSE(passwordHome.empty());
    // Avoids a doubled slash: for the home "/" the expected folder is "/.config", not "//.config".
    const std::string passwordPrefix = passwordHome == "/" ? "" : passwordHome;

    struct Case
    {
        const char* name;
        const char* home;   // null: unset
        const char* config; // XDG_CONFIG_HOME, null: unset
        std::string expectedHome, expectedAppData, expectedDocuments;
    } cases[] = {
        // Documents come from the config folder's user-dirs.dirs, "$HOME" expanded and quotes
        // unescaped.
        {"both set", home.c_str(), config.c_str(), home, config, home + "/Papers \"x\""},
        {"home only", home.c_str(), nullptr, home, home + "/.config", "/srv/docs"},
        {"relative config ignored", home.c_str(), "rel/config", home, home + "/.config", "/srv/docs"},
        {"documents turned off", home.c_str(), off.c_str(), home, off, home + "/Documents"},
        {"home unset: password database", nullptr, nullptr, passwordHome, passwordPrefix + "/.config", ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Lives for one pass of the loop, so the next case starts from the original environment.
        CEnvironmentScope scope({{"HOME", test.home}, {"XDG_CONFIG_HOME", test.config}});
        std::string found;
        EXPECT_TRUE(Velmo::Platform::GetUserHomeFolder(found));
        EXPECT_EQ(test.expectedHome, found);
        EXPECT_TRUE(Velmo::Platform::GetKnownFolderPath(Velmo::Platform::EKnownFolder::AppData, false, found));
        EXPECT_EQ(test.expectedAppData, found);
        EXPECT_TRUE(Velmo::Platform::GetKnownFolderPath(Velmo::Platform::EKnownFolder::Documents, false, found));
        // The password database case leaves this empty, because the documents folder then depends
        // on the account's own settings.
        if (!test.expectedDocuments.empty())
        {
            EXPECT_EQ(test.expectedDocuments, found);
        }
    }

    // A relative HOME names no home; the redirection root wins over every variable.
    {
        CEnvironmentScope scope({{"HOME", "relative/home"}, {"XDG_CONFIG_HOME", config.c_str()}});
        std::string found;
        EXPECT_FALSE(Velmo::Platform::GetUserHomeFolder(found));
        Velmo::Platform::SetKnownFoldersRoot((scratch / "root").c_str());
        EXPECT_TRUE(Velmo::Platform::GetKnownFolderPath(Velmo::Platform::EKnownFolder::AppData, false, found));
        EXPECT_EQ(scratch / "root/.config", found);
        EXPECT_TRUE(Velmo::Platform::GetKnownFolderPath(Velmo::Platform::EKnownFolder::Documents, false, found));
        EXPECT_EQ(scratch / "root/Documents", found);
        // No fixture resets the root for this test, so it has to do so itself.
        Velmo::Platform::SetKnownFoldersRoot(nullptr);
    }
}

} // namespace KnownFolderPathsTestLocal
