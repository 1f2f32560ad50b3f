#include "Velmo/System/Utf16Converter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using Velmo::System::CUtf16Converter;

TEST(CUtf16Converter, RoundTripsAllPlanes)
{
    // ASCII, two-, three- and four-byte sequences (the last a surrogate pair).
    const char* text = "Gain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5";
    CUtf16Converter converter;
    const char16_t* wide = converter.ToUtf16(text);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), u"Gain \u00E9 \u20AC \U0001F3B5");
    EXPECT_STREQ(converter.ToUtf8(wide), text);
}

TEST(CUtf16Converter, NullAndEmpty)
{
    CUtf16Converter converter;
    EXPECT_EQ(converter.ToUtf16(nullptr), nullptr);
    EXPECT_EQ(converter.ToUtf8(nullptr), nullptr);
    const char16_t* wide = converter.ToUtf16("");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], 0);
    const char* narrow = converter.ToUtf8(u"");
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow[0], 0);
}

TEST(CUtf16Converter, InvalidSequencesBecomeReplacementCharacters)
{
    struct Case
    {
        const char* utf8;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},              // byte that never starts a sequence
        {"a\x80" "b", u"a\uFFFDb"},              // stray continuation byte
        {"a\xC3", u"a\uFFFD"},                   // sequence cut at the end
        {"\xE2\x82" "x", u"\uFFFDx"},            // sequence cut by an ASCII byte
        {"\xC0\xAF", u"\uFFFD"},                 // overlong encoding of '/'
        {"\xED\xA0\x80", u"\uFFFD"},             // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},         // beyond U+10FFFF
    };
    CUtf16Converter converter;
    for (const auto& c : cases)
    {
        const char16_t* wide = converter.ToUtf16(c.utf8);
        ASSERT_NE(wide, nullptr) << c.utf8;
        EXPECT_EQ(std::u16string(wide), c.expected) << c.utf8;
    }

    // Lone surrogates on the UTF-16 side.
    EXPECT_STREQ(converter.ToUtf8(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_STREQ(converter.ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
}

TEST(CUtf16Converter, BuffersAreReused)
{
    CUtf16Converter converter;
    const char16_t* first = converter.ToUtf16("a longer first text");
    const char16_t* second = converter.ToUtf16("short");
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::u16string(second), u"short");
    EXPECT_STREQ(converter.ToUtf8(u"caf\u00E9"), "caf\xC3\xA9");
}
