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

    EXPECT_TRUE(StringsEqual(nullptr, nullptr));
    EXPECT_FALSE(StringsEqual(nullptr, ""));
    EXPECT_FALSE(StringsEqual("", nullptr));
    EXPECT_TRUE(StringsEqual("ab", "ab"));
    EXPECT_FALSE(StringsEqual("ab", "aB"));

    EXPECT_EQ(CommonPrefixLength("abcd", "abxd"), 2);
    EXPECT_EQ(CommonPrefixLength("ab", "ab"), 2);
    EXPECT_EQ(CommonPrefixLength("", "ab"), 0);
    EXPECT_EQ(CommonPrefixLength(nullptr, "ab"), 0);
    EXPECT_EQ(CommonPrefixLength("ab", nullptr), 0);
}

TEST(StringFunctions, FindFunctions)
{
    EXPECT_EQ(FindString("abcabc", "bc", 0), 1);
    EXPECT_EQ(FindString("abcabc", "bc", 2), 4);
    EXPECT_EQ(FindString("abcabc", "x", 0), -1);
    EXPECT_EQ(FindString("abc", "c", 3), -1);
    EXPECT_EQ(FindString(nullptr, "a", 0), -1);

    EXPECT_EQ(FindChar("a;b;c", ';', 0), 1);
    EXPECT_EQ(FindChar("a;b;c", ';', 2), 3);
    EXPECT_EQ(FindChar("abc", '\0', 0), 3);
    EXPECT_EQ(FindChar("abc", 'x', 0), -1);
    EXPECT_EQ(FindChar("abc", 'a', 9), -1);
    EXPECT_EQ(FindChar(nullptr, 'a', 0), -1);

    EXPECT_EQ(ReverseFindChar("a/b/c", '/', 0), 3);
    EXPECT_EQ(ReverseFindChar("a/b/c", '/', 2), 1);
    EXPECT_EQ(ReverseFindChar("a/b/c", '/', 99), 3);
    EXPECT_EQ(ReverseFindChar("abc", '\0', 0), 3);
    EXPECT_EQ(ReverseFindChar("abc", 'x', 0), -1);
    EXPECT_EQ(ReverseFindChar(nullptr, 'a', 0), -1);

    EXPECT_EQ(FindFirstOf("abc;d,e", ";,", 0), 3);
    EXPECT_EQ(FindFirstOf("abc;d,e", ";,", 4), 5);
    EXPECT_EQ(FindFirstOf("abc", ";,", 1), 3);
    EXPECT_EQ(FindFirstOf("abc", ";", 3), -1);
    EXPECT_EQ(FindFirstOf(nullptr, ";", 0), -1);

    EXPECT_EQ(CountOccurrences("aaaa", "aa"), 2);
    EXPECT_EQ(CountOccurrences("abab", "b"), 2);
    EXPECT_EQ(CountOccurrences("abab", ""), 0);
    EXPECT_EQ(CountOccurrences(nullptr, "a"), 0);
    EXPECT_EQ(CountOccurrences("a", nullptr), 0);
}

TEST(StringFunctions, ContainsTokenMatchesWholeItemsOnly)
{
    struct Case
    {
        const char* token;
        const char* list;
        bool expected;
    };
    const Case cases[] = {
        {"B", "A;B;C", true},    {"B", "A;BB;C", false}, {"B", "A;B", true},
        {"A", "A;B", true},      {"B", "AB;B", true},    {"B", "B", true},
        {"AB", "A", false},      {"", "A;;B", false},    {"A;B", "A;B;C", true},
        {nullptr, "A", false},   {"A", nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContainsToken(c.token, c.list, ';'), c.expected)
            << (c.token ? c.token : "null") << " in " << (c.list ? c.list : "null");
}

TEST(StringFunctions, HeapStrings)
{
    EXPECT_EQ(DuplicateString(nullptr), nullptr);
    std::unique_ptr<char[]> copy(DuplicateString("abc"));
    EXPECT_STREQ(copy.get(), "abc");

    char* held = DuplicateString("one");
    ReplaceHeapString(held, held);
    EXPECT_STREQ(held, "one");
    ReplaceHeapString(held, "two");
    EXPECT_STREQ(held, "two");
    // A text inside the held buffer is copied before the buffer is freed.
    ReplaceHeapString(held, held + 1);
    EXPECT_STREQ(held, "wo");
    ReplaceHeapString(held, nullptr);
    EXPECT_EQ(held, nullptr);

    char text[] = "gain \xC3\xA9q";
    MakeUpper(text);
    EXPECT_STREQ(text, "GAIN \xC3\xA9Q");
    char word[] = "level";
    CapitalizeFirst(word);
    EXPECT_STREQ(word, "Level");
    char empty[] = "";
    CapitalizeFirst(empty);
    CapitalizeFirst(nullptr);
    MakeUpper(nullptr);
}

TEST(StringFunctions, ParseNumbersInTheCLocaleWhateverTheProcessLocale)
{
    // A decimal-comma locale, when the system has one, must not change parsing.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;

    struct Case
    {
        const char* text;
        int consumed;
        double value;
    };
    const Case cases[] = {
        {"1.5abc", 3, 1.5}, {"0,5", 1, 0.0}, {"-2e3", 4, -2000.0}, {"  7", 3, 7.0}, {"abc", 0, 0.0},
    };
    for (const auto& c : cases)
    {
        double out = -1.0;
        EXPECT_EQ(ParseDouble(c.text, out), c.consumed) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
    double untouched = 4.0;
    EXPECT_EQ(ParseDouble(nullptr, untouched), 0);
    EXPECT_EQ(untouched, 4.0);

    if (switched)
        std::setlocale(LC_ALL, previous.c_str());

    int value = 0;
    EXPECT_EQ(ParseInt("42x", value, 10), 2);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(ParseInt("ff", value, 16), 2);
    EXPECT_EQ(value, 255);
    EXPECT_EQ(ParseInt("x", value, 10), 0);
    EXPECT_EQ(ParseInt("99999999999", value, 10), 11);
    EXPECT_EQ(value, INT_MAX);
    EXPECT_EQ(ParseInt("-99999999999", value, 10), 12);
    EXPECT_EQ(value, INT_MIN);
    EXPECT_EQ(ParseInt(nullptr, value, 10), 0);
}
