/*
 * Exercises a set of named text values: storing, copying and iterating, then the typed reads that
 * turn a text into a number, truth value, colour or path. Pairs flattens a set into a std::map, so
 * contents compare without depending on iteration order. The number reads are table driven:
 * SNumberCase rows feed one int and one double suite, with -100 as the fallback that shows a text
 * was refused.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>

#include "Support/CaseName.h"
#include "Velmo/Containers/NamedAttributes.h"

namespace {

using Velmo::Containers::CNamedAttributes;
using Velmo::Containers::IConstValueIterator;
using Velmo::Core::CColor;

// Name -> value ("<null>" for a null value), walking the two iterators in step.
std::map<std::string, std::string> Pairs(const Velmo::Containers::IConstNamedAttributes& attributes)
{
    std::map<std::string, std::string> pairs;
    std::unique_ptr<IConstValueIterator<const char*>> names(attributes.CreateNamesIterator());
    std::unique_ptr<IConstValueIterator<const char*>> values(attributes.CreateValuesIterator());
    EXPECT_TRUE(names->IsAtEnd()) << "a new iterator is at its end";
    // Begin has to be called on both iterators before the first read. They are separate objects,
    // so the pairing holds only while both visit the entries in the same order.
    for (names->Begin(), values->Begin(); !names->IsAtEnd(); names->Next(), values->Next())
    {
        EXPECT_FALSE(values->IsAtEnd());
        pairs[names->GetValue()] = values->GetValue() != nullptr ? values->GetValue() : "<null>";
    }
    EXPECT_TRUE(values->IsAtEnd());
    return pairs;
}

TEST(NamedAttributesTest, SetReplaceRemoveAndCopy)
{
    CNamedAttributes attributes;
    attributes.SetValue("a", "1");
    attributes.SetValue("a", "2");
    attributes.SetValue("", "empty name");
    attributes.SetValue(nullptr, "null name");
    attributes.SetValue("n", nullptr);
    attributes.SetValue("Case", "x");
    // Left are "a", "n" and "Case": the second "a" replaced the first, and the empty and null
    // names were ignored. A name with a null value still counts.
    EXPECT_EQ(attributes.GetCount(), 3);
    EXPECT_STREQ(attributes.GetValue("a"), "2");
    EXPECT_EQ(attributes.GetValue("case"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(attributes.GetValue(nullptr), nullptr);
    EXPECT_EQ(Pairs(attributes), (std::map<std::string, std::string>{{"a", "2"}, {"n", "<null>"}, {"Case", "x"}}));

    // Setting a value from its own text keeps it intact.
    attributes.SetValue("a", attributes.GetValue("a"));
    EXPECT_STREQ(attributes.GetValue("a"), "2");

    CNamedAttributes copy(attributes);
    attributes.Remove("a");
    attributes.Remove("missing");
    attributes.Remove(nullptr);
    EXPECT_EQ(attributes.GetCount(), 2);
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_STREQ(copy.GetValue("a"), "2");

    CNamedAttributes& self = copy;
    copy = self;
    EXPECT_EQ(copy.GetCount(), 3);
    // The cast picks the assignment from the interface rather than the one from the class.
    copy = static_cast<const Velmo::Containers::IConstNamedAttributes&>(attributes);
    EXPECT_EQ(Pairs(copy), Pairs(attributes));
    copy.Clear();
    EXPECT_EQ(copy.GetCount(), 0);
}

TEST(NamedAttributesTest, TextPredicates)
{
    CNamedAttributes attributes;
    attributes.SetValue("t", "true");
    attributes.SetValue("one", "1");
    attributes.SetValue("T", "TRUE");
    attributes.SetValue("f", "false");
    attributes.SetValue("zero", "0");
    EXPECT_TRUE(attributes.IsTrue("t"));
    EXPECT_TRUE(attributes.IsTrue("one"));
    // The words are matched by case, so "TRUE" is neither true nor false. A missing attribute is
    // neither as well.
    EXPECT_FALSE(attributes.IsTrue("T"));
    EXPECT_FALSE(attributes.IsFalse("T"));
    EXPECT_TRUE(attributes.IsFalse("f"));
    EXPECT_TRUE(attributes.IsFalse("zero"));
    EXPECT_FALSE(attributes.IsTrue("missing"));
    EXPECT_FALSE(attributes.IsFalse("missing"));
    // A missing attribute equals null but not the empty text.
    EXPECT_TRUE(attributes.AttributeEquals("missing", nullptr));
    EXPECT_FALSE(attributes.AttributeEquals("t", nullptr));
    EXPECT_TRUE(attributes.AttributeEquals("t", "true"));
    EXPECT_FALSE(attributes.AttributeEquals("missing", ""));
}

struct SNumberCase
{
    const char* text; // null: attribute missing
    // lenient accepts a number followed by other text, strict wants nothing after it: "42 " gives
    // 42 in one and the fallback in the other. The int suite compares only lenient.
    double lenient;
    double strict;
};

// Fallback in every case: -100.
constexpr double kFallback = -100;

class NamedAttributesIntTest : public ::testing::TestWithParam<SNumberCase>
{
};

TEST_P(NamedAttributesIntTest, ReadsWithFallback)
{
    CNamedAttributes attributes;
    if (GetParam().text != nullptr)
        attributes.SetValue("v", GetParam().text);
    // Reading stops at the first character that is not part of a decimal number: "12px" gives 12
    // and "0x10" gives 0. Values outside the int range are held at INT_MAX or INT_MIN.
    EXPECT_EQ(attributes.GetInt("v", int(kFallback)), int(GetParam().lenient));
}

INSTANTIATE_TEST_SUITE_P(Table, NamedAttributesIntTest,
                         ::testing::Values(SNumberCase{"42", 42, 42}, SNumberCase{" 42", 42, 42},
                                           SNumberCase{"42 ", 42, kFallback}, SNumberCase{"12px", 12, kFallback},
                                           SNumberCase{"-7", -7, -7}, SNumberCase{"+3", 3, 3},
                                           SNumberCase{"0x10", 0, kFallback}, SNumberCase{"true", 1, 1},
                                           SNumberCase{"false", 0, 0}, SNumberCase{"TRUE", kFallback, kFallback},
                                           SNumberCase{"yes", kFallback, kFallback}, SNumberCase{"", kFallback, kFallback},
                                           SNumberCase{nullptr, kFallback, kFallback},
                                           SNumberCase{"99999999999", INT_MAX, INT_MAX},
                                           SNumberCase{"-99999999999", INT_MIN, INT_MIN}), Velmo::Tests::CaseName());

class NamedAttributesDoubleTest : public ::testing::TestWithParam<SNumberCase>
{
};

TEST_P(NamedAttributesDoubleTest, ReadsWithFallbackInTheCLocale)
{
    CNamedAttributes attributes;
    if (GetParam().text != nullptr)
        attributes.SetValue("v", GetParam().text);
    // The comma is not a decimal separator, so "1,5" reads as 1 here and is refused by the strict
    // read.
    EXPECT_EQ(attributes.GetDouble("v", kFallback), GetParam().lenient);
    EXPECT_EQ(attributes.GetDoubleStrict("v", kFallback), GetParam().strict);
    EXPECT_EQ(attributes.GetFloat("v", float(kFallback)), float(GetParam().lenient));
}

INSTANTIATE_TEST_SUITE_P(Table, NamedAttributesDoubleTest,
                         ::testing::Values(SNumberCase{"1.5", 1.5, 1.5}, SNumberCase{"1,5", 1, kFallback},
                                           SNumberCase{"-2e3", -2000, -2000}, SNumberCase{".25", 0.25, 0.25},
                                           SNumberCase{"3 dB", 3, kFallback}, SNumberCase{"true", 1, 1},
                                           SNumberCase{"false", 0, 0}, SNumberCase{"abc", kFallback, kFallback},
                                           SNumberCase{"", kFallback, kFallback}, SNumberCase{nullptr, kFallback, kFallback}), Velmo::Tests::CaseName());

TEST(NamedAttributesTest, ColorsNeedAHash)
{
    const CColor fallback(1, 2, 3);
    const struct
    {
        const char* text;
        CColor expected;
    } cases[] = {
        {"#FF8000", CColor(255, 128, 0)}, {"#00ff00", CColor(0, 255, 0)}, {"#0000FF", CColor(0, 0, 255)},
        {"FF0000", fallback},             {"", fallback},                 {nullptr, fallback},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text != nullptr ? c.text : "<missing>");
        CNamedAttributes attributes;
        if (c.text != nullptr)
            attributes.SetValue("color", c.text);
        // Each channel takes two hex digits, in either case: "#FF8000" gives 255, 128, 0. Without
        // the hash the fallback is returned.
        EXPECT_EQ(attributes.GetColor("color", fallback), c.expected);
    }
}

TEST(NamedAttributesTest, PathsAreNormalizedAndMadeAbsoluteAgainstTheBaseFolder)
{
    // For "../shared/a.png" the base "/skins/dark/" is put in front and ".." then removes "dark".
    // Backslashes become slashes, and an absolute text ignores the base.
    const struct
    {
        const char* text;
        const char* base;
        const char* expected;
    } cases[] = {
        {"images/knob.png", "/skins/dark", "/skins/dark/images/knob.png"},
        {"../shared/a.png", "/skins/dark/", "/skins/shared/a.png"},
        {"sub\\file.txt", "/base", "/base/sub/file.txt"},
        {"/abs/./x/../y.png", "/ignored", "/abs/y.png"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CNamedAttributes attributes;
        attributes.SetValue("src", c.text);
        // The caller owns the returned array and frees it with delete[]. A missing attribute gives
        // null instead.
        std::unique_ptr<char[]> path(attributes.GetPath("src", c.base));
        ASSERT_NE(path, nullptr);
        EXPECT_STREQ(path.get(), c.expected);
    }
    CNamedAttributes empty;
    EXPECT_EQ(empty.GetPath("src", "/base"), nullptr);
}

TEST(NamedAttributesTest, CopyWithPrefixKeepsOnlyNamesStartingWithIt)
{
    CNamedAttributes source;
    source.SetValue("ui.width", "10");
    source.SetValue("ui.", "bare prefix");
    source.SetValue("width", "20");
    source.SetValue("my.ui.x", "30");

    CNamedAttributes target;
    target.SetValue("width", "old");
    // The prefix is cut from the copied names: "ui.width" becomes "width" and replaces "old".
    // "ui." would leave an empty name and is dropped; "my.ui.x" has the prefix only in the middle.
    source.CopyWithPrefix(target, "ui.");
    EXPECT_EQ(Pairs(target), (std::map<std::string, std::string>{{"width", "10"}}));

    CNamedAttributes all;
    // A null prefix copies the whole set with its names unchanged.
    source.CopyWithPrefix(all, nullptr);
    EXPECT_EQ(Pairs(all), Pairs(source));

    // Copying into the set itself adds the stripped names next to the originals.
    source.CopyWithPrefix(source, "my.");
    EXPECT_STREQ(source.GetValue("ui.x"), "30");
    // Four names plus the new "ui.x" make five. The set grows while it is being copied from, so
    // the walk has to allow for insertions.
    EXPECT_EQ(source.GetCount(), 5);
}

} // namespace
