/*
 * Tests the functions that read skin attributes into typed values and write them to objects. Each
 * test builds a small attribute set with Attributes(), hands it to one of the table functions and
 * compares the result. The checks go from single readers and keyword lookups to whole tables
 * applied to a target, then to round trips of shared tables through ExpectTableRoundTrip. Local
 * stubs take the place of key events, cursor loading and table targets, and record what reaches
 * them. The cursor and exposure tests also need an elements handler, which they build on a memory
 * log and a parser with null for its other collaborators.
 */
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

#include "AttributeTableRoundTrip.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/GUI/Cursor.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/ResourcesManager.h"

namespace
{

using namespace Velmo;
namespace Tables = AppEngine::UIAttributeTables;

// A key event with a fixed code and optional text. It keeps the text pointer without copying it,
// so the string must outlive the event; the tests pass literals.
struct SKey : GUI::IKeyEvent
{
    SKey(int code, const char* text = nullptr) : code(code), text(text) {}
    GUI::INativeEvent* GetNativeEvent() const override { return nullptr; }
    int GetKeyCode() const override { return code; }
    // Only the first byte of the text is returned. Null text gives char(-1), while an empty text
    // would give the terminating 0.
    char GetCharacter() const override { return text != nullptr ? text[0] : char(-1); }
    const char* GetText() const override { return text; }
    bool IsModifierDown(int) const override { return false; }
    int GetRepeatCount() const override { return 1; }
    int code;
    const char* text;
};

// Listing a name with "" makes an attribute that is present but empty; leaving it out makes it
// absent. Several tests depend on that difference, for example an empty id against no id at all.
Containers::CNamedAttributes Attributes(std::initializer_list<std::pair<const char*, const char*>> values)
{
    Containers::CNamedAttributes attributes;
    for (const auto& [name, value] : values)
        attributes.SetValue(name, value);
    return attributes;
}

TEST(UIAttributeTables, KeyNamesAndFilters)
{
    // One buffer serves all the calls. Each returned name is compared before the next call, so the
    // checks hold even if the name is stored in the buffer.
    std::string buffer;
    EXPECT_STREQ("a", Tables::KeyToName(SKey(0, "a"), buffer));
    // The function keys run from 18 (F1) to 37 (F20), so F-number n has code 17 + n, and 38 is the
    // first code past them. Codes without a name must give an empty string and not null, because
    // EXPECT_STREQ treats the two as different.
    const std::pair<int, const char*> names[] = {{1, "Enter"},  {2, "Space"},   {4, "Esc"},  {8, "Ctrl"},
                                                 {12, "ArrowRight"}, {17, "Backspace"}, {18, "F1"}, {37, "F20"},
                                                 {38, ""},      {-1, ""},       {99, ""}};
    for (const auto& [code, name] : names)
        EXPECT_STREQ(name, Tables::KeyToName(SKey(code), buffer)) << code;

    // A filter is a list of key names split at semicolons. The two keys listed pass, and Space, a
    // valid key that is not listed, does not.
    const Tables::CKeysFilter enterEsc("Enter;Esc");
    EXPECT_TRUE(enterEsc.Accepts(SKey(1)));
    EXPECT_TRUE(enterEsc.Accepts(SKey(4)));
    EXPECT_FALSE(enterEsc.Accepts(SKey(2)));
    // Code 38 has no name, so a list of names cannot match it.
    EXPECT_FALSE(enterEsc.Accepts(SKey(38)));
    // "E" begins both listed names, so this fails if names are matched by prefix instead of as a
    // whole.
    EXPECT_FALSE(enterEsc.Accepts(SKey(0, "E")));
    EXPECT_TRUE(Tables::CKeysFilter("x;y").Accepts(SKey(0, "y")));
    // "all" is a keyword and not a key name: it lets through even code 38, which has no name and
    // which the list above refuses.
    const Tables::CKeysFilter all("all");
    EXPECT_TRUE(all.Accepts(SKey(0, "q")));
    EXPECT_TRUE(all.Accepts(SKey(38)));
}

TEST(UIAttributeTables, DashStylesAndImportFlags)
{
    const Tables::SAttributeRule penStyle{"pen_style", Tables::ERead::kText};
    // Matching is exact and case-sensitive. Unknown, empty and wrongly capitalised texts all fall
    // to style 0, the same result as an absent attribute.
    const std::pair<const char*, int> styles[] = {
        {"dash", 1}, {"dot", 2}, {"dash_dot", 3}, {"dash_dot_dot", 4}, {"Dash", 0}, {"", 0}, {"solid", 0}};
    for (const auto& [text, style] : styles)
        EXPECT_EQ(style, Tables::ReadDashStyle(Attributes({{"pen_style", text}}), penStyle)) << text;
    EXPECT_EQ(0, Tables::ReadDashStyle(Attributes({}), penStyle));

    // Each flag is on by default and is cleared by its own attribute: import_templates clears
    // 0x04, so 0x0F becomes 0x0B, import_variables clears 0x02 and import_defines clears 0x08.
    // "no" does not count as false, which is why 0x04 survives in 0x07. Bit 0x01 remains even when
    // all three are off.
    EXPECT_EQ(0x0F, Tables::GetImportFlags(Attributes({})));
    EXPECT_EQ(0x0B, Tables::GetImportFlags(Attributes({{"import_templates", "0"}})));
    EXPECT_EQ(0x0D, Tables::GetImportFlags(Attributes({{"import_variables", "false"}})));
    EXPECT_EQ(0x07, Tables::GetImportFlags(Attributes({{"import_defines", "0"}, {"import_templates", "no"}})));
    EXPECT_EQ(0x01, Tables::GetImportFlags(Attributes(
                        {{"import_defines", "0"}, {"import_templates", "false"}, {"import_variables", "0"}})));
}

TEST(UIAttributeTables, ContentAttributesOfANestedSkin)
{
    // The same object receives the results of all three calls below, so the test also shows that
    // an id from an earlier call does not linger in a later one.
    Containers::CNamedAttributes content;
    Tables::PrepareContentAttributes(Attributes({{"id", "win"},
                                                 {"display", "false"},
                                                 {"visible", "false"},
                                                 {"opacity", "0.5"},
                                                 {"h_position", "1"},
                                                 {"v_position", "2"},
                                                 {"src", "a.vuiml"},
                                                 {"mouse_sensitive", "false"}}),
                                     content);
    // The id gains the suffix ".content", so the content does not share the id of its host. src
    // passes through unchanged, while mouse_sensitive comes out "true" although the input said
    // "false".
    EXPECT_STREQ("win.content", content.GetValue("id"));
    EXPECT_STREQ("a.vuiml", content.GetValue("src"));
    EXPECT_STREQ("true", content.GetValue("mouse_sensitive"));
    // These attributes must be absent from the content, not merely reset, hence the comparison
    // with nullptr.
    for (const char* name : {"display", "visible", "opacity", "h_position", "v_position"})
        EXPECT_EQ(nullptr, content.GetValue(name)) << name;

    // An empty id stays empty and does not turn into ".content"; a missing id stays missing.
    Tables::PrepareContentAttributes(Attributes({{"id", ""}}), content);
    EXPECT_STREQ("", content.GetValue("id"));
    Tables::PrepareContentAttributes(Attributes({}), content);
    EXPECT_EQ(nullptr, content.GetValue("id"));
}

// A resource manager whose cursor loads all fail. It keeps the last path requested, so a test can
// tell whether loading from a file was tried at all.
struct SCursorFiles : GUI::IResourcesManager
{
    // The function must return a reference and the stub has no object to give, so an unexpected
    // call ends the test program.
    Graphics::IGraphicResourcesManager& GetGraphicResourcesManager() override { std::abort(); }
    GUI::ICursor* LoadCursor(const char* path) override
    {
        requested = path;
        return nullptr;
    }
    void Purge(bool) override {}
    void Collect() override {}
    std::string requested;
};

TEST(UIAttributeTables, CursorAttribute)
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    AppEngine::CSkinUIElementsHandler handler(&log, &parser, nullptr, nullptr, nullptr);
    SCursorFiles files;
    // Joins the text of the warnings now in the log with " | ". It rereads the log on each call,
    // so older warnings show up again until ClearMessages is called.
    auto warnings = [&log] {
        std::string text;
        for (const auto& entry : log.GetEntries())
            if (entry.type == Core::IMessageLog::MessageWarning)
                text += std::string(text.empty() ? "" : " | ") + entry.text.GetCString();
        return text;
    };

