/*
 * Covers a text object that keeps its own copy of what is stored in it and compares texts by
 * content. A store that changes the text runs the value-changed event and then the set event,
 * while an equal text runs the set event alone. StoreText replaces the text without a changed
 * event. Null differs from the empty text when stored, but the constructor turns it into an empty
 * text. An event log records the order in which listeners run.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaptureObjectTestSupport.h"
#include "Velmo/DataModel/Objects/CaptureString.h"

namespace CaptureStringTestLocal
{

namespace
{

using Velmo::DataModel::Objects::CCaptureString;
using Velmo::Tests::CEventLog;
using Strings = std::vector<std::string>;

// The marker keeps null apart from the empty text in comparisons and avoids building a std::string
// from null, which is not allowed.
std::string Text(const char* text)
{
    return text ? std::string(text) : std::string("<null>");
}

// Takes ownership of the text and frees it with delete[], matching the new copy GetValueAsText
// gives the caller.
std::string OwnedText(char* text)
{
    std::unique_ptr<char[]> owned(text);
    return Text(owned.get());
}

TEST(CaptureStringTest, StartsWithACopyOfItsTextAndNullGivesEmpty)
{
    char source[] = "abc";
    CCaptureString given(source);
    source[0] = 'x';
    EXPECT_EQ(Text(given.GetValue()), "abc");
    EXPECT_NE(given.GetValue(), source);

    CCaptureString empty(nullptr);
    ASSERT_NE(empty.GetValue(), nullptr);
    EXPECT_EQ(Text(empty.GetValue()), "");
    char* text = empty.GetValueAsText();
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text, empty.GetValue()) << "a new copy for the caller";
    EXPECT_EQ(OwnedText(text), "");

    EXPECT_STREQ(empty.GetInfo().GetName(), "");
    EXPECT_STREQ(empty.GetInfo().GetDefaultValue(), "");
}

struct StringStoreCase
{
    const char* name;
    const char* start;
    const char* input;
    bool throughText;
    bool changed;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const StringStoreCase& c, std::ostream* os)
{
    *os << c.name;
}

class CaptureStringStoreTest : public testing::TestWithParam<StringStoreCase>
{
};

// Texts compare by content: only a different text (or a switch between null
// and a text) is a change; the set event runs for every store.
TEST_P(CaptureStringStoreTest, ChangesOnlyWhenTheTextDiffers)
{
    const StringStoreCase& c = GetParam();
    // The start text goes through SetValue because the constructor would turn null into an empty
    // text. The log is attached afterwards, so this store leaves no entries.
    CCaptureString object("");
    object.SetValue(c.start);
    CEventLog log;
    log.Listen(object.GetValueChangedEvent(), "changed");
    log.Listen(object.GetSetEvent(), "set");
    // Compared as an address, never read: after a change the text it points to may be gone.
    const char* heldBefore = object.GetValue();

    if (c.throughText)
        object.SetValueFromText(c.input);
    else
        object.SetValue(c.input);

    EXPECT_EQ(Text(object.GetValue()), Text(c.input));
    EXPECT_EQ(OwnedText(object.GetValueAsText()), Text(c.input));
    EXPECT_EQ(log.entries, c.changed ? Strings({"changed", "set"}) : Strings({"set"}));
    if (!c.changed)
    {
        EXPECT_EQ(object.GetValue(), heldBefore) << "an equal text keeps the held copy";
    }
    else if (c.input)
    {
        EXPECT_NE(object.GetValue(), c.input) << "the object keeps its own copy";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureStringStoreTest,
                         testing::Values(StringStoreCase{"same_text", "abc", "abc", false, false},
                                         StringStoreCase{"other_text", "abc", "abd", false, true},
                                         StringStoreCase{"prefix_is_a_change", "abc", "ab", false, true},
                                         StringStoreCase{"null_is_a_change", "abc", nullptr, false, true},
                                         StringStoreCase{"null_again_no_change", nullptr, nullptr, false, false},
                                         StringStoreCase{"empty_after_null_is_a_change", nullptr, "", false, true},
                                         StringStoreCase{"text_input_stored_as_is", "abc", "1.5 dB", true, true},
                                         StringStoreCase{"same_text_input_no_change", "abc", "abc", true, false}),
                         [](const testing::TestParamInfo<StringStoreCase>& info) {
                             // GoogleTest requires unique names made of letters, digits and
                             // underscores here.
                             return std::string(info.param.name);
                         });

// The argument points into the text being replaced, so the new copy must be made before the old
// text is released. Storing from the second character on turns "gain" into "ain".
TEST(CaptureStringTest, StoringItsOwnHeldTextOrAPartOfItIsSafe)
{
    CCaptureString object("gain");
    CEventLog log;
    log.Listen(object.GetValueChangedEvent(), "changed");

    object.SetValue(object.GetValue());
    EXPECT_TRUE(log.entries.empty());

    object.SetValue(object.GetValue() + 1);
    EXPECT_EQ(Text(object.GetValue()), "ain");
    EXPECT_EQ(log.entries, Strings({"changed"}));
}

TEST(CaptureStringTest, ValueChangedListenersSeeTheNewTextBeforeSetListenersRun)
{
    CCaptureString object("a");
    CEventLog log;
    std::vector<std::string> seen;
    log.Listen(object.GetValueChangedEvent(), "changed", [&] { seen.push_back(Text(object.GetValue())); });
    log.Listen(object.GetSetEvent(), "set", [&] { seen.push_back(Text(object.GetValue())); });

    object.SetValue("b");

    EXPECT_EQ(log.entries, Strings({"changed", "set"}));
    EXPECT_EQ(seen, Strings({"b", "b"}));
}

TEST(CaptureStringTest, StoreTextReplacesWithoutNotifying)
{
    CCaptureString object("a");
    CEventLog log;
    log.Listen(object.GetValueChangedEvent(), "changed");

    object.StoreText("b");

    EXPECT_EQ(Text(object.GetValue()), "b");
    EXPECT_TRUE(log.entries.empty());
}

// Gestures are not counted: an end without a begin and a second begin both pass silently, and one
// end closes the gesture. The capturing state has already switched when the listeners run.
TEST(CaptureStringTest, CaptureGestureAsForEveryKind)
{
    CCaptureString object("a");
    CEventLog log;
    log.Listen(object.GetCaptureBeginEvent(), "begin", [&] { EXPECT_TRUE(object.IsCapturing()); });
    log.Listen(object.GetCaptureEndEvent(), "end", [&] { EXPECT_FALSE(object.IsCapturing()); });

    object.EndCapture();
    object.BeginCapture();
    object.BeginCapture();
    object.SetValue("b");
    object.EndCapture();

    EXPECT_EQ(log.entries, Strings({"begin", "end"}));
    EXPECT_EQ(Text(object.GetValue()), "b");
}

} // namespace

} // namespace CaptureStringTestLocal
