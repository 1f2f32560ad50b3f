/*
 * Checks a tokenizer that splits a string at one separator character and can be walked from either
 * end. First or Last sets the position, Next and Previous move it, and IsAtEnd reports that the
 * walk has left the tokens on either side. The table runs each text in both directions and expects
 * the same list, and a second test changes direction midway.
 */
#include "Velmo/CoreUtilities/StringTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Velmo::Core::CCharString;
using Velmo::CoreUtilities::CStringTokenizer;

namespace {

std::vector<std::string> Forward(const char* text, char separator)
{
    const CCharString source(text);
    CStringTokenizer tokenizer(source, separator);
    std::vector<std::string> tokens;
    for (tokenizer.First(); !tokenizer.IsAtEnd(); tokenizer.Next())
        tokens.emplace_back(tokenizer.GetToken().GetCString());
    // Past the last token GetToken gives an empty string, so only IsAtEnd can tell the end from an
    // empty token.
    EXPECT_STREQ(tokenizer.GetToken().GetCString(), "");
    return tokens;
}

std::vector<std::string> Backward(const char* text, char separator)
{
    const CCharString source(text);
    CStringTokenizer tokenizer(source, separator);
    std::vector<std::string> tokens;
    // Each token goes in at the front, which turns the backward walk into text order for the
    // comparison.
    for (tokenizer.Last(); !tokenizer.IsAtEnd(); tokenizer.Previous())
        tokens.insert(tokens.begin(), tokenizer.GetToken().GetCString());
    return tokens;
}

using Tokens = std::vector<std::string>;

} // namespace

TEST(CStringTokenizer, SplitsForwardAndBackwardAlike)
{
    struct Case
    {
        const char* text;
        Tokens expected;
    };
    // A non-empty text yields one token more than it has separators, empty ones included: "a;;b;"
    // has three separators and four tokens. The empty text yields none at all.
    const Case cases[] = {
        {"", {}},
        {";", {"", ""}},
        {"a", {"a"}},
        {"a;b;c", {"a", "b", "c"}},
        {"a;;b;", {"a", "", "b", ""}},
        {";a", {"", "a"}},
        {";;", {"", "", ""}},
        {"in*gain", {"in*gain"}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Forward(c.text, ';'), c.expected) << c.text;
        EXPECT_EQ(Backward(c.text, ';'), c.expected) << c.text;
    }
}

TEST(CStringTokenizer, ChangingDirectionContinuesFromTheCurrentToken)
{
    const CCharString source("a;b;c;d");
    CStringTokenizer tokenizer(source, ';');
    tokenizer.First();
    tokenizer.Next();
    tokenizer.Next();
    EXPECT_STREQ(tokenizer.GetToken().GetCString(), "c");
    // A turn must step to the neighbour of the current token, without returning the same one again
    // or skipping one: from "c" back to "b".
    tokenizer.Previous();
    EXPECT_STREQ(tokenizer.GetToken().GetCString(), "b");
    tokenizer.Previous();
    EXPECT_STREQ(tokenizer.GetToken().GetCString(), "a");
    tokenizer.Next();
    EXPECT_STREQ(tokenizer.GetToken().GetCString(), "b");
    tokenizer.Previous();
    // The first step goes from "b" to "a", the second off the front, which counts as the end just
    // like running past "d".
    tokenizer.Previous();
    EXPECT_TRUE(tokenizer.IsAtEnd());

    tokenizer.Last();
    EXPECT_STREQ(tokenizer.GetToken().GetCString(), "d");
    tokenizer.Next();
    EXPECT_TRUE(tokenizer.IsAtEnd());

    const CCharString empty;
    CStringTokenizer none(empty, ';');
    none.First();
    EXPECT_TRUE(none.IsAtEnd());
    none.Last();
    EXPECT_TRUE(none.IsAtEnd());
}