    // Names map to an index and are case-sensitive: "Ibeam" is 12, while "ibeam" gives -1 for not
    // found.
    EXPECT_EQ(12, Tables::FindSystemCursor("Ibeam"));
    EXPECT_EQ(13, Tables::FindSystemCursor("open_hand"));
    EXPECT_EQ(-1, Tables::FindSystemCursor("ibeam"));

    // Resolved against the skin's folder, "system::" still selects a system cursor.
    Tables::LoadCursorAttribute(handler, Attributes({{"cursor", "system::Ibeam"}}), &files);
    // The name is what follows "system::", even with a folder in front of it. The empty request
    // below shows that neither spelling was sent to the file loader.
    Tables::LoadCursorAttribute(handler, Attributes({{"cursor", "/skins/system::hand"}}), &files);
    EXPECT_EQ("", warnings());
    EXPECT_EQ("", files.requested);
    // An empty or absent attribute means no cursor was asked for, so the result is null and no
    // warning is logged.
    EXPECT_EQ(nullptr, Tables::LoadCursorAttribute(handler, Attributes({{"cursor", ""}}), &files));
    EXPECT_EQ(nullptr, Tables::LoadCursorAttribute(handler, Attributes({}), &files));
    EXPECT_EQ("", warnings());

    EXPECT_EQ(nullptr, Tables::LoadCursorAttribute(handler, Attributes({{"cursor", "system::ibeam"}}), &files));
    // The warning quotes the name without its "system::" prefix, whereas a failed file load quotes
    // the full path.
    EXPECT_EQ("'ibeam': unknown system cursor. Using default cursor instead.", warnings());
    // Without this the last comparison would see both warnings joined by " | ".
    log.ClearMessages();

