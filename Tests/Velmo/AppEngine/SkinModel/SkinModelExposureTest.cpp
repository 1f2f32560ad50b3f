/*
 * Checks which object names a name set answers for and how its entries are carried over under
 * another prefix. A table of cases drives one parameterised body, which fills a set, queries it,
 * clears it and queries it again. Two further tests copy entries into another set and list them to
 * a command, with a leading path replaced or cut off. The constructor flag decides whether
 * exposing a name also exposes the paths that lead to it.
 */
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using Velmo::AppEngine::CSkinModelExposure;

struct SExposureCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters GoogleTest accepts there.
    const char* name;
    bool expand;
    std::vector<const char*> exposed;
    std::vector<const char*> wanted;
    std::vector<const char*> unwanted;
};

class SkinModelExposure : public testing::TestWithParam<SExposureCase>
{
};

TEST_P(SkinModelExposure, WantsExactlyTheNamesAndTheirPaths)
{
    const SExposureCase& c = GetParam();
    CSkinModelExposure exposure(c.expand ? 1 : 0);
    for (const char* name : c.exposed)
        exposure.Expose(name);
    for (const char* name : c.wanted)
        EXPECT_TRUE(exposure.IsExposed(name)) << name;
    for (const char* name : c.unwanted)
        EXPECT_FALSE(exposure.IsExposed(name)) << name;
    // Clear has to drop patterns as well as exact names, or the wanted names of the pattern cases
    // would still match below.
    exposure.Clear();
    for (const char* name : c.wanted)
        EXPECT_FALSE(exposure.IsExposed(name)) << name;
}

// With expansion on, "a.b[3].c" also answers for "a.b[3]", "a.b" and "a", but not for anything
// below itself. A "*" crosses dots, so "meter.*" takes "meter.a.b", and "[*]" takes the empty
// index "x[]" as well as "x[7]".
const SExposureCase exposureCases[] = {
    {"Prefixes", true, {"a.b[3].c"}, {"a", "a.b", "a.b[3]", "a.b[3].c"}, {"a.b[3].d", "b", "a.b[4].c", "a.b[3].c.d"}},
    {"NoPrefixes", false, {"a.b[3].c"}, {"a.b[3].c"}, {"a", "a.b", "a.b[3]"}},
    {"AnyIndex", true, {"x[*].y"}, {"x", "x[]", "x[7]", "x[7].y", "x[].y"}, {"x[7].z", "x.y"}},
    {"Pattern", true, {"meter.*"}, {"meter", "meter.gain", "meter.a.b"}, {"Meter.gain", "meters"}},
    {"QuestionMark", false, {"a?c"}, {"abc", "a.c"}, {"ac", "abbc"}},
    {"EmptyNameIsDropped", true, {"", ".a"}, {".a"}, {"", "a"}},
    {"EmptyNameIsDroppedWithoutPrefixes", false, {""}, {}, {""}},
    {"LeadingDotAddsNoEmptyPath", true, {".a", "[2]"}, {".a", "[2]"}, {"", "a"}},
    {"IndexedNameItself", true, {"k[1]"}, {"k[1]", "k"}, {"k[2]", "k[]"}},
    {"PatternWithoutParents", false, {"alive.*"}, {"alive.x", "alive.x.y"}, {"alive", "alivex"}},
    {"PatternWithParents", true, {"alive.*"}, {"alive", "alive.x"}, {"alivex"}},
    {"CaseSensitive", false, {"Gain*"}, {"Gain1"}, {"gain1"}},
};

INSTANTIATE_TEST_SUITE_P(Names, SkinModelExposure, testing::ValuesIn(exposureCases),
                         [](const testing::TestParamInfo<SExposureCase>& info) { return std::string(info.param.name); });

TEST(SkinModelExposureCopy, CopiesWithThePrefixReplacedOrRemoved)
{
    CSkinModelExposure source(0);
    for (const char* name : {"main.gain", "other", "main.*"})
        source.Expose(name);

    CSkinModelExposure removed(0);
    // A null replacement cuts the prefix together with its dot: "main.gain" becomes "gain" and
    // "main.*" becomes "*". "other" is copied unchanged, which makes two names and one pattern.
    source.CopyNames(removed, "main", nullptr);
    EXPECT_EQ(removed.GetNamesCount(), 2u);
    EXPECT_EQ(removed.GetPatternsCount(), 1u);
    EXPECT_TRUE(removed.IsExposed("gain"));
    EXPECT_TRUE(removed.IsExposed("other"));
    EXPECT_TRUE(removed.IsExposed("anything")); // the pattern "*"

    CSkinModelExposure replaced(1);
    source.CopyNames(replaced, "main", "sub");
    EXPECT_TRUE(replaced.IsExposed("sub.gain"));
    EXPECT_TRUE(replaced.IsExposed("sub")); // the target expands prefixes
    EXPECT_TRUE(replaced.IsExposed("sub.x"));
    EXPECT_FALSE(replaced.IsExposed("main.gain"));
}

TEST(SkinModelExposureEnumerate, NamesThenSortedPatternsWithThePrefixRewritten)
{
    CSkinModelExposure source(0);
    // "skinny" begins with the letters of the prefix but has no dot after them, so it must come
    // through each rewrite untouched.
    for (const char* name : {"skin.a", "skinny", "skin.p*", "skin.b?"})
        source.Add(name);
    struct SCollect : Velmo::Core::TIArgCommand<const char*>
    {
        std::vector<std::string> seen;
        void Execute(const char* name) override { seen.emplace_back(name); }
    };
    auto run = [&](const char* prefix, const char* replacement) {
        SCollect collect;
        source.Enumerate(collect, prefix, replacement);
        // Exact names come in hash order; the patterns follow, sorted.
        EXPECT_EQ(collect.seen.size(), 4u);
        // Only the two exact names are sorted here; the patterns are appended as they arrived, so
        // the comparison still checks their order.
        std::vector<std::string> names(collect.seen.begin(), collect.seen.begin() + 2);
        std::sort(names.begin(), names.end());
        names.insert(names.end(), collect.seen.begin() + 2, collect.seen.end());
        return names;
    };
    EXPECT_EQ(run("skin", "host"), (std::vector<std::string>{"host.a", "skinny", "host.b?", "host.p*"}));
    EXPECT_EQ(run("skin", nullptr), (std::vector<std::string>{"a", "skinny", "b?", "p*"}));
    // Without a prefix there is nothing to replace, so the replacement has no effect.
    EXPECT_EQ(run(nullptr, "host"), (std::vector<std::string>{"skin.a", "skinny", "skin.b?", "skin.p*"}));
}

} // namespace
