/*
 * Checks WildcardMatch over a table of texts and patterns in which '*' covers any run of
 * characters, even an empty one, and '?' exactly one. Further rows cover letter case, a terminator
 * character and non-ASCII bytes, and a last test passes null pointers.
 */
#include "Velmo/CoreUtilities/Wildcard.h"

#include <gtest/gtest.h>

using namespace Velmo::CoreUtilities;

namespace {

struct MatchCase
{
    const char* text;
    const char* pattern;
    bool caseSensitive;
    // Ends the text and the pattern early: with ';' the text "a;b" is compared as "a", and the
    // pattern "abc;x" as "abc".
    char terminator;
    bool expected;
};

// Several rows need a retry after a false start: in "abcabd" the pattern "*abd" first meets "abc"
// and must move on to the second "ab".
const MatchCase kMatchCases[] = {
    {"Gain.xml", "*.XML", false, '\0', true},
    {"Gain.xml", "*.XML", true, '\0', false},
    {"GAIN.XML", "gain.xml", false, '\0', true},
    {"abc", "a?c", true, '\0', true},
    {"abc", "a*", true, '\0', true},
    {"", "*", true, '\0', true},
    {"", "?", true, '\0', false},
    {"", "", true, '\0', true},
    {"a", "", true, '\0', false},
    {"aab", "*ab", true, '\0', true},
    {"acb", "*ab", true, '\0', false},
    {"ab", "a", true, '\0', false},
    {"a", "ab", true, '\0', false},
    {"a", "a**", true, '\0', true},
    {"a;b", "a", true, ';', true},
    {"abc", "abc;x", true, ';', true},
    {"in3gain", "in*gain", true, '\0', true},
    {"in3gain", "in*gai", true, '\0', false},
    {"mississippi", "m*iss*ppi", true, '\0', true},
    {"mississippi", "m*iss*ppx", true, '\0', false},
    {"xab", "*?b", true, '\0', true},
    {"abcabd", "*abd", true, '\0', true},
    {"abcab", "*ab?", true, '\0', false},
    {"\xC3\x89t\xC3\xA9", "*\xC3\xA9", false, '\0', true},   // UTF-8 bytes match as they are
    {"\xC3\x89", "\xC3\xA9", false, '\0', false},              // no folding beyond A-Z
};

} // namespace

TEST(WildcardMatch, Table)
{
    for (const auto& c : kMatchCases)
    {
        EXPECT_EQ(WildcardMatch(c.text, c.pattern, c.caseSensitive, c.terminator), c.expected)
            << "text '" << c.text << "' pattern '" << c.pattern << "' caseSensitive "
            << c.caseSensitive;
    }
}

TEST(WildcardMatch, NullCountsAsEmpty)
{
    // Null acts as the empty string, so "*" matches it and "a" does not.
    EXPECT_TRUE(WildcardMatch(nullptr, "*", true, '\0'));
    EXPECT_FALSE(WildcardMatch(nullptr, "a", true, '\0'));
    EXPECT_FALSE(WildcardMatch("a", nullptr, true, '\0'));
}
