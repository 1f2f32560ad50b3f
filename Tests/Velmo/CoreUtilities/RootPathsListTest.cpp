/*
 * Checks a list of root folders that is filled from a separated string and then used in both
 * directions. ResolvePath turns a relative path into one below a root, and FindRootIndex finds the
 * root of a full path and cuts it off. Both change the string passed in and return the root's
 * index, or -1 with the text unchanged in the cases here. Temporary folders supply real files
 * where existence matters.
 */
#include "Velmo/System/RootPathsList.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using Velmo::Core::CCharString;
using Velmo::CoreUtilities::CRootPathsList;
using Velmo::Tests::CTemporaryFolder;

TEST(RootPathsListTest, AddPathsAndLookUp)
{
    CRootPathsList roots;
    EXPECT_TRUE(roots.IsEmpty());
    EXPECT_EQ(nullptr, roots.GetRootPath(0));

    // Five entries give four roots: the empty one is skipped, while the repeated /r1 stays and
    // takes index 3. Backslashes, "." and ".." and the trailing slash are normalised away.
    roots.AddPaths("/r1/;\\r2\\sub\\..;;/r3/./x;/r1", ';');
    EXPECT_FALSE(roots.IsEmpty());
    struct Case
    {
        int index;
        // Indexes outside 0 to 3 fall back to the first root; only an empty list returns null, as
        // checked above.
        const char* expected;
    } cases[] = {{0, "/r1"}, {1, "/r2"}, {2, "/r3/x"}, {3, "/r1"}, {4, "/r1"}, {-1, "/r1"}, {99, "/r1"}};
    for (const Case& test : cases)
        EXPECT_STREQ(test.expected, roots.GetRootPath(test.index)) << test.index;

    CRootPathsList other;
    other.AddPaths(";;", ';');
    other.AddPaths(nullptr, ';');
    EXPECT_TRUE(other.IsEmpty());
}

TEST(RootPathsListTest, ResolvePath)
{
    CTemporaryFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    folder.WriteFile("second/presets/a.preset");
    folder.WriteFile("third/presets/a.preset");
    CRootPathsList roots;
    // The first root has no files, so a search that requires existence must move past it to index
    // 1.
    roots.AddPaths((folder / "first:" + folder / "second:" + folder / "third").c_str(), ':');

    struct Case
    {
        const char* path;
        bool mustExist;
        int preferred;
        // The root expected to be used. A preferred root wins if it is valid and, when mustExist
        // is set, holds the file; otherwise the roots are tried in order. With mustExist unset and
        // no preference, the first root is taken without a look at the disk.
        int index;
        std::string expected;
    } cases[] = {
        {"/abs/a.preset", false, 1, -1, "/abs/a.preset"}, // absolute: untouched
        {"presets/a.preset", false, 2, 2, folder / "third/presets/a.preset"},
        {"presets/a.preset", false, -1, 0, folder / "first/presets/a.preset"},
        {"presets/a.preset", true, -1, 1, folder / "second/presets/a.preset"},
        {"presets/a.preset", true, 2, 2, folder / "third/presets/a.preset"},
        {"presets/a.preset", true, 7, 1, folder / "second/presets/a.preset"}, // invalid preference
        {"presets\\x\\..\\a.preset", true, 0, 1, folder / "second/presets/a.preset"},
        {"presets/none.preset", true, 1, -1, "presets/none.preset"},
    };
    for (const Case& test : cases)
    {
        CCharString path(test.path);
        EXPECT_EQ(test.index, roots.ResolvePath(path, test.mustExist, test.preferred)) << test.path;
        EXPECT_EQ(test.expected, path.GetCString()) << test.path;
    }
}

TEST(RootPathsListTest, RootIndex)
{
    CTemporaryFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    CRootPathsList roots;
    roots.AddPaths((folder / "one;" + folder / "two").c_str(), ';');

    // The path is normalised before the comparison, so "one/./a" still belongs to root 0 and
    // leaves "a". A path below no root keeps its full text.
    struct Case
    {
        std::string path;
        int index;
        std::string expected;
    } cases[] = {
        {folder / "two/presets/p.preset", 1, "presets/p.preset"},
        {folder / "one/./a", 0, "a"},
        {folder / "three/a", -1, folder / "three/a"},
        {"relative/a", -1, "relative/a"},
    };
    for (const Case& test : cases)
    {
        CCharString text(test.path.c_str());
        EXPECT_EQ(test.index, roots.FindRootIndex(text)) << test.path;
        EXPECT_EQ(test.expected, text.GetCString()) << test.path;
    }
}
