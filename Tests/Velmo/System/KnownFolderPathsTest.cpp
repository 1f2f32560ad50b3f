#include "Velmo/System/KnownFolderPaths.h"

#include "Platform/Shell/KnownFolders.h"
#include "Velmo/System/Files.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <string>
#include <unistd.h>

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

    static std::string Taken(char* text)
    {
        std::unique_ptr<char[]> owned(text);
        return owned ? std::string(owned.get()) : std::string("<null>");
    }

    // The test program's own file name without extension.
    static std::string ProgramName() { return std::filesystem::read_symlink("/proc/self/exe").stem().string(); }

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
        char* path = nullptr;
        EXPECT_TRUE(test.query(path));
        EXPECT_EQ(test.expected, Taken(path));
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
    EXPECT_EQ("", Taken(path));
    EXPECT_FALSE(GetUserDocumentsFolderPath("Maker", path, true));
    EXPECT_EQ("", Taken(path));
}

TEST_F(KnownFolderPathsTest, DataFoldersOfThePlugIn)
{
    const std::string module = ProgramName();
    char* out = nullptr;

    EXPECT_TRUE(GetUserAppDataFolderPath("Maker", out, true));
    EXPECT_EQ(root / (".config/Maker/" + module), Taken(out));
    EXPECT_TRUE(IsFolder((root / (".config/Maker/" + module)).c_str()));

    EXPECT_TRUE(GetUserDocumentsFolderPath("", out, false)); // empty sub: skipped
    EXPECT_EQ(root / ("Documents/" + module), Taken(out));
    EXPECT_FALSE(FileExists((root / ("Documents/" + module)).c_str())); // not created

    EXPECT_TRUE(GetDocumentsSubfolderPath("Maker", "Product", out, true));
    EXPECT_EQ(root / "Documents/Maker/Product", Taken(out));
    EXPECT_TRUE(IsFolder((root / "Documents/Maker/Product").c_str()));

    EXPECT_TRUE(BuildFolderPath((root / "base").c_str(), nullptr, "leaf", out, true));
    EXPECT_EQ(root / "base/leaf", Taken(out));
    EXPECT_TRUE(IsFolder((root / "base/leaf").c_str()));

    root.WriteFile("file");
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
    EXPECT_EQ((program.parent_path() / (program.stem().string() + " data")).string(), Taken(out));
}

TEST(KnownFoldersTest, HomeComesFromThePasswordDatabase)
{
    const struct passwd* entry = getpwuid(getuid());
    ASSERT_NE(nullptr, entry);
    std::string expected = entry->pw_dir;
    while (expected.size() > 1 && expected.back() == '/')
        expected.pop_back();

    const char* savedHome = std::getenv("HOME");
    const std::string saved = savedHome ? savedHome : "";
    setenv("HOME", "/nonexistent/elsewhere", 1);
    std::string home;
    const bool found = Velmo::Platform::GetUserHomeFolder(home);
    std::string documents;
    const bool haveDocuments =
        Velmo::Platform::GetKnownFolderPath(Velmo::Platform::EKnownFolder::Documents, false, documents);
    if (savedHome)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");

    EXPECT_TRUE(found);
    EXPECT_EQ(expected, home);
    EXPECT_TRUE(haveDocuments);
    EXPECT_EQ((expected == "/" ? std::string() : expected) + "/Documents", documents);
}