    EXPECT_EQ(nullptr, Tables::LoadCursorAttribute(handler, Attributes({{"cursor", "/c/missing.cur"}}), &files));
    EXPECT_EQ("/c/missing.cur", files.requested);
    EXPECT_EQ("'/c/missing.cur': could not load cursor. Using default cursor instead.", warnings());
}

TEST(UIAttributeTables, ReaderRules)
{
    using Tables::ERead;
    // One row of input and expected output. Both flag and integer are checked for each row, so a
    // reader that fills one of them must leave the other at false or 0.
    struct SCase
    {
        // After the name and the reader come the numeric default and, for kEquals, the text to
        // compare with.
        Tables::SAttributeRule rule;
        const char* text; // null: the attribute is absent
        bool flag;
        int integer;
    };
    // The on/off readers differ in their default: kOnUnlessFalse turns off just for "false" or
    // "0", so "FALSE" and "" stay on, while kOnWhenTrue turns on for "true" or "1" and not for
    // "yes". kInt takes leading digits, so "12px" is 12, reads "true" as 1, and falls back to the
    // rule's 200 when no number starts the text, as with "px".
    const SCase cases[] = {
        {{"a", ERead::kOnUnlessFalse}, nullptr, true, 0},
        {{"a", ERead::kOnUnlessFalse}, "false", false, 0},
        {{"a", ERead::kOnUnlessFalse}, "0", false, 0},
        {{"a", ERead::kOnUnlessFalse}, "FALSE", true, 0},
        {{"a", ERead::kOnUnlessFalse}, "", true, 0},
        {{"a", ERead::kOnWhenTrue}, nullptr, false, 0},
        {{"a", ERead::kOnWhenTrue}, "true", true, 0},
        {{"a", ERead::kOnWhenTrue}, "1", true, 0},
        {{"a", ERead::kOnWhenTrue}, "yes", false, 0},
        {{"a", ERead::kEquals, 0, "ctrl"}, "ctrl", true, 0},
        {{"a", ERead::kEquals, 0, "ctrl"}, "Ctrl", false, 0},
        {{"a", ERead::kEquals, 0, "ctrl"}, nullptr, false, 0},
        // Only the text "true" reverses the wheel, not "1".
        {{"a", ERead::kEquals, 0, "true"}, "1", false, 0},
        {{"a", ERead::kInt, 200}, nullptr, false, 200},
        {{"a", ERead::kInt, 200}, "12px", false, 12},
        {{"a", ERead::kInt, 200}, "-5", false, -5},
        {{"a", ERead::kInt, 200}, "px", false, 200},
        {{"a", ERead::kInt, 200}, "true", false, 1},
    };
    for (const SCase& c : cases)
    {
        // A null text must become a missing attribute, not an attribute set to null, since the
        // rows with null test the defaults.
        const auto attributes = c.text != nullptr ? Attributes({{"a", c.text}}) : Attributes({});
        const Tables::SAttributeValue value = Tables::ReadAttribute(attributes, c.rule);
        EXPECT_EQ(c.flag, value.flag) << int(c.rule.read) << " " << (c.text != nullptr ? c.text : "(absent)");
        EXPECT_EQ(c.integer, value.integer) << int(c.rule.read) << " " << (c.text != nullptr ? c.text : "(absent)");
    }

    const auto attributes = Attributes({{"r", "2.5"}, {"c", "#102030"}, {"t", "x"}, {"bad", "blue"}});
    EXPECT_DOUBLE_EQ(2.5, Tables::ReadAttribute(attributes, {"r", ERead::kDouble, 1}).real);
    EXPECT_DOUBLE_EQ(1.0, Tables::ReadAttribute(attributes, {"none", ERead::kDouble, 1}).real);
    EXPECT_FLOAT_EQ(2.5f, Tables::ReadAttribute(attributes, {"r", ERead::kFloat}).single);
    const Core::CColor given = Tables::ReadAttribute(attributes, {"c", ERead::kColor}).color;
    EXPECT_EQ(std::make_tuple(0x10, 0x20, 0x30), std::make_tuple(given.red, given.green, given.blue));
    // "blue" is present but not readable as a colour, so the default is used. 0xFF8001 splits into
    // red 0xFF, green 0x80 and blue 0x01.
    const Core::CColor fallback = Tables::ReadAttribute(attributes, {"bad", ERead::kColor, 0xFF8001}).color;
    EXPECT_EQ(std::make_tuple(0xFF, 0x80, 0x01), std::make_tuple(fallback.red, fallback.green, fallback.blue));
    EXPECT_STREQ("x", Tables::ReadAttribute(attributes, {"t", ERead::kText}).text);
    EXPECT_EQ(nullptr, Tables::ReadAttribute(attributes, {"none", ERead::kText}).text);
}

