/*
 * Checks RewriteByWildcard, which builds a new name from a replacement pattern by filling its
 * wildcards with what the matching pattern's wildcards covered. The table holds names that match,
 * and the second test covers names that do not.
 */
#include "Velmo/CoreUtilities/Wildcard.h"

#include "Velmo/Core/CharString.h"

#include <gtest/gtest.h>

using Velmo::Core::CCharString;
using Velmo::CoreUtilities::RewriteByWildcard;
using Velmo::CoreUtilities::WildcardMatch;

TEST(RewriteByWildcard, ReplacesTheLiteralPiecesOfAMatchedName)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        const char* replacement;
        // Decides how adjacent wildcards share text. For "a12b" and "a**b" the last one takes "12"
        // when this is false, giving "x-12y"; when true the first takes "1" and the second "2",
        // giving "x1-2y".
        bool oneCharacter;
        const char* expected;
    };
    const Case cases[] = {
        {"in3gain", "in*gain", "out*level", false, "out3level"},
        {"in12gain", "in*gain", "out*", false, "out12"},
        {"in3gain", "in*", "out*", false, "out3gain"},
        {"in3gain", "*gain", "*level", false, "in3level"},
        {"a1b2c", "a*b*c", "x*y*z", false, "x1y2z"},
        {"a12b", "a**b", "x**y", false, "x12y"},
        {"a12b", "a**b", "x*-*y", false, "x-12y"},
        {"a12b", "a**b", "x*-*y", true, "x1-2y"},
        {"gain", "gain", "level", false, "level"},
        {"abc", "", "x*y", false, "xy"},
        {"in3gain", "in*gain", "out", false, "out3"},
        {"abc", "a*c", "**", false, "b"},
    };
    for (const auto& c : cases)
    {
        // An empty pattern does not match "abc", so that row skips the check; its wildcard then
        // adds nothing.
        if (c.pattern[0] != '\0')
        {
            ASSERT_TRUE(WildcardMatch(c.text, c.pattern, true, '\0')) << c.pattern;
        }
        CCharString out("stale");
        RewriteByWildcard(out, c.text, c.pattern, c.replacement, '*', c.oneCharacter);
        EXPECT_STREQ(out.GetCString(), c.expected) << c.text << " " << c.pattern << " " << c.replacement;
    }
}

TEST(RewriteByWildcard, StaysInsideTheTextWhenItDoesNotMatch)
{
    CCharString out;
    // The literal parts still appear, and the wildcard that found no text is dropped.
    RewriteByWildcard(out, "xyz", "in*gain", "out*level", '*', false);
    EXPECT_STREQ(out.GetCString(), "outlevel");
    RewriteByWildcard(out, "", "*a", "b*", '*', true);
    EXPECT_STREQ(out.GetCString(), "b");
}
