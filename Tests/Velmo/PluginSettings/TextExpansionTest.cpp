/*
 * Tests text expansion, in which a name between two delimiter characters is replaced by the value
 * a set of named attributes holds for it. Single strings are rewritten in place first, then the
 * values of a whole attribute set, and last a set serves as both the source of the values and the
 * target. Each call's result is checked along with the text, since it tells whether anything was
 * replaced.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/CharString.h"

namespace
{
using Velmo::Containers::CNamedAttributes;
using Velmo::Containers::IConstNamedAttributes;
using Velmo::Containers::IConstValueIterator;
using Velmo::Core::CCharString;

CNamedAttributes Variables()
{
    CNamedAttributes variables;
    variables.SetValue("FOO", "x");
    variables.SetValue("A", "1");
    variables.SetValue("X", "2");
    // This value is itself a reference, which shows whether inserted text is scanned again.
    variables.SetValue("V", "$FOO$");
    return variables;
}

TEST(TextExpansion, ReferencesAreReplacedInOnePass)
{
    struct SCase
    {
        const char* text;
        const char* expected;
        bool replaced;
    };
    // A delimiter that closes a known name can also open the next one: in "$A$X$" the middle '$'
    // ends A, giving 1, and starts X, giving 2. A delimiter that takes part in no replacement
    // stays in the text, as in "$FOO$ and $".
    const SCase cases[] = {
        {"", "", false},
        {"plain", "plain", false},
        {"a$b", "a$b", false},
        {"$FOO", "$FOO", false},
        {"$FOO$", "x", true},
        {"[$FOO$]", "[x]", true},
        {"$FOO$$FOO$", "xx", true},
        {"$BAR$", "$BAR$", false},
        // The closing delimiter of an unknown name opens the next reference.
        {"$BAR$FOO$", "$BARx", true},
        {"$A$X$", "12", true},
        {"$FOO$BAR$FOO$", "xBARx", true},
        {"$$", "$$", false},
        {"$FOO$ and $", "x and $", true},
        {"$ $FOO$", "$ x", true},
        // A value holding the delimiter is inserted as it is.
        {"<$V$>", "<$FOO$>", true},
    };
    const CNamedAttributes variables = Variables();
    for (const SCase& c : cases)
    {
        // Each case needs its own copy, because the call changes the text it is given.
        CCharString text(c.text);
        EXPECT_EQ(variables.ReplaceVariables(text, '$'), c.replaced) << c.text;
        EXPECT_STREQ(text.GetCString(), c.expected) << c.text;
    }

    // The delimiter is chosen per call, so with '%' the "$FOO$" part is ordinary text.
    CCharString percent("%FOO%$FOO$");
    EXPECT_TRUE(variables.ReplaceVariables(percent, '%'));
    EXPECT_STREQ(percent.GetCString(), "x$FOO$");
}

// A set that also knows the empty name.
class CWithEmptyName : public IConstNamedAttributes
{
public:
    const char* GetValue(const char* name) const override
    {
        if (std::strcmp(name, "") == 0)
            return "E";
        // Null marks an unknown name, which leaves its reference as written.
        return std::strcmp(name, "FOO") == 0 ? "x" : nullptr;
    }
    IConstValueIterator<const char*>* CreateNamesIterator() const override { return nullptr; }
    IConstValueIterator<const char*>* CreateValuesIterator() const override { return nullptr; }
};

TEST(TextExpansion, AdjacentDelimitersTryTheEmptyName)
{
    const CWithEmptyName variables;
    CCharString text("a$$b$FOO$");
    EXPECT_TRUE(variables.ReplaceVariables(text, '$'));
    // "$$" gives E; its closing '$' then opens "b", unknown, whose closing '$' opens FOO.
    EXPECT_STREQ(text.GetCString(), "aEbx");
}

TEST(TextExpansion, AttributesWithReferencesAreSetAgain)
{
    const CNamedAttributes variables = Variables();
    CNamedAttributes attributes;
    attributes.SetValue("a", "$FOO$");
    attributes.SetValue("b", "plain");
    attributes.SetValue("c", "$BAR$");
    attributes.SetValue("d", "[$A$]");
    // One changed value is enough for true: "a" and "d" change, while "b" has no reference and "c"
    // names an unknown one.
    EXPECT_TRUE(variables.ReplaceVariablesInAttributes(attributes, '$'));
    // Setting a value again under its name replaces the entry and adds none.
    EXPECT_EQ(attributes.GetCount(), 4);
    EXPECT_STREQ(attributes.GetValue("a"), "x");
    EXPECT_STREQ(attributes.GetValue("b"), "plain");
    EXPECT_STREQ(attributes.GetValue("c"), "$BAR$");
    EXPECT_STREQ(attributes.GetValue("d"), "[1]");

    CNamedAttributes plain;
    plain.SetValue("a", "no reference");
    plain.SetValue("b", "$BAR$");
    EXPECT_FALSE(variables.ReplaceVariablesInAttributes(plain, '$'));
    EXPECT_STREQ(plain.GetValue("a"), "no reference");
    EXPECT_STREQ(plain.GetValue("b"), "$BAR$");
}

TEST(TextExpansion, ASetExpandsItsOwnValues)
{
    CNamedAttributes variables = Variables();
    // With the four from Variables() the set holds 44 entries, 41 of which are rewritten while the
    // same set supplies the values.
    for (int i = 0; i < 40; ++i)
        variables.SetValue(("W" + std::to_string(i)).c_str(), "<$A$>");
    EXPECT_TRUE(variables.ReplaceVariablesInAttributes(variables, '$'));
    // Here V is a text to expand, so its "$FOO$" becomes x. FOO and A hold no references, so the
    // order in which entries are expanded cannot change these results.
    EXPECT_STREQ(variables.GetValue("V"), "x");
    EXPECT_STREQ(variables.GetValue("W7"), "<1>");
    EXPECT_STREQ(variables.GetValue("FOO"), "x");
}

} // namespace