// A target that shows what a table did: applied collects one letter per row in the order the rows
// ran, and delay starts at -1, which differs from the table's default of 200.
struct STarget
{
    std::string applied;
    int delay = -1;
};

TEST(UIAttributeTables, TablesApplyInOrder)
{
    using Tables::ERead;
    using Tables::SAttributeValue;
    // Every row is applied, absent attributes with their defaults, in the table's order.
    static constexpr Tables::TAttribute<STarget> kTable[] = {
        {{"loop", ERead::kOnUnlessFalse},
         [](STarget& target, const SAttributeValue& value) { target.applied += value.flag ? "L" : "l"; }},
        {{"delay", ERead::kInt, 200}, [](STarget& target, const SAttributeValue& value) { target.delay = value.integer; }},
        {{"paused", ERead::kOnWhenTrue},
         [](STarget& target, const SAttributeValue& value) { target.applied += value.flag ? "P" : "p"; }},
    };
    STarget target;
    // Only "paused" is given, yet all three rows run: "loop" is on by default and adds "L",
    // "paused" adds "P", and the delay becomes its default of 200.
    Tables::ApplyAttributes(kTable, Attributes({{"paused", "1"}}), target);
    EXPECT_EQ("LP", target.applied);
    EXPECT_EQ(200, target.delay);

    // Under a prefix every row reads the prefixed name only.
    STarget axis;
    // With the prefix "x_" the plain "delay" of 9 is ignored and x_delay gives 5. There is no
    // x_paused, so that row applies its default and adds "p".
    Tables::ApplyAttributes(kTable, Attributes({{"x_loop", "false"}, {"x_delay", "5"}, {"delay", "9"}}), axis, "x_");
    EXPECT_EQ("lp", axis.applied);
    EXPECT_EQ(5, axis.delay);

    static constexpr Tables::SFlagAttribute kFlags[] = {
        {{"close", ERead::kOnUnlessFalse}, 0x1}, {{"resize", ERead::kOnWhenTrue}, 0x2}, {{"float", ERead::kOnWhenTrue}, 0x4}};
    // The result is the OR of the masks whose reader yields true. With no attributes just "close"
    // is on, giving 0x1; in the second call it is off and 0x2 | 0x4 gives 0x6.
    EXPECT_EQ(0x1, Tables::ReadFlags(kFlags, Attributes({})));
    EXPECT_EQ(0x6, Tables::ReadFlags(kFlags, Attributes({{"close", "0"}, {"resize", "true"}, {"float", "1"}})));
}

