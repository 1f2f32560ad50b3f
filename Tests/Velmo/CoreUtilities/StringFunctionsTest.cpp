/*
 * Checks small C-string helpers for searching, counting, copying and parsing numbers, with null
 * input tested throughout. The parsers return how many characters they used, so 0 means no number
 * was found. The number test switches the process locale for a while and has to restore it.
 */
#include "Velmo/CoreUtilities/StringFunctions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <cstring>
#include <memory>

using namespace Velmo::CoreUtilities;

TEST(StringFunctions, NullSafeBasics)
{
    EXPECT_EQ(StringLength(nullptr), 0);
    EXPECT_EQ(StringLength("abc"), 3);
    EXPECT_TRUE(IsEmptyString(nullptr));
    EXPECT_TRUE(IsEmptyString(""));
    EXPECT_FALSE(IsEmptyString(" "));
}

TEST(StringFunctions, FindFunctions)
{
    EXPECT_EQ(FindString("abcabc", "bc", 0), 1);
    EXPECT_EQ(FindString("abcabc", "bc", 2), 4);
    EXPECT_EQ(FindString("abcabc", "x", 0), -1);
    // A start at the end of the text finds nothing.
    EXPECT_EQ(FindString("abc", "c", 3), -1);
    EXPECT_EQ(FindString(nullptr, "a", 0), -1);

    EXPECT_EQ(FindFirstOf("abc;d,e", ";,", 0), 3);
    EXPECT_EQ(FindFirstOf("abc;d,e", ";,", 4), 5);
    // Without a hit FindFirstOf returns the text's length, here 3, so a caller can treat the end
    // like a separator. It returns -1 only when the start is already at the end or the text is
    // null.
    EXPECT_EQ(FindFirstOf("abc", ";,", 1), 3);
    EXPECT_EQ(FindFirstOf("abc", ";", 3), -1);
    EXPECT_EQ(FindFirstOf(nullptr, ";", 0), -1);

    // Matches do not overlap: "aaaa" holds "aa" twice, not three times.
    EXPECT_EQ(CountOccurrences("aaaa", "aa"), 2);
    EXPECT_EQ(CountOccurrences("abab", "b"), 2);
    EXPECT_EQ(CountOccurrences("abab", ""), 0);
    EXPECT_EQ(CountOccurrences(nullptr, "a"), 0);
    EXPECT_EQ(CountOccurrences("a", nullptr), 0);
}

TEST(StringFunctions, HeapStrings)
{
    EXPECT_EQ(DuplicateString(nullptr), nullptr);
    std::unique_ptr<char[]> copy(DuplicateString("abc"));
    EXPECT_STREQ(copy.get(), "abc");
}

TEST(StringFunctions, ParseNumbersInTheCLocaleWhateverTheProcessLocale)
{
    // A decimal-comma locale, when the system has one, must not change parsing.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The previous name was copied into a string first, because a later setlocale call may
    // overwrite the buffer it came from.
    const bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;

    struct Case
    {
        const char* text;
        int consumed;
        double value;
    };
    // "0,5" must stop at the comma even in a decimal-comma locale, giving 0 after one character.
    // Leading spaces count as used, so "  7" gives 3.
    const Case cases[] = {
        {"1.5abc", 3, 1.5}, {"0,5", 1, 0.0}, {"-2e3", 4, -2000.0}, {"  7", 3, 7.0}, {"abc", 0, 0.0},
    };
    for (const auto& c : cases)
    {
        // Text without a number must set the result to 0, which the -1 makes visible; null input
        // below leaves it untouched.
        double out = -1.0;
        EXPECT_EQ(ParseDouble(c.text, out), c.consumed) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
    double untouched = 4.0;
    EXPECT_EQ(ParseDouble(nullptr, untouched), 0);
    EXPECT_EQ(untouched, 4.0);

    // Restored here because the locale belongs to the process and would carry over into later
    // tests.
    if (switched)
        std::setlocale(LC_ALL, previous.c_str());

    int value = 0;
    EXPECT_EQ(ParseInt("42x", value, 10), 2);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(ParseInt("ff", value, 16), 2);
    EXPECT_EQ(value, 255);
    EXPECT_EQ(ParseInt("x", value, 10), 0);
    // Out-of-range numbers are clamped to the int limits, yet all their characters count as used:
    // 11 digits here, 12 with the sign below.
    EXPECT_EQ(ParseInt("99999999999", value, 10), 11);
    EXPECT_EQ(value, INT_MAX);
    EXPECT_EQ(ParseInt("-99999999999", value, 10), 12);
    EXPECT_EQ(value, INT_MIN);
    EXPECT_EQ(ParseInt(nullptr, value, 10), 0);
}
