/*
 * Runs the path helpers over tables of input and expected text. Most tests build a CCharString
 * from a row, let the helper rewrite it in place and compare the whole text afterwards, so a call
 * that returns false is also checked for what it leaves in the path. The getters for names,
 * extensions and folders return new arrays instead, which Taken frees while turning them into
 * strings. The last test edits plain char arrays in place.
 */
#include "Velmo/Core/Paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using Velmo::Core::CCharString;
using namespace Velmo::System;

namespace
{
struct TextCase
{
    const char* input;
    const char* expected;
};

// The second argument may be null, since some helpers must accept a missing base or root.
struct TwoArgCase
{
    const char* path;
    const char* argument;
    bool result;
    const char* expected;
};

// Takes ownership of the array and releases it with delete[], so the getters must allocate with
// new[]. Null becomes "<null>" to keep it apart from an empty result: for "/" GetFileName gives
// null but GetFileExtension gives "".
std::string Taken(char* text)
{
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string("<null>");
}
} // namespace

TEST(PathsTest, NormalizePath)
{
    // A ".." removes the name before it and stays when there is none. In "a/b/../../.." the first
    // two cancel b and a, and the third is left over as "..".
    const TextCase cases[] = {
        {"/a/./b/../c/", "/a/c"},
        {"\\a\\.\\b\\..\\c\\", "/a/c"}, // '\' from stored text is a separator
        {"//server/share/../x", "/server/x"}, // no network paths: the doubled slash goes
        {"../../a", "../../a"},
        {"a/b/../../..", ".."},
        {"a/../b/./c", "b/c"},
        {"./a", "a"},
        {"a//b", "a/b"},
        {"x\\y/", "x/y"},
        {"/", "/"}, // the root stays the root
        {"///", "/"},
        {"/..", "/.."},
        {"..", ".."},
        {".", ""},
        {"", ""},
        {"/plain/path", "/plain/path"},
    };
    for (const TextCase& test : cases)
    {
        CCharString path(test.input);
        NormalizePath(path);
        EXPECT_STREQ(test.expected, path.GetCString()) << "input " << test.input;
    }
}

TEST(PathsTest, GetParentFolder)
{
    // The path is normalized as well: "/a/./b/.." is "/a", whose parent is "/". A single relative
    // name has no folder part to cut back to, so "abc" becomes "abc/.." and not an empty path.
    const TextCase cases[] = {
        {"/a/b", "/a"},   {"/x", "/"},     {"/", "/"},      {"../x", ".."},      {"..", "../.."},
        {"abc", "abc/.."}, {"", ".."},     {".", ".."},     {"a/b/", "a"},       {"\\a\\b", "/a"},
        {"/a/./b/..", "/"}, {"../..", "../../.."},
    };
    for (const TextCase& test : cases)
    {
        CCharString path(test.input);
        GetParentFolder(path);
        EXPECT_STREQ(test.expected, path.GetCString()) << "input " << test.input;
    }
}

TEST(PathsTest, IsAbsolutePath)
{
    // A leading separator of either kind decides; a drive letter does not count.
    EXPECT_TRUE(IsAbsolutePath("/a"));
    EXPECT_TRUE(IsAbsolutePath("/"));
    EXPECT_TRUE(IsAbsolutePath("\\s\\x"));
    EXPECT_FALSE(IsAbsolutePath("a/b"));
    EXPECT_FALSE(IsAbsolutePath("C:/a"));
    EXPECT_FALSE(IsAbsolutePath(""));
    EXPECT_FALSE(IsAbsolutePath(nullptr));
}

TEST(PathsTest, MakeAbsolutePath)
{
    // True means the path was relative, even when a null or empty base adds nothing to it. The
    // base is normalized too: "/base/./sub/.." joins as "/base".
    const TwoArgCase cases[] = {
        {"x/../y", "/base/", true, "/base/y"},
        {"y", "/base/./sub/..", true, "/base/y"},
        {"a", "/", true, "/a"},
        {"a", "", true, "a"},
        {"a", nullptr, true, "a"},
        {"/abs/./p/", "/base", false, "/abs/p"}, // absolute: only normalized
        {"\\abs\\p", "/base", false, "/abs/p"},
    };
    for (const TwoArgCase& test : cases)
    {
        CCharString path(test.path);
        EXPECT_EQ(test.result, MakeAbsolutePath(path, test.argument)) << test.path;
        EXPECT_STREQ(test.expected, path.GetCString()) << test.path;
    }
}

TEST(PathsTest, MakeRelativePath)
{
    // True only when a root was cut off together with its separator. "\data\a\.\b" is first
    // normalized to "/data/a/b", then loses "/data/". A path equal to the root is refused, so the
    // result never becomes empty here.
    const TwoArgCase cases[] = {
        // The root is matched without ASCII case; the rest keeps its case.
        {"/Data/Presets/x.preset", "/data/", true, "Presets/x.preset"},
        {"\\data\\a\\.\\b", "/DATA", true, "a/b"},
        {"/a/./b", "/", true, "a/b"},
        {"/datax/y", "/data", false, "/datax/y"}, // the root must end at a separator
        {"/data", "/data", false, "/data"},
        {"/other/./x", "/data", false, "/other/x"}, // left normalized
        {"/a/b", "", false, "/a/b"},
        {"/a/b", nullptr, false, "/a/b"},
    };
    for (const TwoArgCase& test : cases)
    {
        CCharString path(test.path);
        EXPECT_EQ(test.result, MakeRelativePath(path, test.argument)) << test.path;
        EXPECT_STREQ(test.expected, path.GetCString()) << test.path;
    }
}