// Stand-ins with the members the shared tables write, each kept as given.
struct SMouse
{
    enum EKey
    {
        kAlt,
        kControl
    };
    void SetResetModifierKey(EKey key) { resetKey = key; }
    void SetReverseMouseWheel(bool reverse) { reverseWheel = reverse; }
    EKey resetKey = kAlt;
    bool reverseWheel = false;
    // Starts at -1 so that a written 0 can be told from a row that never ran.
    int wheelEndCaptureDelayMs = -1;
};

struct SColorRange
{
    void SetLowColor(const Core::CColor& color) { low = color; }
    void SetHighColor(const Core::CColor& color) { high = color; }
    void SetOrientation(int value) { orientation = value; }
    Core::CColor low, high;
    int orientation = -1;
};

// Gives the channels as decimal text, for example "255,128,1" for 0xFF8001, because a probe pairs
// attribute names with strings.
std::string ColorProbe(const Core::CColor& color)
{
    return std::to_string(color.red) + "," + std::to_string(color.green) + "," + std::to_string(color.blue);
}

TEST(UIAttributeTables, SharedTablesRoundTripFromXml)
{
    // Takes the table, a factory for fresh targets and a probe that reports the target's state
    // under the attribute names. A row added to a shared table needs a matching entry in its probe
    // here for its effect to be visible.
    Tests::ExpectTableRoundTrip<SMouse>(
        Tables::kControlMouseAttributes<SMouse>, [] { return SMouse(); },
        [](const SMouse& mouse) {
            return Tests::AttributeProbe{
                {"reset_modifier_key", std::to_string(mouse.resetKey)},
                {"reverse_mouse_wheel", std::to_string(mouse.reverseWheel)},
                {"mouse_wheel_end_capture_delay_ms", std::to_string(mouse.wheelEndCaptureDelayMs)}};
        });
    Tests::ExpectTableRoundTrip<SColorRange>(
        Tables::kColorRangeAttributes<SColorRange>, [] { return SColorRange(); },
        [](const SColorRange& range) {
            return Tests::AttributeProbe{{"low_color", ColorProbe(range.low)},
                                         {"high_color", ColorProbe(range.high)},
                                         {"orientation", std::to_string(range.orientation)}};
        });
    // The table of the order test above, whose "paused" and "loop" land in one text.
    static constexpr Tables::TAttribute<STarget> kDelay[] = {
        {{"delay", Tables::ERead::kInt, 200},
         [](STarget& target, const Tables::SAttributeValue& value) { target.delay = value.integer; }},
        {{"name", Tables::ERead::kText},
         [](STarget& target, const Tables::SAttributeValue& value) { target.applied = value.text ? value.text : "-"; }},
    };
    // Each row writes a field of its own here, so the probe can report them apart. The "name" row
    // turns null into "-", which keeps an absent attribute distinct from an empty one.
    Tests::ExpectTableRoundTrip<STarget>(kDelay, [] { return STarget(); }, [](const STarget& target) {
        return Tests::AttributeProbe{{"delay", std::to_string(target.delay)}, {"name", target.applied}};
    });
}

