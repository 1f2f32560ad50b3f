#include "Velmo/System/Files.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Velmo::System;
using Velmo::Tests::CTemporaryFolder;

namespace
{
class FilesTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(folder.Path().empty()); }

    CTemporaryFolder folder;
};

// Accepts files by extension and records every folder it was asked about.
class CExtensionMatcher : public IFileMatcher
{
public:
    explicit CExtensionMatcher(const char* extension) : extension(extension) {}
    bool Match(const char* folder, const char* name) override
    {
        folders.push_back(folder);
        const size_t length = std::strlen(name);
        return length >= extension.size() && extension == name + length - extension.size();
    }

    std::string extension;
    std::vector<std::string> folders;
};

std::string Found(char* found)
{
    std::unique_ptr<char[]> owned(found);
    return owned ? std::string(owned.get()) : std::string("<null>");
}
} // namespace

TEST_F(FilesTest, ExistenceTests)
{
    folder.WriteFile("file.txt");
    std::filesystem::create_directory_symlink(folder.Path(), folder / "link");
    std::filesystem::create_symlink(folder / "gone", folder / "dangling");
    struct Case
    {
        std::string path;
        bool exists;
        bool isFolder;
    } cases[] = {
        {folder.Path(), true, true},         {folder / "file.txt", true, false}, {folder / "link", true, true},
        {folder / "missing", false, false},  {folder / "dangling", false, false}, {"", false, false},
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(test.exists, FileExists(test.path.c_str())) << test.path;
        EXPECT_EQ(test.isFolder, IsFolder(test.path.c_str())) << test.path;
    }
    EXPECT_FALSE(FileExists(nullptr));
    EXPECT_FALSE(IsFolder(nullptr));
}

TEST_F(FilesTest, CreateFolder)
{
    folder.WriteFile("file");
    EXPECT_TRUE(CreateFolder((folder / "new").c_str()));
    EXPECT_TRUE(IsFolder((folder / "new").c_str()));
    EXPECT_TRUE(CreateFolder((folder / "new").c_str())); // already there: success
    EXPECT_FALSE(CreateFolder((folder / "file").c_str())); // a file is in the way
    EXPECT_FALSE(CreateFolder((folder / "no/parent").c_str()));
    EXPECT_FALSE(CreateFolder(""));
    EXPECT_FALSE(CreateFolder(nullptr));
}

TEST_F(FilesTest, CreateFolderRecursive)
{
    folder.WriteFile("file");
    struct Case
    {
        std::string path;
        bool result;
        std::string folderAfter;
    } cases[] = {
        {folder / "a/b/c", true, folder / "a/b/c"},
        {folder / "a/b/c", true, folder / "a/b/c"}, // existing: success
        {folder / "a/b2/", true, folder / "a/b2"},
        {folder / "a/./x/../d", true, folder / "a/d"},
        {folder / "w\\x\\y", true, folder / "w/x/y"}, // '\' of stored text separates
        {folder / "file/sub", false, ""},              // a file is in the way
        {folder / "file", false, ""},
        {"", false, ""},
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(test.result, CreateFolderRecursive(test.path.c_str())) << test.path;
        if (!test.folderAfter.empty())
        {
            EXPECT_TRUE(IsFolder(test.folderAfter.c_str())) << test.folderAfter;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "w\\x\\y"));
    EXPECT_FALSE(CreateFolderRecursive(nullptr));
}

TEST_F(FilesTest, FindFileRecursiveSurvivesLinkLoops)
{
    // Links back to the root and to a folder on the current branch would make
    // a search that follows them run forever.
    folder.WriteFile("one/two/target.txt");
    folder.WriteFile("one/other.preset");
    folder.WriteFile("three/Target.txt");
    std::filesystem::create_directory_symlink(folder.Path(), folder / "loop");
    std::filesystem::create_directory_symlink("../..", folder / "one/two/up");
    std::filesystem::create_directory_symlink(folder / "one", folder / "one/back");

    char* found = nullptr;
    EXPECT_TRUE(FindFileRecursive(folder.Path().c_str(), "target.txt", found));
    EXPECT_EQ(folder / "one/two/target.txt", Found(found));

    // Names are compared byte for byte; nothing matching ends the search too.
    EXPECT_TRUE(FindFileRecursive(folder.Path().c_str(), "Target.txt", found));
    EXPECT_EQ(folder / "three/Target.txt", Found(found));
    char stale[] = "stale";
    found = stale; // reset on failure
    EXPECT_FALSE(FindFileRecursive(folder.Path().c_str(), "absent.txt", found));
    EXPECT_EQ(nullptr, found);

    // A folder's own name is not a match.
    EXPECT_FALSE(FindFileRecursive(folder.Path().c_str(), "two", found));
    EXPECT_EQ(nullptr, found);
}

TEST_F(FilesTest, FindFileRecursiveWithMatcher)
{
    folder.WriteFile("a/b/c.preset");
    CExtensionMatcher matcher(".preset");
    char* found = nullptr;
    EXPECT_TRUE(FindFileRecursive(folder.Path().c_str(), nullptr, found, &matcher));
    EXPECT_EQ(folder / "a/b/c.preset", Found(found));
    ASSERT_FALSE(matcher.folders.empty());
    EXPECT_EQ(folder / "a/b", matcher.folders.back()); // the matcher sees the entry's folder

    CExtensionMatcher none(".model");
    EXPECT_FALSE(FindFileRecursive(folder.Path().c_str(), "c.preset", found, &none));
    EXPECT_EQ(nullptr, found);

    EXPECT_FALSE(FindFileRecursive((folder / "missing").c_str(), "c.preset", found));
    EXPECT_FALSE(FindFileRecursive(nullptr, "c.preset", found));
}