TEST(PathsTest, SeparatorsAtTheEnd)
{
    // The loop does not read the bool column. An existing separator of either kind is enough and
    // is kept as it is; an empty path gets none, because "/b" would be absolute.
    const TwoArgCase appends[] = {
        {"a", "b", true, "a/b"}, {"a/", "b", true, "a/b"},   {"a\\", "b", true, "a\\b"},
        {"", "b", true, "b"},    {"/", "b", true, "/b"},
    };
    for (const TwoArgCase& test : appends)
    {
        CCharString path(test.path);
        AppendPathComponent(path, test.argument);
        EXPECT_STREQ(test.expected, path.GetCString()) << test.path;
    }

    // Empty stays empty, since a lone separator would name the root.
    const TextCase ensured[] = {{"a", "a/"}, {"a/", "a/"}, {"a\\", "a\\"}, {"", ""}, {"/", "/"}};
    for (const TextCase& test : ensured)
    {
        CCharString path(test.input);
        EnsureTrailingSeparator(path);
        EXPECT_STREQ(test.expected, path.GetCString()) << test.input;
    }

    // Every separator at the end goes, whichever kind, except the one that is the root itself.
    const TextCase removed[] = {{"a//", "a"}, {"a\\/", "a"}, {"/a/", "/a"}, {"/", "/"}, {"//", "/"}, {"", ""}};
    for (const TextCase& test : removed)
    {
        CCharString path(test.input);
        RemoveTrailingBackslashes(path);
        EXPECT_STREQ(test.expected, path.GetCString()) << test.input;
    }

    // The result is the number of characters replaced: one backslash after a and two after c make
    // 3. Doubled separators are not merged, unlike in NormalizePath.
    CCharString mixed("a\\b/c\\\\d");
    EXPECT_EQ(3, ToForwardSlashes(mixed));
    EXPECT_STREQ("a/b/c//d", mixed.GetCString());
}

TEST(PathsTest, NameAndExtensionParts)
{
    // GetFileName, GetFileNameWithoutExtension, GetFileExtension, GetFolderPath
    struct Case
    {
        const char* path;
        const char* name;
        // Cut at the last '.' of the name, so ".hidden" leaves an empty string and not null.
        const char* bareName;
        const char* extension;
        // Keeps its trailing separator; "/a/b/" is therefore its own folder although its name is
        // "b".
        const char* folder;
    } cases[] = {
        {"/a/b/", "b", "b", "", "/a/b/"},
        {"name.txt", "name.txt", "name", ".txt", ""},
        {"/a.b/file", "file", "file", ".b/file", "/a.b/"}, // the extension is the whole path's last '.'
        {"/x/arch.tar.gz", "arch.tar.gz", "arch.tar", ".gz", "/x/"},
        {"a\\b.txt", "b.txt", "b", ".txt", "a\\"},
        {"/p/.hidden", ".hidden", "", ".hidden", "/p/"},
        {"/", "<null>", "<null>", "", "/"},
        {"", "<null>", "<null>", "", ""},
        {nullptr, "<null>", "<null>", "", ""},
    };
    for (const Case& test : cases)
    {
        // A null char pointer must not be streamed into the failure message.
        const char* label = test.path ? test.path : "null";
        EXPECT_EQ(test.name, Taken(GetFileName(test.path))) << label;
        EXPECT_EQ(test.bareName, Taken(GetFileNameWithoutExtension(test.path))) << label;
        EXPECT_EQ(test.extension, Taken(GetFileExtension(test.path))) << label;
        EXPECT_EQ(test.folder, Taken(GetFolderPath(test.path))) << label;
    }
}

TEST(PathsTest, InsertBeforeExtension)
{
    // Without any '.' the path stays unchanged; the text is not appended. The bool column is not
    // read here either.
    const TwoArgCase cases[] = {
        {"/a/b.txt", "_1", true, "/a/b_1.txt"},
        {"/a.d/b", "_1", true, "/a_1.d/b"}, // the last '.' of the whole path
        {"/a/b", "_1", true, "/a/b"},
    };
    for (const TwoArgCase& test : cases)
    {
        CCharString path(test.path);
        InsertBeforeExtension(path, test.argument);
        EXPECT_STREQ(test.expected, path.GetCString()) << test.path;
    }
}

TEST(PathsTest, ReplaceInvalidCharacters)
{
    char name[] = "a:b?c\\d/e\"f*g<h>i|j";
    ReplaceInvalidFileNameChars(name, '_');
    EXPECT_STREQ("a_b_c_d_e_f_g_h_i_j", name);

    // The path variant keeps ':' and both separators, which the file name variant replaces.
    char path[] = "/a:b?c\\d/e\"f*g<h>i|j";
    ReplaceInvalidPathChars(path, '_');
    EXPECT_STREQ("/a:b_c\\d/e_f_g_h_i_j", path);

    // Null must be accepted; the check is that these calls return.
    ReplaceInvalidFileNameChars(nullptr, '_');
    ReplaceInvalidPathChars(nullptr, '_');
}
