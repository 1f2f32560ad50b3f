/*
 * Tests a converter between numbers and a semicolon-separated list of names, where the first name
 * belongs to a given first value and each further name to the next integer. Towards text, the
 * number is rounded and looked up, with a fallback text outside the list. Towards numbers, the
 * names are tried first and the text is parsed as a number only if none fits. The last test
 * changes a converter after cloning it to show that the two share no state.
 */
#include "Velmo/DataModel/Objects/EnumToText.h"

#include "ValueToTextTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace EnumToTextTestLocal
{

using namespace Velmo::DataModel::Objects;
using Velmo::Tests::ParseSentinel;
using Velmo::Tests::CheckParsed;
using Velmo::Tests::ShownText;

namespace
{

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

} // namespace

// Halves round away from zero: 0.5 becomes 1 and gives "On", while -0.5 becomes -1 and has no
// name.
TEST(EnumToText, ValueToTextRoundsToTheNearestName)
{
    struct Case
    {
        const char* items;
        int firstValue;
        double value;
        const char* expected;
    };
    // An empty name inside the list is a valid result, so 6 in "A;;C" from 5 gives "" and not the
    // fallback text. NaN, infinity and -1e300 fit no int and must be rejected before any
    // conversion. In the last row the second name would lie one past the largest int; its index
    // must not wrap round and give "High" for -2147483648.
    const Case cases[] = {
        {"Off;On", 0, 0, "Off"},        {"Off;On", 0, 1, "On"},          {"Off;On", 0, 0.6, "On"},
        {"Off;On", 0, -0.4, "Off"},     {"Off;On", 0, 0.5, "On"},        {"Off;On", 0, -0.5, "Out Of Bounds"},
        {"Off;On", 0, 2, "Out Of Bounds"}, {"Off;On", 0, -1, "Out Of Bounds"},
        {"A;;C", 5, 5, "A"},            {"A;;C", 5, 6, ""},              {"A;;C", 5, 7, "C"},
        {"A;;C", 5, 0, "Out Of Bounds"}, {"A;;C", 5, NaN, "Out Of Bounds"},
        {"A;;C", 5, Infinity, "Out Of Bounds"}, {"A;;C", 5, -1e300, "Out Of Bounds"},
        {"wireframe;solid", 1, 2, "solid"}, {"x;", 0, 1, ""},
        {"", 0, 0, "Out Of Bounds"},
        {"Low;High", -2147483647 - 1, -2147483648.0, "Low"},
        {"Low;High", 2147483647, -2147483648.0, "Out Of Bounds"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownText(CEnumToText(c.items, c.firstValue, false), c.value), c.expected)
            << "'" << c.items << "' from " << c.firstValue << " value " << c.value;
}

TEST(EnumToText, TextToValueMatchesNamesThenNumbers)
{
    CEnumToText onOff("Off;On", 0, false);
    // Parsed numbers are not checked against the list, so "7" passes with only two names.
    // Fractions are cut off here, not rounded: "2.9" gives 2.
    CheckParsed(onOff, {{"on", true, 1},
                        {"ON", true, 1},
                        {"On", true, 1},
                        {"off", true, 0},
                        {"1", true, 1},
                        {"7", true, 7},
                        {"2.9", true, 2},
                        {"x", false, ParseSentinel},
                        {"", false, ParseSentinel},
                        {nullptr, false, ParseSentinel}});

    onOff.SetCaseSensitive(true);
    CheckParsed(onOff, {{"On", true, 1}, {"on", false, ParseSentinel}, {"ON", false, ParseSentinel}});

    // With true as the last argument fractions survive, so "2.5" stays 2.5. The name "fast" is the
    // second one and gives 10 + 1 = 11.
    CEnumToText real("Slow;Fast", 10, true);
    CheckParsed(real, {{"fast", true, 11}, {"2.5", true, 2.5}});

    CEnumToText empty("", 0, false);
    CheckParsed(empty, {{"3", true, 3}, {"3.5", true, 3}, {"Off", false, ParseSentinel}});
    CEnumToText emptyReal("", 0, true);
    CheckParsed(emptyReal, {{"3.5", true, 3.5}});

    // An empty text matches the empty name and gives 5 + 1 = 6, while it fails for "Off;On", which
    // has no such name.
    CEnumToText gaps("A;;C", 5, false);
    CheckParsed(gaps, {{"", true, 6}, {"c", true, 7}});
}

TEST(EnumToText, SettersAndClone)
{
    CEnumToText converter("Off;On", 0, false);
    converter.SetItems("Off;Unaltered;Ahead;Roundtrip", 1);
    converter.SetOutOfBoundsText("?");
    converter.SetCaseSensitive(true);
    EXPECT_EQ(ShownText(converter, 4), "Roundtrip");
    EXPECT_EQ(ShownText(converter, 0), "?");

    const std::unique_ptr<IParamValueToText> clone(converter.Clone());
    // Each setting is changed after cloning, so the checks on the clone fail if it still refers to
    // the converter's names, fallback text or case rule.
    converter.SetItems("No;Yes", 0);
    converter.SetOutOfBoundsText("!");
    converter.SetCaseSensitive(false);

    EXPECT_EQ(ShownText(*clone, 2), "Unaltered");
    EXPECT_EQ(ShownText(*clone, 9), "?");
    CheckParsed(*clone, {{"Ahead", true, 3}, {"ahead", false, ParseSentinel}});
    EXPECT_EQ(ShownText(converter, 1), "Yes");

    // An empty and a null list both leave no names, so even the first value gives the fallback
    // text.
    converter.SetItems("", 0);
    EXPECT_EQ(ShownText(converter, 0), "!");
    converter.SetItems(nullptr, 0);
    EXPECT_EQ(ShownText(converter, 0), "!");
}

} // namespace EnumToTextTestLocal
