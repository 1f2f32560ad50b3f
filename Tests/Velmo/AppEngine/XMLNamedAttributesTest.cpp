/*
 * Checks that attributes given in UTF-16 are stored and found as UTF-8, and that a name stands for
 * one entry however often it is set.
 */
#include "Velmo/AppEngine/XMLNamedAttributes.h"

#include <gtest/gtest.h>

using Velmo::AppEngine::CXMLNamedAttributes;

TEST(XMLNamedAttributes, StoresUtf16AttributesAsUtf8)
{
    CXMLNamedAttributes attributes;
    // U+1F3B5 is a surrogate pair in UTF-16 and has to become one four-byte sequence, not two
    // converted halves.
    attributes.SetValue(u"caption", u"Gain \u00e9t\u00e9 \U0001F3B5");
    // An empty value still makes an entry, unlike an empty name, so the count below is 2.
    attributes.SetValue(u"\u00e9l\u00e9ment", u"");
    EXPECT_STREQ(attributes.GetValue("caption"), "Gain \xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb5");
    EXPECT_STREQ(attributes.GetValue("\xc3\xa9l\xc3\xa9ment"), "");
    EXPECT_EQ(attributes.GetCount(), 2);
}

TEST(XMLNamedAttributes, SameNameTwiceKeepsOneEntryWithTheSecondValue)
{
    CXMLNamedAttributes attributes;
    attributes.SetValue(u"x", u"first value, long enough to live on the heap");
    attributes.SetValue(u"x", u"second");
    EXPECT_EQ(attributes.GetCount(), 1);
    EXPECT_STREQ(attributes.GetValue("x"), "second");
    // The UTF-8 setter reaches the same entry.
    attributes.SetValue("x", "third");
    EXPECT_STREQ(attributes.GetValue("x"), "third");
    EXPECT_EQ(attributes.GetCount(), 1);
}

TEST(XMLNamedAttributes, EmptyOrNullNameStoresNothing)
{
    CXMLNamedAttributes attributes;
    attributes.SetValue(u"", u"value");
    attributes.SetValue(static_cast<const char16_t*>(nullptr), u"value");
    EXPECT_EQ(attributes.GetCount(), 0);
}

// Unpaired surrogates both convert to U+FFFD, so the two names are one attribute.
TEST(XMLNamedAttributes, NamesAreComparedAfterConversion)
{
    CXMLNamedAttributes attributes;
    const char16_t lone[] = {0xD800, 0};
    const char16_t other[] = {0xDC00, 0};
    attributes.SetValue(lone, u"a");
    attributes.SetValue(other, u"b");
    EXPECT_EQ(attributes.GetCount(), 1);
    // The bytes ef bf bd are U+FFFD in UTF-8; the value of the later call remains.
    EXPECT_STREQ(attributes.GetValue("\xef\xbf\xbd"), "b");
}
