/*
 * Checks the plain and the sorted directory walker against one small folder built anew for each
 * test. Both share the protocol Begin, IsAtEnd, Next, so the Names template can collect entries
 * from either. The plain walker's listing also serves as the reference for ties in the sorted one.
 */
#include "Velmo/System/DirectoryWalker.h"
#include "Velmo/System/SortedDirectoryWalker.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using Velmo::System::CDirectoryWalker;
using Velmo::System::CSortedDirectoryWalker;
using Velmo::Tests::CTemporaryFolder;

namespace
{
class DirectoryWalkerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        // Names chosen so that the sort modes disagree: '-' sorts before '.' as a byte, and x.a
        // and x.b differ only after the last dot.
        for (const char* name : {"a.txt", "a-b.txt", "a.b.c", "ab", "b", "B.dat", ".hidden.x", "x.a", "x.b"})
            folder.WriteFile(name);
        std::filesystem::create_directory(folder / "sub");
        // A link to a folder, which both walkers must report as a folder.
        std::filesystem::create_directory_symlink(folder / "sub", folder / "zlink");
    }

    template <class Walker>
    static std::vector<std::string> Names(Walker& walker)
    {
        std::vector<std::string> names;
        for (walker.Begin(); !walker.IsAtEnd(); walker.Next())
            names.push_back(walker.GetValue());
        return names;
    }

    CTemporaryFolder folder;
};
} // namespace

TEST_F(DirectoryWalkerTest, ListsEveryEntryWithItsKind)
{
    CDirectoryWalker walker(folder.Path().c_str());
    EXPECT_TRUE(walker.IsAtEnd()); // nothing is open before Begin()

    std::map<std::string, bool> entries;
    for (walker.Begin(); !walker.IsAtEnd(); walker.Next())
        entries[walker.GetValue()] = walker.IsFolder();
    const std::map<std::string, bool> expected = {
        {".", true},  {"..", true},     {"a.txt", false}, {"a-b.txt", false}, {"a.b.c", false}, {"ab", false},
        {"b", false}, {"B.dat", false}, {".hidden.x", false}, {"x.a", false}, {"x.b", false}, {"sub", true},
        {"zlink", true},
    };
    EXPECT_EQ(expected, entries);

    // Begin() starts over; Stop() ends at once and forgets the entry.
    walker.Begin();
    ASSERT_FALSE(walker.IsAtEnd());
    walker.Stop();
    EXPECT_TRUE(walker.IsAtEnd());
    EXPECT_STREQ("", walker.GetValue());
    // Nine files, sub, zlink, "." and ".." make 13, and the walker is usable again after Stop().
    EXPECT_EQ(13u, Names(walker).size());
}

TEST_F(DirectoryWalkerTest, MissingFolderIsAtEnd)
{
    // A path that does not exist, one that names a regular file, and an empty one all give an
    // empty walk.
    for (std::string path : {folder / "missing", folder / "a.txt", std::string()})
    {
        CDirectoryWalker walker(path.c_str());
        walker.Begin();
        EXPECT_TRUE(walker.IsAtEnd()) << path;
        CSortedDirectoryWalker sorted(path.c_str(), 1);
        sorted.Begin();
        EXPECT_TRUE(sorted.IsAtEnd()) << path;
    }
}

TEST_F(DirectoryWalkerTest, SortModes)
{
    struct Case
    {
        // Mode 1 compares base names: "a" precedes "a-b", so a.txt comes before a-b.txt. Modes 0
        // and 7 compare whole names, where '-' (0x2D) precedes '.' (0x2E) and a-b.txt comes first.
        int mode;
        std::vector<std::string> order;
    } cases[] = {
        // By base name: the parts before the last '.' decide, a shorter part first.
        {1, {".", "..", ".hidden.x", "B.dat", "a.txt", "a-b.txt", "a.b.c", "ab", "b", "sub", "x.a", "x.b", "zlink"}},
        // By whole name, byte by byte.
        {0, {".", "..", ".hidden.x", "B.dat", "a-b.txt", "a.b.c", "a.txt", "ab", "b", "sub", "x.a", "x.b", "zlink"}},
        {7, {".", "..", ".hidden.x", "B.dat", "a-b.txt", "a.b.c", "a.txt", "ab", "b", "sub", "x.a", "x.b", "zlink"}},
    };
    CDirectoryWalker plain(folder.Path().c_str());
    // Taken unsorted, since the order of a directory listing is up to the file system.
    const std::vector<std::string> listing = Names(plain);
    for (Case& test : cases)
    {
        CSortedDirectoryWalker walker(folder.Path().c_str(), test.mode);
        EXPECT_TRUE(walker.IsAtEnd());
        std::vector<std::string> names = Names(walker);
        if (test.mode == 1)
        {
            // x.a and x.b have equal base names: they keep the listing's order.
            auto a = std::find(listing.begin(), listing.end(), "x.a");
            auto b = std::find(listing.begin(), listing.end(), "x.b");
            // Indexes 10 and 11 are x.a and x.b in the expected list; they trade places if the
            // listing has x.b first.
            if (b < a)
                std::swap(test.order[10], test.order[11]);
        }
        EXPECT_EQ(test.order, names) << "mode " << test.mode;
    }
}

TEST_F(DirectoryWalkerTest, SortedWalkerReportsFoldersAndRestarts)
{
    CSortedDirectoryWalker walker(folder.Path().c_str(), 0);
    std::map<std::string, bool> kinds;
    for (walker.Begin(); !walker.IsAtEnd(); walker.Next())
        kinds[walker.GetValue()] = walker.IsFolder();
    EXPECT_TRUE(kinds["sub"]);
    EXPECT_TRUE(kinds["zlink"]);
    EXPECT_TRUE(kinds[".."]);
    EXPECT_FALSE(kinds["a.txt"]);

    // A file added later shows after Begin(); Stop() ends the walk.
    folder.WriteFile("0first");
    // Names calls Begin(), which reads the folder again and so finds the new file.
    const std::vector<std::string> names = Names(walker);
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "0first"));
    walker.Begin();
    walker.Stop();
    EXPECT_TRUE(walker.IsAtEnd());
    // After Stop() there is no current entry, and the answer is false rather than the kind of the
    // last one.
    EXPECT_FALSE(walker.IsFolder());
}
