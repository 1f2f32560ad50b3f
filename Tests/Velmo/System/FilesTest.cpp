/*
 * Checks the path queries and the folder-creating functions against real files, folders and links
 * in a temporary folder held by the fixture. Each test first puts obstacles in place, then
 * compares the returned flag with what is on disk. The rows of a table run in order on one folder,
 * so a later row can meet what an earlier one created.
 */
#include "Velmo/System/Files.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace Velmo::System;
using Velmo::Tests::CTemporaryFolder;

namespace
{
class FilesTest : public testing::Test
{
protected:
    // A fatal failure here keeps the test body from running on paths built from an empty folder
    // name.
    void SetUp() override { ASSERT_FALSE(folder.Path().empty()); }

    CTemporaryFolder folder;
};
} // namespace

TEST_F(FilesTest, ExistenceTests)
{
    folder.WriteFile("file.txt");
    // Links are followed: "link" leads to the folder itself and counts as one, while "dangling"
    // leads nowhere and counts as missing.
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
    // Only the last level is made; the parent "no" must already exist.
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
    // A backslash is an ordinary file name character on Linux, so this rules out one folder
    // literally named "w\x\y".
    EXPECT_FALSE(std::filesystem::exists(folder / "w\\x\\y"));
    EXPECT_FALSE(CreateFolderRecursive(nullptr));
}
