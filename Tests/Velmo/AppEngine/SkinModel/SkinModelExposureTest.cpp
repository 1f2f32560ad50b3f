#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Velmo::AppEngine::CSkinModelExposure;

struct SExposureCase
{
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
    exposure.Clear();
    for (const char* name : c.wanted)
        EXPECT_FALSE(exposure.IsExposed(name)) << name;
}

const SExposureCase exposureCases[] = {
    {"Prefixes", true, {"a.b[3].c"}, {"a", "a.b", "a.b[3]", "a.b[3].c"}, {"a.b[3].d", "b", "a.b[4].c", "a.b[3].c.d"}},
    {"NoPrefixes", false, {"a.b[3].c"}, {"a.b[3].c"}, {"a", "a.b", "a.b[3]"}},
    {"AnyIndex", true, {"x[*].y"}, {"x", "x[]", "x[7]", "x[7].y", "x[].y"}, {"x[7].z", "x.y"}},
    {"Pattern", true, {"meter.*"}, {"meter", "meter.gain", "meter.a.b"}, {"Meter.gain", "meters"}},
    {"QuestionMark", false, {"a?c"}, {"abc", "a.c"}, {"ac", "abbc"}},
    {"EmptyAndLeadingDot", true, {"", ".a"}, {".a"}, {"", "a"}},
    {"IndexedNameItself", true, {"k[1]"}, {"k[1]", "k"}, {"k[2]", "k[]"}},
};

INSTANTIATE_TEST_SUITE_P(Names, SkinModelExposure, testing::ValuesIn(exposureCases),
                         [](const testing::TestParamInfo<SExposureCase>& info) { return std::string(info.param.name); });

TEST(SkinModelExposureCopy, CopiesWithThePrefixReplacedOrRemoved)
{
    CSkinModelExposure source(0);
    for (const char* name : {"main.gain", "other", "main.*"})
        source.Expose(name);

    CSkinModelExposure removed(0);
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

} // namespace