TEST(UIAttributeTables, PairsAndKeywords)
{
    namespace Rules = Tables::Rules;
    // Each side defaults to the shared attribute, which defaults to the rule's own.
    const auto none = Tables::ReadPair(Attributes({}), Rules::kMargins);
    EXPECT_EQ(std::make_pair(0, 0), std::make_pair(none.horizontal.integer, none.vertical.integer));
    // The horizontal side has no attribute of its own and takes the shared 4, while v_margin
    // overrides the vertical side with 7.
    const auto shared = Tables::ReadPair(Attributes({{"margin", "4"}, {"v_margin", "7"}}), Rules::kMargins);
    EXPECT_EQ(std::make_pair(4, 7), std::make_pair(shared.horizontal.integer, shared.vertical.integer));
    constexpr Tables::SAttributePair kReal{{"margin", Tables::ERead::kDouble, 0}, "h_margin", "v_margin"};
    // h_margin is present but not a number, so it falls back to the shared 1.5 and not to the
    // rule's own 0.
    const auto real = Tables::ReadPair(Attributes({{"margin", "1.5"}, {"h_margin", "x"}}), kReal);
    EXPECT_EQ(std::make_pair(1.5, 1.5), std::make_pair(real.horizontal.real, real.vertical.real));

    // "row" is 0 and "layer_stack" is 2. A wrongly capitalised or absent value gives 1, the
    // default.
    EXPECT_EQ(0, Tables::ReadLayoutType(Attributes({{"layout_type", "row"}})));
    EXPECT_EQ(2, Tables::ReadLayoutType(Attributes({{"layout_type", "layer_stack"}})));
    EXPECT_EQ(1, Tables::ReadLayoutType(Attributes({{"layout_type", "Row"}})));
    EXPECT_EQ(1, Tables::ReadLayoutType(Attributes({})));
}

TEST(UIAttributeTables, ElementExposureOpening)
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    AppEngine::CSkinUIElementsHandler handler(&log, &parser, nullptr, nullptr, nullptr);

    // An exposure needs a non-empty id, since the exposed names are built from it. Without one the
    // result tests as false.
    EXPECT_FALSE(Tables::OpenElementExposure(handler, Attributes({})));
    EXPECT_FALSE(Tables::OpenElementExposure(handler, Attributes({{"id", ""}})));
    // Kept in a named variable so the attributes live as long as the exposure opened from them.
    const auto attributes = Attributes({{"id", "knob"}});
    const auto exposure = Tables::OpenElementExposure(handler, attributes);
    ASSERT_TRUE(exposure);
    // Name() appends the suffix exactly as given, so the caller supplies the dot.
    EXPECT_EQ("knob.value", exposure.Name(".value"));
    EXPECT_TRUE(exposure.Wants("knob.value")); // no filter: every name is wanted
    // Without a skin model there is nowhere to publish.
    EXPECT_EQ(nullptr, exposure.SkinModel());
    EXPECT_EQ("", exposure.SkinObjectName("value"));
}

} // namespace
